/*
 * Builds small FITS and XISF files on disk for tests. Each FITS writer takes one cfitsio handle
 * through create, one or more image units, write_cards, write_pixels and close, in that order,
 * while check turns a cfitsio error status into an exception. XISF files are assembled as strings
 * and stored with write_bytes. write_seed_files uses both paths; its damaged FITS files are cut
 * from light.fits and compressed.fits read back from disk, so those two must be written first.
 */
#include "readers_fixtures.hpp"

#include <fitsio.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace corvane::test::fixtures {
namespace {

// cfitsio reports failure as a positive status, and its routines return at once when they are
// handed one. A caller may therefore make several calls on one status and check it once. `what`
// goes in front of the library's text, as in "create: ...".
void check(int status, const char* what) {
  if (status > 0) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

// fits_create_diskfile refuses to overwrite, so an old file is removed first. It also takes the
// path literally, without cfitsio's bracket and "!" file name syntax. Errors of the two filesystem
// calls are dropped because a real problem makes the creation itself fail. The caller owns the
// handle and ends it with close.
fitsfile* create(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  fs::create_directories(path.parent_path(), ec);
  fitsfile* f = nullptr;
  int status = 0;
  fits_create_diskfile(&f, path.c_str(), &status);
  check(status, "create");
  return f;
}

// Appends the cards to the header of the current unit, in the order given. The unit must exist
// already, and the pixels should come afterwards. The status is checked after each card so that
// the exception names the keyword that failed.
void write_cards(fitsfile* f, const Cards& cards) {
  int status = 0;
  for (const CardSpec& card : cards) {
    char* key = const_cast<char*>(card.keyword.c_str());
    if (std::holds_alternative<std::monostate>(card.value)) {
      fits_write_key_null(f, key, nullptr, &status);
    } else if (const auto* b = std::get_if<bool>(&card.value)) {
      // cfitsio reads a TLOGICAL value through an int pointer, so the bool is widened first.
      int logical = *b ? 1 : 0;
      fits_write_key(f, TLOGICAL, key, &logical, nullptr, &status);
    } else if (const auto* i = std::get_if<int64_t>(&card.value)) {
      LONGLONG v = *i;
      fits_write_key(f, TLONGLONG, key, &v, nullptr, &status);
    } else if (const auto* d = std::get_if<double>(&card.value)) {
      double v = *d;
      fits_write_key(f, TDOUBLE, key, &v, nullptr, &status);
    } else {
      const std::string& text = std::get<std::string>(card.value);
      // An empty keyword marks a text that is a whole card already, written as it stands. Tests
      // use it for forms the typed calls do not produce, such as a 24-digit integer or a D
      // exponent.
      if (card.keyword.empty()) {
        fits_write_record(f, text.c_str(), &status);
      } else if (card.keyword == "HISTORY") {
        fits_write_history(f, text.c_str(), &status);
      } else if (card.keyword == "COMMENT") {
        fits_write_comment(f, text.c_str(), &status);
      } else {
        // A quoted value holds at most 68 characters on one card; this call spreads a longer one,
        // such as the 150 characters of LONGTEXT, over CONTINUE cards.
        fits_write_key_longstr(f, key, text.c_str(), nullptr, &status);
      }
    }
    check(status, card.keyword.c_str());
  }
}

// Fills the current image unit with zeros. The dimensions must match those given to
// fits_create_img; 6 by 4 writes 24 samples. The 1 is the first pixel, since cfitsio counts from
// one.
void write_pixels(fitsfile* f, long width, long height) {
  std::vector<short> pixels(static_cast<size_t>(width * height), 0);
  int status = 0;
  fits_write_img(f, TSHORT, 1, static_cast<LONGLONG>(pixels.size()), pixels.data(), &status);
  check(status, "pixels");
}

void close(fitsfile* f) {
  int status = 0;
  // Closing flushes buffered blocks, so a write error may show up only here.
  fits_close_file(f, &status);
  check(status, "close");
}

// Single quotes pass through unchanged: the attributes are delimited by double quotes, and FITS
// text values such as 'M 27' carry single quotes of their own.
std::string xml_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The bytes with the first card that starts with `prefix` replaced by `card` (padded to 80).
std::string with_card(std::string bytes, std::string_view prefix, std::string_view card) {
  // Only offsets that are multiples of 80 are compared, so the same text inside a value does not
  // match. The replacement has exactly 80 bytes, which leaves all later cards and blocks where
  // they were.
  for (size_t at = 0; at + 80 <= bytes.size(); at += 80) {
    if (bytes.compare(at, prefix.size(), prefix) != 0) continue;
    std::string padded(card);
    padded.resize(80, ' ');
    bytes.replace(at, 80, padded);
    return bytes;
  }
  // A seed file without the expected card stops the run here instead of yielding a variant that is
  // not damaged.
  throw std::runtime_error("no card " + std::string(prefix));
}

}  // namespace

void write_fits(const fs::path& path, const Cards& cards, long width, long height) {
  fitsfile* f = create(path);
  long axes[2] = {width, height};
  int status = 0;
  fits_create_img(f, SHORT_IMG, 2, axes, &status);
  check(status, "image");
  write_cards(f, cards);
  write_pixels(f, width, height);
  close(f);
}

void write_fits_with_extension(const fs::path& path, const Cards& primary, const Cards& image, long width,
                               long height) {
  fitsfile* f = create(path);
  int status = 0;
  // The second fits_create_img below appends a unit and makes it current, so the primary cards
  // have to be written before it.
  fits_create_img(f, SHORT_IMG, 0, nullptr, &status);
  check(status, "primary");
  write_cards(f, primary);
  long axes[2] = {width, height};
  fits_create_img(f, SHORT_IMG, 2, axes, &status);
  check(status, "extension");
  write_cards(f, image);
  write_pixels(f, width, height);
  close(f);
}

void write_compressed_fits(const fs::path& path, const Cards& cards, long width, long height) {
  fitsfile* f = create(path);
  int status = 0;
  // The setting applies to images created after it, so it must come before fits_create_img.
  // cfitsio then stores the image as a binary table extension.
  fits_set_compression_type(f, RICE_1, &status);
  long axes[2] = {width, height};
  fits_create_img(f, SHORT_IMG, 2, axes, &status);
  check(status, "compressed image");
  write_cards(f, cards);
  write_pixels(f, width, height);
  close(f);
}

std::string xisf_bytes(std::string_view xml) {
  std::string out = "XISF0100";
  const auto n = static_cast<uint32_t>(xml.size());
  // The length is written low byte first whatever the host's byte order: 300 (0x12C) gives 2C 01
  // 00 00. With the signature and four zero bytes, the XML starts at offset 16.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
  out += std::string(4, '\0');
  out += xml;
  return out;
}

// Values go in as raw attribute text, so a FITS string must bring its own single quotes. The
// location attribute names 4 × 4 samples of two bytes, 32 bytes in all, but the result is the
// header alone, without that block.
std::string xisf_header_xml(const std::vector<std::pair<std::string, std::string>>& keywords) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xisf version=\"1.0\" xmlns=\"http://www.pixinsight.com/xisf\">\n"
      "<Image geometry=\"4:4:1\" sampleFormat=\"UInt16\" location=\"attachment:4096:32\">\n";
  for (const auto& [name, value] : keywords) {
    xml += "<FITSKeyword name=\"" + xml_escaped(name) + "\" value=\"" + xml_escaped(value) + "\" comment=\"\"/>\n";
  }
  xml += "</Image>\n</xisf>";
  return xml;
}

