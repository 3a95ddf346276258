// The FITS check of recovery tests: written files with checksums, cut, altered and compressed
// copies of them, headers our walk refuses, in process and through the real helper.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "domain/backup/helper/fits_validation.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/headers/fits_reader.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::backup_io;
namespace fs = std::filesystem;

namespace {

// cfitsio calls return at once when the status they are given already holds an error. A run of
// calls can therefore share one variable and be checked once at the end, where the first failure
// is still found.
void check(int status, const char* what) {
  if (status != 0) throw std::runtime_error(std::string("cfitsio failed to ") + what);
}

// A 16-bit first image of width × height, a 32-bit image extension of 3 × 2 × 2 and a small
// binary table, each with CHECKSUM and DATASUM unless `sums` is false.
void write_frame(const fs::path& path, long width, long height, bool sums = true) {
  fitsfile* f = nullptr;
  int status = 0;
  // The diskfile form takes the path literally, without cfitsio's extended file name syntax. The
  // check directly after it keeps the later calls from using a handle that was never opened.
  fits_create_diskfile(&f, path.c_str(), &status);
  check(status, "create");
  long axes[2] = {width, height};
  fits_create_img(f, SHORT_IMG, 2, axes, &status);
  std::vector<short> pixels(static_cast<size_t>(width * height));
  // The cast keeps the low 16 bits, so a large frame holds a sawtooth: pixel 4681 is 32767, while
  // pixel 4682 is 32774 before the cast and stored as -32762.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<short>(i * 7);
  fits_write_img(f, TSHORT, 1, static_cast<LONGLONG>(pixels.size()), pixels.data(), &status);
  fits_write_key_str(f, "OBJECT", "M 31", "target", &status);
  // The sums describe the current HDU as it stands. They have to follow its pixels and its OBJECT
  // card, and come before the next fits_create call makes another HDU the current one.
  if (sums) fits_write_chksum(f, &status);
  long cube[3] = {3, 2, 2};
  fits_create_img(f, LONG_IMG, 3, cube, &status);
  std::vector<int> values(12, 123456);
  fits_write_img(f, TINT, 1, 12, values.data(), &status);
  if (sums) fits_write_chksum(f, &status);
  char name[] = "FLUX";
  char form[] = "1E";
  char* names[] = {name};
  char* forms[] = {form};
  fits_create_tbl(f, BINARY_TBL, 2, 1, names, forms, nullptr, "STARS", &status);
  float flux[2] = {1.5f, 2.5f};
  fits_write_col(f, TFLOAT, 1, 1, 1, 2, flux, &status);
  if (sums) fits_write_chksum(f, &status);
  fits_close_file(f, &status);
  check(status, "write the frame");
}

// The ASSERT macros return from this function only, so a caller goes on after a failure here.
void gzip(const fs::path& from, const fs::path& to) {
  const std::string bytes = test::read_file(from);
  gzFile out = gzopen(to.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
  // Closing writes the last compressed data and the trailer, so its result counts as much as that
  // of gzwrite, which returns the number of uncompressed bytes taken.
  ASSERT_EQ(gzclose(out), Z_OK);
}

// The system's temporary folder is `folder` while this lives.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const fs::path& folder) {
    const char* before = std::getenv("TMPDIR");
    // The value is copied before setenv runs, which may invalidate the pointer that getenv
    // returned.
    if (before) previous_ = before;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolder() {
    // A variable that was unset before is removed again, not left behind as an empty text.
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> previous_;
};

// Gives the message of the Error that stops the check, or a marker no message is expected to
// equal. Any other kind of exception passes through and fails the test.
std::string failure(const std::string& path) {
  try {
    validate_fits(path, [](const std::string&, int64_t) {});
  } catch (const Error& e) {
    return e.message();
  }
  return "<passed>";
}

class FitsValidationTest : public test::ProfileTest {
 protected:
  fs::path frame() const { return root() / "light.fits"; }
  // The frame's bytes with `bytes` written at `offset`.
  fs::path altered(const std::string& name, size_t offset, const std::string& bytes) const {
    std::string data = test::read_file(frame());
    // As many bytes go out as come in, so the file keeps its length and later offsets stay valid.
    // An offset of npos, from a search that found nothing, makes replace throw.
    data.replace(offset, bytes.size(), bytes);
    test::write_file(root() / name, data);
    return root() / name;
  }
};

// The two images make 600000 + 48 = 600048 bytes. The table's two floats are left out, as it is an
// HDU but no image.
constexpr int64_t FRAME_IMAGE_BYTES = 600 * 500 * 2 + 12 * 4;

}  // namespace

TEST_F(FitsValidationTest, AValidFileAndItsCompressedCopyPassWithTheirCounts) {
  write_frame(frame(), 600, 500);
  std::vector<std::pair<std::string, int64_t>> reports;
  const FitsValidation result =
      validate_fits(frame().string(), [&](const std::string& phase, int64_t count) { reports.emplace_back(phase, count); });
  EXPECT_EQ(result, (FitsValidation{3, 2, FRAME_IMAGE_BYTES}));
  // With two reports or more, the opening one with zero and the closing one with the full count
  // are separate calls.
  ASSERT_GE(reports.size(), 2U);
  EXPECT_EQ(reports.front(), std::make_pair(std::string("fits"), int64_t{0}));
  EXPECT_EQ(reports.back(), std::make_pair(std::string("fits"), FRAME_IMAGE_BYTES));

  // The suffix is in capitals on purpose: compression has to be recognised whatever the case of
  // the name.
  gzip(frame(), root() / "light.fits.GZ");
  // The inflated scratch copy goes to the temporary folder and is gone again afterwards.
  const fs::path temporary = root() / "tmp";
  fs::create_directories(temporary);
  FitsValidation packed;
  {
    const TemporaryFolder scope(temporary);
    packed = validate_fits((root() / "light.fits.GZ").string(), [](const std::string&, int64_t) {});
  }
  EXPECT_EQ(packed, (FitsValidation{3, 2, FRAME_IMAGE_BYTES}));
  EXPECT_TRUE(fs::is_empty(temporary));

  // Through the helper, with a section count charged to a limit.
  auto helper = bounded(nullptr, nullptr, Options{TIMEOUT, {CORVANE_EXECUTABLE, "--backup-file-io"}, {}});
  const Json answer = file_operation("validate_fits", frame(), nullptr, Json{{"speed_limit_mibps", 1024}});
  EXPECT_EQ(answer, (Json{{"hdus", 3}, {"image_hdus", 2}, {"image_bytes", FRAME_IMAGE_BYTES}}));
}

TEST_F(FitsValidationTest, CutAlteredAndDamagedFilesFailWithTheirTexts) {
  write_frame(frame(), 600, 500);
  const std::string bytes = test::read_file(frame());
  // The frame's first header: its OBJECT card's value, and a pixel of the first image.
  const size_t object = bytes.find("'M 31");
  // FITS files are built of 2880-byte blocks, and the first image is 600000 bytes long. Byte 5770
  // is thus one of its pixels, and a file cut at 305760 bytes ends inside it.
  const size_t first_data = 2880 * 2;
  ASSERT_NE(object, std::string::npos);
  test::write_file(root() / "cut.fits", bytes.substr(0, first_data + 300000));
  test::write_file(root() / "empty.fits", "");
  struct Case {
    fs::path file;
    std::string text;
  };
  // The list is complete before the first check runs, so every altered copy comes from the same
  // intact frame. CHECKSUM covers header and data together, which is why a changed card and a
  // changed pixel give the same text.
  for (const Case& c : {
           Case{root() / "cut.fits", "the FITS data are truncated"},
           Case{altered("header.fits", object, "'M 32"), "FITS CHECKSUM verification failed"},
           Case{altered("pixel.fits", first_data + 10, "\x7f"), "FITS CHECKSUM verification failed"},
           Case{root() / "empty.fits", "the FITS file has no HDUs"},
       }) {
    EXPECT_EQ(failure(c.file.string()), c.text) << c.file;
  }

  // DATASUM alone: the data changed and the header's CHECKSUM removed.
  fitsfile* f = nullptr;
  int status = 0;
  const fs::path datasum = altered("datasum.fits", first_data + 10, "\x7f");
  fits_open_diskfile(&f, datasum.c_str(), READWRITE, &status);
  // Removing the card rewrites the header and leaves the stored DATASUM as it was, so the changed
  // pixel still disagrees with it.
  fits_delete_key(f, "CHECKSUM", &status);
  fits_close_file(f, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(failure(datasum.string()), "FITS DATASUM verification failed");
}

TEST_F(FitsValidationTest, AHeaderTheWalkRefusesNeverReachesCfitsio) {
  write_frame(frame(), 8, 4);
  const std::string bytes = test::read_file(frame());
  // The search finds the start of the card; ten bytes on, after the keyword and its "= ", the
  // value begins. The same distance is used for XTENSION below.
  const size_t bitpix = bytes.find("BITPIX  =");
  const size_t object = bytes.find("'M 31");
  const size_t second = bytes.find("XTENSION=");
  for (const fs::path& file : {
           altered("bitpix.fits", bitpix + 10, "                  17"),
           altered("quote.fits", object, "'M 31                                                            "),
           altered("ascii.fits", object + 1, "\xe9"),
           altered("pair.fits", object, "( 2       "),
           altered("value.fits", object, "( 2 / (1, 2)"),
           altered("extension.fits", second + 10, "'FOREIGN '"),
       }) {
    // The counter is read before each file because only its difference matters: a refused header
    // must leave it unchanged.
    const int64_t opened = fits_validation_opens();
    EXPECT_THROW(validate_fits(file.string(), [](const std::string&, int64_t) {}), fits_reader::FitsFormatError)
        << file;
    EXPECT_EQ(fits_validation_opens(), opened) << file;
  }
  // The intact frame raises the counter by one, which shows that the unchanged readings above mean
  // something.
  const int64_t opened = fits_validation_opens();
  validate_fits(frame().string(), [](const std::string&, int64_t) {});
  EXPECT_EQ(fits_validation_opens(), opened + 1);
}

TEST_F(FitsValidationTest, ACompressedCopySkipsTheTruncationTest) {
  // The data complete, only the padding of the last block missing.
  write_frame(frame(), 8, 4, false);
  // The last unit is the table with 2 rows of 4 bytes. Cutting right after its 8 data bytes drops
  // the 2872 bytes that would fill the block.
  const fits_reader::Unit last = fits_reader::walk_units(frame()).back();
  const std::string bytes = test::read_file(frame()).substr(0, last.data_offset + last.data_bytes);
  test::write_file(root() / "short.fits", bytes);
  EXPECT_EQ(failure((root() / "short.fits").string()), "the FITS data are truncated");
  gzip(root() / "short.fits", root() / "short.fits.gz");
  EXPECT_EQ(failure((root() / "short.fits.gz").string()), "<passed>");
  // A gzip stream cut short or damaged fails, whatever it holds.
  const std::string packed = test::read_file(root() / "short.fits.gz");
  test::write_file(root() / "cut.fits.gz", packed.substr(0, packed.size() / 2));
  // Plain FITS bytes under a .gz name: zlib's reading calls would pass them through unchanged, yet
  // the check has to refuse them.
  test::write_file(root() / "plain.fits.gz", bytes);
  const fs::path temporary = root() / "tmp";
  fs::create_directories(temporary);
  // The scope lasts to the end of the test, so the folder is inspected while TMPDIR still points
  // to it.
  const TemporaryFolder scope(temporary);
  EXPECT_THROW(validate_fits((root() / "cut.fits.gz").string(), [](const std::string&, int64_t) {}), fits_reader::FitsFormatError);
  EXPECT_THROW(validate_fits((root() / "plain.fits.gz").string(), [](const std::string&, int64_t) {}), fits_reader::FitsFormatError);
  // The scratch copy of a failed check is gone too.
  EXPECT_TRUE(fs::is_empty(temporary));
}
