// Damaged input for both header readers: every truncation of real files and many random changes
// to them. Run under the sanitizers, a crash, a leak of control (an exception that is not a
// normal error) or an out-of-bounds read fails the test.
#include <gtest/gtest.h>

#include <random>

#include "domain/headers/fits_reader.hpp"
#include "domain/headers/readers_fixtures.hpp"
#include "domain/headers/sky_offsets.hpp"
#include "domain/headers/xisf_reader.hpp"
#include "support/profile.hpp"

using namespace corvane;
namespace fx = corvane::test::fixtures;
namespace fs = std::filesystem;

namespace {

struct Tally {
  int read = 0;
  int refused = 0;
};

std::vector<std::string> seeds(const fs::path& folder) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(folder)) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> out;
  for (const auto& path : paths) out.push_back(fx::file_bytes(path));
  return out;
}

// Changes a few bytes of the first `span` bytes: random bytes, or characters the parsers care about.
std::string mutate(std::string bytes, std::mt19937& rng, size_t span, std::string_view specials) {
  const int changes = std::uniform_int_distribution<int>(1, 8)(rng);
  for (int i = 0; i < changes && !bytes.empty(); ++i) {
    const size_t at = std::uniform_int_distribution<size_t>(0, std::min(span, bytes.size()) - 1)(rng);
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0:
        bytes[at] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
        break;
      case 1:
        bytes[at] = specials[std::uniform_int_distribution<size_t>(0, specials.size() - 1)(rng)];
        break;
      case 2:
        bytes.erase(at, std::uniform_int_distribution<size_t>(1, 40)(rng));
        break;
      default:
        bytes.insert(at, std::string(std::uniform_int_distribution<size_t>(1, 40)(rng),
                                     specials[std::uniform_int_distribution<size_t>(0, specials.size() - 1)(rng)]));
    }
  }
  return bytes;
}

void read_fits(std::string_view bytes, Tally& tally) {
  try {
    const fits_reader::Header header = fits_reader::read_header_bytes(bytes);
    const fits_reader::FrameMetadata m = fits_reader::frame_metadata(header, "x.fits");
    (void)sky_offsets::position_angle(m.raw_header);
    (void)fits_reader::frame_position(fits_header::Header::from_json(m.raw_header));
    ++tally.read;
  } catch (const Error&) {
    ++tally.refused;
  }
}

void read_xisf(std::string_view bytes, Tally& tally) {
  const auto keywords = xisf_reader::parse_keywords(bytes);
  (void)xisf_reader::frame_type_of(keywords);
  (void)xisf_reader::object_of(keywords);
  if (keywords) {
    ++tally.read;
  } else {
    ++tally.refused;
  }
}

// What a damaged file must give: the reader's error for a damaged header, or a header with
// these raw values (a null value: the keyword is absent).
struct Expected {
  std::string name;
  bool damaged;
  std::vector<std::pair<std::string, Json>> raw;
};

void expect_outcome(const fs::path& path, const Expected& expected) {
  try {
    const fits_reader::FrameMetadata m = fits_reader::read_frame_metadata(path);
    EXPECT_FALSE(expected.damaged) << expected.name << " was read";
    for (const auto& [key, value] : expected.raw) {
      if (value.is_null()) {
        EXPECT_FALSE(m.raw_header.contains(key)) << expected.name << ": " << key;
      } else {
        EXPECT_EQ(m.raw_header.value(key, Json()), value) << expected.name << ": " << key;
      }
    }
  } catch (const fits_reader::FitsFormatError& e) {
    EXPECT_TRUE(expected.damaged) << expected.name << ": " << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("damaged FITS header (", 0), 0u) << expected.name << ": " << e.what();
    EXPECT_EQ(e.kind(), "OSError");
  }
}

class ReaderCorpus : public ::testing::Test {
 protected:
  void SetUp() override { fx::write_seed_files(dir_.path() / "fits", dir_.path() / "xisf"); }
  test::TempDir dir_;
};

}  // namespace