// A file that cannot be opened gives an empty string, not an error; with_card then fails with "no
// card".
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<Variant> damaged_fits_variants(const fs::path& fits) {
  const std::string light = file_bytes(fits / "light.fits");
  const std::string compressed = file_bytes(fits / "compressed.fits");
  // The "control-bytes-in-value" text needs its explicit length of 24 because it contains a zero
  // byte, and its literal is split so that the digits 31 do not join the \x7f escape. The two
  // damaged GAIN keywords still fill eight bytes, so "=" stays in column 9 and only the keyword
  // field is wrong.
  return {
      {"zimage-blank-before-equals", with_card(compressed, "ZIMAGE  =", "ZIMAGE =                     T")},
      {"zval-open-parenthesis", with_card(compressed, "ZVAL2   =", "ZVAL2   =              (     2")},
      {"lower-case-keyword", with_card(light, "IMAGETYP=", "imagetyp= 'Light Frame'")},
      {"equals-in-column-8", with_card(light, "EXPTIME =", "EXPTIME=                  300.")},
      {"equals-in-column-10", with_card(light, "EXPTIME =", "EXPTIME  =                300.")},
      {"unterminated-text", with_card(light, "FILTER  =", "FILTER  = 'Ha      ")},
      {"control-bytes-in-value", with_card(light, "OBJECT  =", std::string("OBJECT  = 'M\x01\x7f" "31\xff'  / \x00\t", 24))},
      {"control-byte-in-keyword", with_card(light, "GAIN    =", "GA\x01N    =                  120")},
      {"eight-bit-keyword", with_card(light, "GAIN    =", "GAIN\xc3\xa9  =                  120")},
  };
}

