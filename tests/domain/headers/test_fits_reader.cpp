/*
 * Tests how FITS headers become frame metadata, at two levels. Tests on files and bytes write
 * captures through the fixtures, or assemble header blocks by hand, and run the reader on them,
 * including damaged and truncated input. The FrameFields tests skip that step: they build a Header
 * from typed cards and check one derived group at a time, such as frame type, capture time,
 * position or processing origin. Most of these are tables of cases whose failures print the header
 * as JSON or the text under test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "domain/headers/fits_reader.hpp"
#include "domain/headers/readers_fixtures.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::fits_reader;
using namespace std::string_literals;
namespace fx = corvane::test::fixtures;
using fits_header::Card;

namespace {

// 41 + 0.26667 + 0.0025, about 41.26917 degrees; the position and angle tests compare against it.
constexpr double DMS_41_16_09 = 41 + 16 / 60.0 + 9 / 3600.0;

Header header_of(std::vector<Card> cards, std::vector<std::string> history = {}) {
  return Header(std::move(cards), std::move(history));
}

// The file name is a filler: the tests that use this helper do not look at file_name.
FrameMetadata metadata_of(std::vector<Card> cards, std::vector<std::string> history = {}) {
  return frame_metadata(header_of(std::move(cards), std::move(history)), "x.fits");
}

// One header block of the given cards, each padded to 80 characters.
std::string header_block(const std::vector<std::string>& cards) {
  // Cards must not exceed 80 bytes: the subtraction is unsigned and would wrap to a huge count.
  // Padding counts bytes, so a two-byte UTF-8 letter takes two columns.
  std::string out;
  for (const std::string& card : cards) out += card + std::string(80 - card.size(), ' ');
  // A FITS header fills whole blocks of 2880 bytes, or 36 cards. More cards than that would be cut
  // off here, END among them.
  out.resize(2880, ' ');
  return out;
}

// googletest builds a new fixture object for each test, so each one gets its own TempDir member.
class FitsFiles : public ::testing::Test {
 protected:
  fs::path file(const std::string& name) const { return dir_.path() / name; }
  test::TempDir dir_;
};

}  // namespace

TEST_F(FitsFiles, ReadsTheNormalisedFieldsOfALightFrame) {
  fx::write_fits(file("light 1.fits"), {{"IMAGETYP", "LIGHT"s}, {"EXPTIME", 60.0}, {"DATE-OBS", "2026-08-10T21:30:00"s}});
  const FrameMetadata m = read_frame_metadata(file("light 1.fits"));
  EXPECT_EQ(m.file_name, "light 1.fits");
  EXPECT_EQ(m.frame_type, "light");
  EXPECT_EQ(m.exposure_seconds, 60.0);
  EXPECT_EQ(m.image_width, 4);
  EXPECT_EQ(m.image_height, 4);
  // DATE-OBS has no zone and there is no TIMESYS card, so the time is taken as UTC and gains
  // +00:00.
  EXPECT_EQ(m.captured_at, "2026-08-10T21:30:00+00:00");
  EXPECT_FALSE(m.processing_origin);
  EXPECT_TRUE(m.processing_evidence.empty());
  EXPECT_FALSE(m.filter);
  EXPECT_FALSE(m.frame_ra_deg);
  // The raw header keeps file order and the written text: IMAGETYP stays "LIGHT" here while
  // frame_type above is "light".
  EXPECT_EQ(json_text(m.raw_header),
            R"({"SIMPLE": true, "BITPIX": 16, "NAXIS": 2, "NAXIS1": 4, "NAXIS2": 4, "EXTEND": true, )"
            R"("IMAGETYP": "LIGHT", "EXPTIME": 60.0, "DATE-OBS": "2026-08-10T21:30:00"})");
}

TEST_F(FitsFiles, RawHeaderKeepsTypesFirstPlacesAndLastValues) {
  // cfitsio's write calls append without looking for an existing keyword, so both OBJECT cards end
  // up in the file. The cards with an empty keyword are written verbatim.
  fx::write_fits(file("cards.fits"),
                 {{"OBJECT", "  M 31  "s},
                  {"GAIN", int64_t{120}},
                  {"UNDEF", fx::CardValue{}},
                  {"HISTORY", "stacked"s},
                  {"COMMENT", "a comment"s},
                  {"FLAG", false},
                  {"OBJECT", "M 33"s},
                  {"LONGTEXT", std::string(100, 'a') + std::string(60, 'b')},
                  {"ESO DET CHIP NAME", "chip 1"s},
                  {"", "QUOTE   = 'it''s'"s},
                  {"", "BIGINT  =  123456789012345678901234"s},
                  {"", "DREAL   =               1.5D2"s}});
  const Header h = read_frame_header(file("cards.fits"));
  const Json raw = h.raw_header();
  std::vector<std::string> keys;
  for (const auto& [k, v] : raw.items()) keys.push_back(k);
  // HISTORY and COMMENT are left out, the undefined UNDEF is left out, and OBJECT appears once,
  // where its first card stood.
  EXPECT_EQ(keys, (std::vector<std::string>{"SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "EXTEND", "OBJECT",
                                            "GAIN", "FLAG", "LONGTEXT", "ESO DET CHIP NAME", "QUOTE",
                                            "BIGINT", "DREAL"}));
  EXPECT_EQ(raw["OBJECT"], "M 33");  // last card's value at the first card's place
  EXPECT_EQ(std::get<std::string>(*h.find("OBJECT")), "  M 31");  // lookups read the first card
  EXPECT_TRUE(raw["GAIN"].is_number_integer());
  EXPECT_EQ(raw["FLAG"], false);
  // The 160 characters do not fit one card, so this also shows that continued values are joined
  // without a gap.
  EXPECT_EQ(raw["LONGTEXT"], std::string(100, 'a') + std::string(60, 'b'));
  EXPECT_EQ(raw["ESO DET CHIP NAME"], "chip 1");
  EXPECT_EQ(raw["QUOTE"], "it's");
  EXPECT_EQ(raw["BIGINT"], 123456789012345678901234.0);
  EXPECT_EQ(raw["DREAL"], 150.0);
  // An undefined card can still be found by lookup even though the raw header drops it.
  EXPECT_TRUE(h.contains("UNDEF"));
  EXPECT_FALSE(raw.contains("UNDEF"));
  EXPECT_EQ(h.history(), std::vector<std::string>{"stacked"});
  // Metadata fields use the first card, so object is "  M 31" although the raw header shows "M
  // 33". The leading blanks survive, the trailing ones do not.
  EXPECT_EQ(metadata_of(h.cards()).object, "  M 31");
}

TEST(FitsBytes, TextsLeaveTheReaderAsValidUtf8) {
  // The lone bytes 0xFC and 0xFF are not valid UTF-8, so each is replaced by U+FFFD, written EF BF
  // BD below. C3 B6 is a valid pair and passes unchanged, which shows that only the bad bytes are
  // touched, in values and in HISTORY alike.
  const std::string block = header_block({"SIMPLE  =                    T", "BITPIX  =                   16",
                                          "NAXIS   =                    0", "OBJECT  = 'M\xfcnchen'",
                                          "SITENAME= 'K\xc3\xb6ln'", "HISTORY bad \xff byte", "END"});
  const Header h = read_header_bytes(block);
  EXPECT_EQ(std::get<std::string>(*h.find("OBJECT")), "M\xEF\xBF\xBDnchen");
  EXPECT_EQ(std::get<std::string>(*h.find("SITENAME")), "K\xC3\xB6ln");
  EXPECT_EQ(h.history(), std::vector<std::string>{"bad \xEF\xBF\xBD byte"});
}

TEST_F(FitsFiles, AnEmptyFirstUnitGivesWayToTheImageExtension) {
  fx::write_fits_with_extension(file("ext.fits"), {{"OBJECT", "primary"s}, {"FILTER", "L"s}},
                                {{"IMAGETYP", "DARK"s}, {"EXPTIME", 30.0}}, 8, 6);
  const FrameMetadata m = read_frame_metadata(file("ext.fits"));
  EXPECT_EQ(m.frame_type, "dark");
  EXPECT_EQ(m.exposure_seconds, 30.0);
  EXPECT_EQ(m.image_width, 8);
  EXPECT_EQ(m.image_height, 6);
  // OBJECT and FILTER stand only in the first unit, so their absence shows that the two headers
  // are not merged.
  EXPECT_FALSE(m.object);
  EXPECT_FALSE(m.filter);
  EXPECT_EQ(m.raw_header["XTENSION"], "IMAGE");

  // Without an extension the empty first unit itself is used.
  fx::write_fits_with_extension(file("ext.fits"), {{"OBJECT", "primary"s}}, {}, 2, 2);
  std::string bytes = fx::file_bytes(file("ext.fits"));
  // The first unit has no data and its few cards fit one block, so keeping 2880 bytes removes the
  // extension and nothing else.
  bytes.resize(2880);
  EXPECT_EQ(frame_metadata(read_header_bytes(bytes), "x").object, "primary");
  // Trailing bytes that are not an extension header change nothing.
  EXPECT_EQ(frame_metadata(read_header_bytes(bytes + std::string(2880, 'z')), "x").object, "primary");
}

TEST_F(FitsFiles, ATileCompressedImageIsReadByItsImageHeaderWithoutDecompression) {
  fx::write_compressed_fits(file("c.fits"), {{"IMAGETYP", "Flat"s}, {"FILTER", "Ha"s}}, 64, 32);
  const FrameMetadata m = read_frame_metadata(file("c.fits"));
  EXPECT_EQ(m.frame_type, "flat");
  EXPECT_EQ(m.filter, "Ha");
  EXPECT_EQ(m.image_width, 64);
  EXPECT_EQ(m.image_height, 32);
  // The file stores a binary table, yet the result has BITPIX 16 and the 64 × 32 axes of the
  // image. The table's own keywords and the Z keywords do not appear.
  EXPECT_EQ(json_text(m.raw_header),
            R"({"SIMPLE": true, "BITPIX": 16, "NAXIS": 2, "NAXIS1": 64, "NAXIS2": 32, "IMAGETYP": "Flat", )"
            R"("FILTER": "Ha"})");

  // Damaged compression keywords never reach the library's decompression code: the header is
  // rebuilt from what is there.
  std::string bytes = fx::file_bytes(file("c.fits"));
  for (const char* keyword : {"ZBITPIX ", "ZNAXIS  ", "ZNAXIS1 ", "ZCMPTYPE", "ZTILE1  "}) {
    for (size_t at = bytes.find(keyword); at != std::string::npos; at = bytes.find(keyword, at + 1)) {
      // The search may also hit comments or compressed data, so only matches at the start of an
      // 80-byte card are renamed. The new name has eight bytes as well, which keeps all offsets.
      // ZNAXIS2 is not in the list, which is why the height of 32 survives below while the width
      // is gone.
      if (at % 80 == 0) bytes.replace(at, 8, "JUNK    ");
    }
  }
  const FrameMetadata damaged = frame_metadata(read_header_bytes(bytes), "x");
  EXPECT_EQ(damaged.frame_type, "flat");
  EXPECT_FALSE(damaged.image_width);
  EXPECT_EQ(damaged.image_height, 32);

  // A binary table that is not a compressed image stays what it is.
  const size_t zimage = bytes.find("ZIMAGE  =                    T");
  ASSERT_NE(zimage, std::string::npos);
  // A FITS logical stands in column 30, so index 29 from the start of the card is the T. With
  // ZIMAGE false the reader returns the table's header as it is, XTENSION included.
  bytes[zimage + 29] = 'F';
  const Header table = read_header_bytes(bytes);
  EXPECT_EQ(std::get<std::string>(*table.find("XTENSION")), "BINTABLE");
  EXPECT_EQ(std::get<bool>(*table.find("ZIMAGE")), false);
}

TEST_F(FitsFiles, AMissingDataSectionDoesNotMatterButAMissingHeaderDoes) {
  fx::write_fits(file("big.fits"), {{"OBJECT", "M 1"s}}, 200, 200);
  const std::string bytes = fx::file_bytes(file("big.fits"));
  // The first 2880 bytes are the whole header; the 80000 bytes of pixels are not needed. The 2000
  // bytes of the next check end before the first block is complete, which is refused.
  EXPECT_EQ(frame_metadata(read_header_bytes(std::string_view(bytes).substr(0, 2880)), "x").object, "M 1");
  EXPECT_THROW(read_header_bytes(std::string_view(bytes).substr(0, 2000)), FitsFormatError);
}

TEST_F(FitsFiles, UnreadableFilesRaiseFileErrors) {
  try {
    read_frame_metadata(file("missing.fits"));
    FAIL();
  } catch (const FileNotFoundError& e) {
    // The whole message is compared, including the errno prefix and the quoted path, so a change
    // of wording fails here.
    EXPECT_EQ(std::string(e.what()), "[Errno 2] No such file or directory: '" + file("missing.fits").string() + "'");
  }
  fs::create_directory(file("folder.fits"));
  EXPECT_THROW(read_frame_metadata(file("folder.fits")), IsADirectoryError);

  // Opening a pipe for reading normally blocks until a writer appears, and none does here. The
  // reader has to refuse it by file type; if it did not, this test would hang rather than fail.
  ASSERT_EQ(::mkfifo(file("pipe.fits").c_str(), 0600), 0);
  EXPECT_THROW(read_frame_metadata(file("pipe.fits")), FitsFormatError);  // refused, never waited on

  struct Case {
    std::string name;
    std::string bytes;
    std::string message_start;
  };
  std::string endless = "SIMPLE  =                    T" + std::string(49, ' ');
  // Blank cards without END, one block beyond the limit, so the reader must stop by size.
  endless.resize(MAX_HEADER_BYTES + 2880, ' ');
  // The explicit length 4 keeps the zero byte at the end of the literal, which would otherwise end
  // the string early.
  const std::string gzip = std::string("\x1f\x8b\x08\x00", 4) + std::string(4000, '\0');
  const std::string simple = "SIMPLE  =                    T", bitpix = "BITPIX  =                   16";
  // A complete first unit without data makes the reader go on to the extension, so the cases built
  // on it test errors in the second header.
  const std::string empty_first = header_block({simple, bitpix, "NAXIS   =                    0", "END"});
  // message_start is only the beginning of the expected message. "no end" is 30 + 2850 = 2880
  // bytes, one full block without END, so it counts as truncated rather than damaged. "huge axes"
  // asks for 1.6e25 pixels, more than 64 bits can count. The \xa0 byte in "bad extension axis"
  // sits inside the number field, so NAXIS2 has no usable integer.
  const std::vector<Case> cases = {
      {"empty", "", "empty file"},
      {"text", "hello, world", "not a FITS file"},
      {"gzip", gzip, "not a FITS file"},
      {"no end", std::string("SIMPLE  =                    T") + std::string(2850, ' '), "truncated FITS header"},
      {"endless", endless, "FITS header larger than"},
      {"bad bitpix", header_block({"SIMPLE  =                    T", "BITPIX  = 'x'", "END"}), "damaged FITS header"},
      {"no naxis", header_block({"SIMPLE  =                    T", "BITPIX  =                   16", "END"}),
       "damaged FITS header"},
      {"too many axes", header_block({simple, bitpix, "NAXIS   =                 1000", "END"}), "damaged FITS header"},
      {"huge axes",
       header_block({simple, bitpix, "NAXIS   =                    2", "NAXIS1  =        4000000000000",
                     "NAXIS2  =        4000000000000", "END"}),
       "damaged FITS header"},
      {"bad extension axis", empty_first + header_block({"XTENSION= 'BINTABLE'", "BITPIX  =                    8",
                                                         "NAXIS   =                    2", "NAXIS1  =                    8",
                                                         "NAXIS2  =     \xa0             16", "PCOUNT  =                    0",
                                                         "GCOUNT  =                    1", "TFIELDS =                    1",
                                                         "END"}),
       "damaged FITS header"},
      {"table without fields", empty_first + header_block({"XTENSION= 'BINTABLE'", "BITPIX  =                    8",
                                                           "NAXIS   =                    0", "PCOUNT  =                    0",
                                                           "GCOUNT  =                    1", "END"}),
       "damaged FITS header"},
      {"truncated extension", empty_first + header_block({"XTENSION= 'IMAGE   '"}).substr(0, 2000),
       "truncated FITS header"},
  };
  for (const Case& c : cases) {
    fx::write_bytes(file(c.name + ".fits"), c.bytes);
    try {
      read_frame_metadata(file(c.name + ".fits"));
      // ADD_FAILURE records the error and goes on, so one case that wrongly succeeds does not hide
      // the others; FAIL would leave the test.
      ADD_FAILURE() << c.name;
    } catch (const FitsFormatError& e) {
      // rfind with position 0 can only match at the start, so this is a prefix test.
      EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << c.name << ": " << e.what();
      EXPECT_EQ(e.kind(), "OSError");
    }
  }
}

TEST(FrameFields, FrameTypesAndTheirOrigin) {
  struct Case {
    std::vector<Card> cards;
    std::optional<std::string> type;
  };
  // Types are matched without regard to case or outer blanks, and the more specific reading wins:
  // "Dark Flat" is dark_flat rather than dark, and "Master Dark" is master. An unknown text such
  // as "Snapshot" gives no type instead of a guess.
  const std::vector<Case> cases = {
      {{{"IMAGETYP", "Dark Flat"s}}, "dark_flat"}, {{{"IMAGETYP", "FLATDARK"s}}, "dark_flat"},
      {{{"IMAGETYP", "Master Dark"s}}, "master"},  {{{"IMAGETYP", "ZERO"s}}, "bias"},
      {{{"IMAGETYP", "Bias Frame"s}}, "bias"},     {{{"IMAGETYP", "OBJECT"s}}, "light"},
      {{{"IMAGETYP", "Science"s}}, "light"},       {{{"IMAGETYP", " Flat Field "s}}, "flat"},
      {{{"IMAGETYP", "Snapshot"s}}, std::nullopt}, {{}, std::nullopt},
      // An empty or undefined first keyword counts as absent; the next one is read.
      {{{"IMAGETYP", ""s}, {"FRAME", "Dark"s}}, "dark"},
      {{{"IMAGETYP", std::monostate{}}, {"IMGTYPE", "Light"s}}, "light"},
  };
  for (const Case& c : cases) EXPECT_EQ(metadata_of(c.cards).frame_type, c.type) << json_text(Header(c.cards).raw_header());
  const FrameMetadata master = metadata_of({{"IMAGETYP", "Master Dark"s}, {"EXPTIME", 60.0}});
  // The master type alone is enough for "integrated"; no count keyword or HISTORY is needed.
  EXPECT_EQ(master.processing_origin, "integrated");
  EXPECT_EQ(master.processing_evidence, std::vector<std::string>{"IMAGETYP classified as master or stack"});
}

TEST(FrameFields, AliasesPassOverValuesThatDoNotConvert) {
  // Several fields get an unusable card before a usable one. EXPTIME "abc" gives way to EXPOSURE,
  // the undefined OFFSET to BLKLEVEL and CCD-TEMP "nan" to CCDTEMP. Binning must end as an
  // integer: the number 2.7 is cut to 2, but the text "2.0" does not convert, so BINY supplies 3.
  const FrameMetadata m = metadata_of({{"EXPTIME", "abc"s},
                                       {"EXPOSURE", int64_t{30}},
                                       {"SITELAT", "abc"s},
                                       {"LAT-OBS", 45.0},
                                       {"XBINNING", 2.7},
                                       {"YBINNING", "2.0"s},
                                       {"BINY", "3"s},
                                       {"GAIN", true},
                                       {"OFFSET", std::monostate{}},
                                       {"BLKLEVEL", " 12.5 "s},
                                       {"CCD-TEMP", "nan"s},
                                       {"CCDTEMP", -10.0},
                                       {"FILTER", int64_t{3}},
                                       {"RA", 358.806},
                                       {"OBJCTDEC", "+41 16 09"s},
                                       {"SITEELEV", "1200"s},
                                       {"FOCALLEN", 530.0}});
  EXPECT_EQ(m.exposure_seconds, 30.0);
  EXPECT_FALSE(m.site_lat);  // the first present latitude decides, even when it does not parse
  EXPECT_EQ(m.binning_x, 2);
  EXPECT_EQ(m.binning_y, 3);
  // GAIN was written as a logical; a true value converts to 1.0 here, whereas the angle and
  // position tests refuse a bool.
  EXPECT_EQ(m.gain, 1.0);
  EXPECT_EQ(m.offset, 12.5);
  EXPECT_EQ(m.ccd_temp_c, -10.0);
  EXPECT_EQ(m.filter, "3");
  // frame_ra and frame_dec hold the value as text, so the number 358.806 is turned into a string.
  EXPECT_EQ(m.frame_ra, "358.806");
  EXPECT_EQ(m.frame_dec, "+41 16 09");
  EXPECT_EQ(m.site_elev_m, 1200.0);
  EXPECT_EQ(m.focal_length_mm, 530.0);
  // 206.265 × 3.76 / 530 is about 1.463 arcseconds per pixel. The comparison is exact, so even a
  // different order of the operations could fail it. A zero focal length or a missing pixel size
  // gives no scale.
  EXPECT_EQ(*pixel_scale_arcsec(530.0, 3.76), 206.265 * 3.76 / 530.0);
  EXPECT_FALSE(pixel_scale_arcsec(0.0, 3.76));
  EXPECT_FALSE(pixel_scale_arcsec(530.0, std::nullopt));
}

TEST(FrameFields, CaptureTimes) {
  struct Case {
    std::vector<Card> cards;
    std::optional<std::string> expected;
  };
  // TAI was 37 s ahead of UTC in 2024 and 32 s on 1 January 1999, so 00:00:32.5 TAI becomes
  // 00:00:00.5. TT runs 32.184 s ahead of TAI, 69.184 s in all, which takes 00:01:09.184 back to
  // midnight. Fractions are cut after six digits, not rounded. An unusable DATE-OBS blocks
  // DATE-LOC, while an empty one lets it through, and DATE-LOC needs an explicit offset. A TT time
  // with its own offset is refused.
  const std::vector<Case> cases = {
      {{{"DATE-OBS", "2026-08-10T21:30:00"s}}, "2026-08-10T21:30:00+00:00"},
      {{{"DATE-OBS", "2024-03-01T21:14:05Z"s}}, "2024-03-01T21:14:05+00:00"},
      {{{"DATE-OBS", "2024-03-01T21:14:05.5"s}}, "2024-03-01T21:14:05.500000+00:00"},
      {{{"DATE-OBS", "2024-03-01T21:14:05.12345678"s}}, "2024-03-01T21:14:05.123456+00:00"},
      {{{"DATE-OBS", "2024-03-01 21:14"s}}, "2024-03-01T21:14:00+00:00"},
      {{{"DATE-OBS", "2024-03-01T22:14:05+01:00"s}}, "2024-03-01T22:14:05+01:00"},
      {{{"DATE-OBS", "2024-03-01"s}, {"DATE-LOC", "2024-03-01T22:14:05+01:00"s}}, std::nullopt},
      {{{"DATE-OBS", "yesterday T21:14"s}}, std::nullopt},
      {{{"DATE-LOC", "2024-03-01T22:14:05"s}}, std::nullopt},
      {{{"DATE-LOC", "2024-03-01T22:14:05+01:00"s}}, "2024-03-01T22:14:05+01:00"},
      {{{"DATE-OBS", ""s}, {"DATE-LOC", "2024-03-01T22:14:05-07:00"s}}, "2024-03-01T22:14:05-07:00"},
      {{{"DATE-OBS", "2024-03-01T00:00:37"s}, {"TIMESYS", "TAI"s}}, "2024-03-01T00:00:00+00:00"},
      {{{"DATE-OBS", "2024-03-01T00:01:09.184"s}, {"TIMESYS", " tt "s}}, "2024-03-01T00:00:00+00:00"},
      {{{"DATE-OBS", "1999-01-01T00:00:32.5"s}, {"TIMESYS", "TAI"s}}, "1999-01-01T00:00:00.500000+00:00"},
      // A year beyond ERFA's table ("dubious") is still converted with the last known offset.
      {{{"DATE-OBS", "2150-06-01T00:00:37"s}, {"TIMESYS", "TAI"s}}, "2150-06-01T00:00:00+00:00"},
      {{{"DATE-OBS", "2024-03-01T00:00:37+00:00"s}, {"TIMESYS", "TT"s}}, std::nullopt},
      {{{"DATE-OBS", "2024-03-01T00:00:37"s}, {"TIMESYS", "GPS"s}}, std::nullopt},
      {{{"DATE-OBS", "2024-03-01T00:00:37"s}, {"TIMESYS", "UTC"s}}, "2024-03-01T00:00:37+00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_time(header_of(c.cards)), c.expected) << json_text(Header(c.cards).raw_header());
}

TEST(FrameFields, PositionsFromKeywords) {
  struct Case {
    std::vector<Card> cards;
    std::optional<double> ra;
    std::optional<double> dec;
  };
  // Sexagesimal right ascension is in hours, at 15 degrees each: 23.92056 h is about 358.80833
  // degrees.
  const double objctra = (23 + 55 / 60.0 + 14 / 3600.0) * 15;
  // RA and OBJCTRA differ by about 0.002 degrees in the first case, far more than the tolerance,
  // so the result shows which one was read. Right ascension wraps into one turn, -10 to 350 and
  // 370 to 10, but a declination of 95 is dropped. The two coordinates are chosen separately, so
  // one may be missing.
  const std::vector<Case> cases = {
      {{{"RA", 358.806}, {"OBJCTRA", "23 55 14"s}}, 358.806, std::nullopt},
      {{{"OBJCTRA", "23 55 14"s}}, objctra, std::nullopt},
      {{{"RA", -10.0}}, 350.0, std::nullopt},
      {{{"RA", "abc"s}, {"OBJCTRA", "23:55:14"s}}, objctra, std::nullopt},
      {{{"DEC", 95.0}, {"OBJCTDEC", "+41 16 09"s}}, std::nullopt, DMS_41_16_09},
      {{{"DEC", "-12.5"s}}, std::nullopt, -12.5},
      {{{"CRVAL1", 370.0}, {"CRVAL2", 20.0}}, 10.0, 20.0},
      {{{"CRVAL1", 10.0}, {"CRVAL2", 95.0}}, 10.0, std::nullopt},
      {{{"RA", true}}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const Position p = frame_position(header_of(c.cards));
    const std::string what = json_text(Header(c.cards).raw_header());
    // ASSERT leaves the test on a mismatch, so the dereferences below only run when both sides
    // hold a value.
    ASSERT_EQ(p.ra_deg.has_value(), c.ra.has_value()) << what;
    ASSERT_EQ(p.dec_deg.has_value(), c.dec.has_value()) << what;
    if (c.ra) {
      EXPECT_NEAR(*p.ra_deg, *c.ra, 1e-9) << what;
    }
    if (c.dec) {
      EXPECT_NEAR(*p.dec_deg, *c.dec, 1e-9) << what;
    }
  }
}

TEST(FrameFields, APlateSolutionWinsOverKeywordsAndWorksOnStoredHeaders) {
  // The middle pixel is (51, 51), ten columns from CRPIX1 and level with CRPIX2. Ten columns at
  // -0.001 degrees give -0.01 on the sky, and dividing by cos 20° makes that -0.01064 in right
  // ascension, hence 9.98936. The RA and DEC cards are far off on purpose: using them would give
  // 100 and -5.
  const std::vector<Card> cards = {{"RA", 100.0},           {"DEC", -5.0},
                                   {"CTYPE1", "RA---TAN"s}, {"CTYPE2", "DEC--TAN"s},
                                   {"NAXIS1", int64_t{101}}, {"NAXIS2", int64_t{101}},
                                   {"CRPIX1", 41.0},        {"CRPIX2", 51.0},
                                   {"CRVAL1", 10.0},        {"CRVAL2", 20.0},
                                   {"CD1_1", -0.001},       {"CD1_2", 0.0},
                                   {"CD2_1", 0.0},          {"CD2_2", 0.001}};
  const Position live = frame_position(header_of(cards));
  EXPECT_NEAR(*live.ra_deg, 9.98936, 5e-6);
  EXPECT_NEAR(*live.dec_deg, 20.0, 5e-5);
  // Sends the header through JSON text and back, as when it is read from storage. The positions
  // must be equal exactly, so the numbers may not lose digits on the way.
  const Header stored = Header::from_json(parse_json(json_text(header_of(cards).raw_header())));
  EXPECT_EQ(frame_position(stored), live);
}

TEST(FrameFields, Angles) {
  struct Case {
    std::string text;
    Axis axis;
    std::optional<double> expected;
  };
  // A sign or a hemisphere letter may set the direction, but not both. The sign covers all parts:
  // "- 12:30:36" is -(12 + 0.5 + 0.01) = -12.51. Minutes and seconds stay below 60. Latitude ends
  // at 90 and longitude at 180, while Axis::None accepts 181. The escaped bytes are the UTF-8
  // degree, prime and double prime signs. A final s means seconds after d and m marks, but south
  // after plain numbers.
  const std::vector<Case> cases = {
      {"N 41 16 09", Axis::Latitude, DMS_41_16_09},
      {"41:16:09 S", Axis::Latitude, -DMS_41_16_09},
      {"n41 16 09", Axis::Latitude, DMS_41_16_09},
      {"N -41", Axis::Latitude, std::nullopt},
      {"S +41", Axis::Latitude, std::nullopt},
      {"E 10", Axis::Latitude, std::nullopt},
      {"95", Axis::Latitude, std::nullopt},
      {"-90", Axis::Latitude, -90.0},
      {"41 61 00", Axis::Latitude, std::nullopt},
      {"41 16 60", Axis::Latitude, std::nullopt},
      {"W 112 5", Axis::Longitude, -(112 + 5 / 60.0)},
      {"112 5 E", Axis::Longitude, 112 + 5 / 60.0},
      {"-112.5", Axis::Longitude, -112.5},
      {"181", Axis::Longitude, std::nullopt},
      {"N 10", Axis::Longitude, std::nullopt},
      {"181", Axis::None, 181.0},
      {"-12 30", Axis::None, -12.5},
      {"- 12:30:36", Axis::None, -(12 + 30 / 60.0 + 36 / 3600.0)},
      {"41\xC2\xB0 16' 09\"", Axis::None, DMS_41_16_09},
      {"41\xC2\xB0 16\xE2\x80\xB2 09\xE2\x80\xB3 N", Axis::Latitude, DMS_41_16_09},
      {"41d16m09s", Axis::Latitude, DMS_41_16_09},  // a seconds mark, not the south
      {"41 16 09s", Axis::Latitude, -DMS_41_16_09},
      {"1.5e1", Axis::None, 15.0},
      {"abc", Axis::None, std::nullopt},
      {"inf", Axis::None, std::nullopt},
      {"", Axis::None, std::nullopt},
      {"N", Axis::Latitude, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = parse_angle_text(c.text, c.axis);
    // Stops before an empty result is dereferenced and names the text that parsed differently from
    // what was expected.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (c.expected) {
      EXPECT_NEAR(*got, *c.expected, 1e-12) << c.text;
    }
  }
  // A numeric value needs no parsing and comes back as it is; an undefined value and a bool are
  // not angles.
  EXPECT_EQ(parse_angle(Value{45.5}, Axis::Latitude), 45.5);
  EXPECT_FALSE(parse_angle(Value{}, Axis::None));
  EXPECT_FALSE(parse_angle(Value{true}, Axis::None));
  // West is negative: 112 degrees 5 minutes gives about -112.0833. The next line reaches site_lat
  // through another keyword, OBSGEO-B.
  EXPECT_NEAR(*metadata_of({{"SITELONG", "W 112 5"s}}).site_lon, -(112 + 5 / 60.0), 1e-12);
  EXPECT_NEAR(*metadata_of({{"OBSGEO-B", "N 41 16 09"s}}).site_lat, DMS_41_16_09, 1e-12);
}

TEST(FrameFields, ProcessingOrigin) {
  struct Case {
    std::vector<Card> cards;
    std::vector<std::string> history;
    std::optional<std::string> origin;
    std::vector<std::string> evidence;
  };
  // Including this card keeps the "no capture keywords" rule from firing, so those cases show the
  // effect of their other cards alone.
  const Card capture{"EXPTIME", 60.0};
  // NCOMBINE counts only above 1, but STACKCNT is evidence even at 1. A count that does not
  // qualify is passed over: NCOMBINE 1.0 leaves NSTACKED=2.5 as the reason. Siril needs a
  // processing hint in HISTORY, found in any case, and "flipped" is none. SWCREATE is named before
  // CREATOR. Missing capture keywords are reported only when nothing else was found, and DATE-LOC
  // counts as one even when its text is no date.
  const std::vector<Case> cases = {
      {{capture, {"NCOMBINE", int64_t{1}}}, {}, std::nullopt, {}},
      {{capture, {"NCOMBINE", int64_t{20}}}, {}, "integrated", {"NCOMBINE=20"}},
      {{capture, {"NCOMBINE", 1.0}, {"NSTACKED", 2.5}}, {}, "integrated", {"NSTACKED=2.5"}},
      {{capture, {"NIMAGES", "12"s}}, {}, "integrated", {"NIMAGES=12"}},
      {{capture, {"IMAGETYP", "Stack (master) light"s}}, {}, "integrated", {"IMAGETYP classified as master or stack"}},
      {{capture, {"SWCREATE", "Siril 1.2"s}},
       {"Background extraction (polynomial)"},
       "siril",
       {"Siril with processing hint 'background extraction'"}},
      {{capture, {"PROGRAM", "SIRIL"s}}, {"Registered and stacked"}, "siril", {"Siril with processing hint 'stack'"}},
      {{capture, {"SWCREATE", "Siril 1.2"s}}, {"flipped"}, std::nullopt, {}},
      {{{"CREATOR", "PixInsight"s}}, {}, "edited", {"written by PixInsight"}},
      {{{"SWCREATE", " my tool "s}, {"CREATOR", "GIMP 2.10"s}}, {}, "edited", {"written by my tool"}},
      {{}, {}, "edited", {"no capture keywords (DATE-OBS, EXPTIME, IMAGETYP)"}},
      {{{"STACKCNT", int64_t{1}}, {"MIPS-HI", int64_t{65535}}, {"ROWORDER", "Top-Down"s}},
       {},
       "edited",
       {"STACKCNT=1", "stretch cutoffs (MIPS-FLO/MIPS-HI)", "ROWORDER=TOP-DOWN"}},
      {{{"DATE-LOC", "garbage"s}}, {}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const FrameMetadata m = metadata_of(c.cards, c.history);
    const std::string what = json_text(Header(c.cards).raw_header());
    EXPECT_EQ(m.processing_origin, c.origin) << what;
    // The whole list is compared, so an extra reason, a missing one or a changed order fails as
    // well.
    EXPECT_EQ(m.processing_evidence, c.evidence) << what;
  }
}