TEST_F(ReaderCorpus, DamagedFitsFilesGiveNormalErrors) {
  Tally tally;
  std::mt19937 rng(20260810);
  for (const std::string& seed : seeds(dir_.path() / "fits")) {
    for (size_t length = 0; length <= seed.size(); length += length < 6000 ? 7 : 997) {
      read_fits(std::string_view(seed).substr(0, length), tally);
    }
    for (int i = 0; i < 400; ++i) {
      read_fits(mutate(seed, rng, 2 * 2880 + 1000, "=' /&TFE0123456789.-+()ENDXTENSION SIMPLE\n\0"), tally);
    }
  }
  for (int i = 0; i < 200; ++i) {
    std::string noise(std::uniform_int_distribution<size_t>(0, 9000)(rng), '\0');
    for (char& c : noise) c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    if (i % 2 == 0) noise = "SIMPLE  =                    T" + noise;
    read_fits(noise, tally);
  }
  // The same through files on disk.
  const fs::path damaged = dir_.path() / "damaged.fits";
  for (const std::string& seed : seeds(dir_.path() / "fits")) {
    for (int i = 0; i < 20; ++i) {
      fx::write_bytes(damaged, mutate(seed, rng, 2880, "=' END"));
      try {
        (void)fits_reader::read_frame_metadata(damaged);
        ++tally.read;
      } catch (const Error&) {
        ++tally.refused;
      }
    }
  }
  EXPECT_GT(tally.read, 100);
  EXPECT_GT(tally.refused, 100);
}

// Files that once crashed or aborted a reader, kept as they were found.
TEST_F(ReaderCorpus, FilesThatBrokeReadersGiveNormalOutcomes) {
  const fs::path findings = CORVANE_READER_FINDINGS;
  const std::vector<Expected> cases = {
      // The compressed-image table's ZIMAGE card reads "ZIMAGE =", and its ZVAL2 value is broken.
      {"fits-abort-zimage-spacing.fits", true, {}},
      // Cards slid off the 80-column grid.
      {"fits-abort-misaligned-cards.fits", true, {}},
      // A table header whose cards run across the card boundaries.
      {"fits-abort-table-parameters.fits", true, {}},
      // NUL bytes over several cards; a keyword field no longer starts in column 1.
      {"fits-overread-value-text.fits", true, {}},
  };
  for (const Expected& c : cases) {
    ASSERT_TRUE(fs::exists(findings / c.name)) << c.name;
    expect_outcome(findings / c.name, c);
    Tally tally;
    read_fits(fx::file_bytes(findings / c.name), tally);
    EXPECT_EQ(tally.read + tally.refused, 1);
  }
}

TEST_F(ReaderCorpus, DamagedCardsGiveAnErrorOrLeaveTheirFieldEmpty) {
  const std::vector<Expected> cases = {
      {"zimage-blank-before-equals", true, {}},
      {"zval-open-parenthesis", false, {{"IMAGETYP", "Master Flat"}, {"NAXIS1", 16}, {"ZVAL2", nullptr}}},
      {"lower-case-keyword", false, {{"IMAGETYP", "Light Frame"}, {"EXPTIME", 300.0}}},
      {"equals-in-column-8", true, {}},
      // Without "= " in columns 9 and 10 the card is commentary: its keyword carries no value.
      {"equals-in-column-10", false, {{"EXPTIME", nullptr}, {"IMAGETYP", "Light Frame"}}},
      {"unterminated-text", false, {{"FILTER", nullptr}, {"GAIN", 120}}},
      {"control-bytes-in-value", false, {{"OBJECT", "M\x01\x7f" "31\xEF\xBF\xBD"}}},
      {"control-byte-in-keyword", true, {}},
      {"eight-bit-keyword", true, {}},
  };
  const std::vector<fx::Variant> variants = fx::damaged_fits_variants(dir_.path() / "fits");
  ASSERT_EQ(variants.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(variants[i].name, cases[i].name);
    const fs::path path = dir_.path() / "variants" / (variants[i].name + ".fits");
    fx::write_bytes(path, variants[i].bytes);
    expect_outcome(path, cases[i]);
  }
}

TEST_F(ReaderCorpus, DamagedXisfFilesGiveNothing) {
  Tally tally;
  std::mt19937 rng(20260811);
  for (const std::string& seed : seeds(dir_.path() / "xisf")) {
    for (size_t length = 0; length <= seed.size(); ++length) read_xisf(std::string_view(seed).substr(0, length), tally);
    for (int i = 0; i < 600; ++i) read_xisf(mutate(seed, rng, seed.size(), "<>&;'\"/=!?[]-:xX#\0 "), tally);
  }
  for (int i = 0; i < 200; ++i) {
    std::string noise(std::uniform_int_distribution<size_t>(0, 4000)(rng), '\0');
    for (char& c : noise) c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    read_xisf(i % 2 == 0 ? fx::xisf_bytes(noise) : noise, tally);
  }
  const fs::path damaged = dir_.path() / "damaged.xisf";
  for (const std::string& seed : seeds(dir_.path() / "xisf")) {
    for (int i = 0; i < 20; ++i) {
      fx::write_bytes(damaged, mutate(seed, rng, seed.size(), "<>&'\""));
      if (xisf_reader::read_keywords(damaged)) {
        ++tally.read;
      } else {
        ++tally.refused;
      }
    }
  }
  EXPECT_GT(tally.read, 20);
  EXPECT_GT(tally.refused, 100);
}
