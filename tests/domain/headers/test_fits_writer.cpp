/*
 * Writes small 16-bit images with write_image_u16 and checks both the result and the refusals.
 * Pixels are read back through CFITSIO in read_pixels, so a mistake shared by the project's own
 * reader and writer cannot hide there, while the cards go back through fits_reader. Each test
 * works in its own temporary directory.
 */
#include <gtest/gtest.h>

#include <fitsio.h>

#include "domain/headers/fits_reader.hpp"
#include "domain/headers/fits_writer.hpp"
#include "support/profile.hpp"
#include "util/error.hpp"

using namespace corvane;
namespace fs = std::filesystem;
using fits_header::Card;
using fits_header::Value;

namespace {

std::vector<uint16_t> ramp(size_t n, uint16_t step = 1) {
  std::vector<uint16_t> values(n);
  for (size_t i = 0; i < n; ++i) values[i] = static_cast<uint16_t>(i * step);
  return values;
}

// The image as an independent reader sees it: dimensions and unsigned values in file order.
std::vector<uint16_t> read_pixels(const fs::path& path, long& width, long& height) {
  // CFITSIO calls do nothing once status is above zero, so the one check after closing covers the
  // whole chain. After a failed open the axes stay 0 and the result is an empty vector.
  fitsfile* f = nullptr;
  int status = 0;
  fits_open_diskfile(&f, path.c_str(), READONLY, &status);
  long axes[2] = {0, 0};
  int naxis = 0;
  fits_get_img_dim(f, &naxis, &status);
  fits_get_img_size(f, 2, axes, &status);
  width = axes[0];
  height = axes[1];
  std::vector<uint16_t> out(static_cast<size_t>(width * height));
  int any_null = 0;
  // TUSHORT has CFITSIO apply any stored scaling and deliver unsigned samples; the first element
  // is number 1, not 0.
  fits_read_img(f, TUSHORT, 1, static_cast<LONGLONG>(out.size()), nullptr, out.data(), &any_null, &status);
  fits_close_file(f, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(naxis, 2);
  return out;
}

}  // namespace

TEST(FitsWriter, WritesUnsigned16BitRowsAndEveryKindOfCard) {
  const test::TempDir dir;
  const fs::path file = dir.path() / "a #1 ?.fits";  // only a name: no extended syntax
  const std::string long_text(100, 'n');
  // The 100 characters of NOTES cannot fit in one 80-character card, yet must come back whole.
  const std::vector<Card> cards = {{"IMAGETYP", std::string("LIGHT")}, {"EXPTIME", 60.0},   {"GAIN", int64_t{120}},
                                   {"ROWORDER", true},                 {"PEDESTAL", Value{}}, {"NOTES", long_text}};
  const auto pixels = ramp(3 * 2, 13107);  // reaches 65535, beyond the signed range
  fits_writer::write_image_u16(file, 3, 2, pixels, cards);

  long width = 0, height = 0;
  EXPECT_EQ(read_pixels(file, width, height), pixels);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);

  const auto header = fits_reader::read_frame_header(file);
  for (const Card& card : cards) {
    const Value* v = header.find(card.keyword);
    ASSERT_NE(v, nullptr) << card.keyword;
    EXPECT_EQ(*v, card.value) << card.keyword;
  }
  const auto frame = fits_reader::read_frame_metadata(file);
  EXPECT_EQ(frame.frame_type, "light");
  EXPECT_EQ(frame.exposure_seconds, 60.0);
}

TEST(FitsWriter, RefusesWithoutLeavingOrReplacingFiles) {
  const test::TempDir dir;
  const fs::path existing = dir.path() / "existing.fits";
  test::write_file(existing, "keep me");
  EXPECT_THROW(fits_writer::write_image_u16(existing, 2, 2, ramp(4), {}), FileExistsError);
  EXPECT_EQ(test::read_file(existing), "keep me");

  // Each case breaks one rule: 15 values for 16 pixels, or zero rows with a matching zero count.
  // All share one file name, so a file left by one case would disturb the next.
  const struct {
    const char* what;
    int64_t width, height;
    size_t count;
    std::vector<Card> cards;
  } cases[] = {
      {"too few values", 4, 4, 15, {}},
      {"no rows", 4, 0, 0, {}},
      {"a keyword the format cannot hold", 2, 2, 4, {{"A=B", 1.0}}},
  };
  for (const auto& c : cases) {
    const fs::path file = dir.path() / "new.fits";
    EXPECT_THROW(fits_writer::write_image_u16(file, c.width, c.height, ramp(c.count), c.cards), ValueError) << c.what;
    EXPECT_FALSE(fs::exists(file)) << c.what;
  }
}
