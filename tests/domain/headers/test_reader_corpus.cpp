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