void write_seed_files(const fs::path& fits, const fs::path& xisf) {
  const Cards light = {
      {"IMAGETYP", std::string("Light Frame")}, {"EXPTIME", 300.0}, {"DATE-OBS", std::string("2024-03-01T21:14:05.5")},
      {"TIMESYS", std::string("UTC")},          {"FILTER", std::string("Ha")}, {"GAIN", int64_t{120}},
      {"XBINNING", int64_t{1}},                 {"OBJECT", std::string("M 31")}, {"OBJCTRA", std::string("00 42 44")},
      {"OBJCTDEC", std::string("+41 16 09")},   {"SITELAT", std::string("N 41 16 09")},
      {"SITELONG", std::string("W 112 5")},     {"SWCREATE", std::string("N.I.N.A. 3.0.0.9001 (x64)")},
      {"OBJCTROT", -15.0},                      {"HISTORY", std::string("registered and stacked")}};
  write_fits(fits / "light.fits", light, 6, 4);
  // The middle pixel of a 101-pixel axis is 51, ten columns from CRPIX1 and level with CRPIX2.
  // There A_2_0 shifts the column by 1e-5 × 10² = 0.001 pixel, and B_0_2 adds nothing.
  const Cards solved = {{"CTYPE1", std::string("RA---TAN-SIP")}, {"CTYPE2", std::string("DEC--TAN-SIP")},
                        {"CRVAL1", 10.0},  {"CRVAL2", 20.0},  {"CRPIX1", 41.0},  {"CRPIX2", 51.0},
                        {"CD1_1", -0.001}, {"CD1_2", 0.0},    {"CD2_1", 0.0},    {"CD2_2", 0.001},
                        {"A_ORDER", int64_t{2}}, {"A_2_0", 1e-5}, {"B_ORDER", int64_t{2}}, {"B_0_2", -1e-5},
                        {"CUNIT1", std::string("deg")}, {"CUNIT2", std::string("deg")}};
  write_fits(fits / "solved.fits", solved, 101, 101);
  write_fits_with_extension(fits / "extension.fits", {{"OBJECT", std::string("primary")}},
                            {{"IMAGETYP", std::string("Dark")}, {"EXPTIME", 60.0}, {"TIMESYS", std::string("TAI")},
                             {"DATE-OBS", std::string("2024-03-01T00:00:37")}},
                            8, 6);
  write_compressed_fits(fits / "compressed.fits", {{"IMAGETYP", std::string("Master Flat")}, {"NCOMBINE", int64_t{20}}},
                        16, 16);
  write_fits(fits / "long.fits",
             {{"LONGTEXT", std::string(150, 'x')}, {"ESO DET CHIP NAME", std::string("chip")}, {"EMPTY", CardValue{}},
              {"FLAG", true}},
             2, 2);
  // Reads light.fits and compressed.fits back, so it has to follow the calls that write them.
  for (const Variant& variant : damaged_fits_variants(fits)) write_bytes(fits / (variant.name + ".fits"), variant.bytes);
  write_bytes(xisf / "master.xisf",
              xisf_bytes(xisf_header_xml({{"IMAGETYP", "'Master Dark Flat'"}, {"OBJECT", "'NGC869 '"},
                                          {"EXPTIME", "60."}, {"NCOMBINE", "12"}, {"ROWORDER", "T"}})));
  write_bytes(xisf / "prefixed.xisf",
              xisf_bytes("<?xml version=\"1.0\"?><x:xisf xmlns:x=\"http://www.pixinsight.com/xisf\">"
                         "<x:FITSKeyword name=\"OBJECT\" value=\"'M 27'\"/></x:xisf>"));
  write_bytes(xisf / "empty.xisf", xisf_bytes("<xisf version=\"1.0\"/>"));
}

}  // namespace corvane::test::fixtures
