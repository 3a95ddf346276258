#pragma once
// The image of a FITS file's primary unit, row by row. Our own walk reads the primary header
// first and checks it (mandatory keywords in order and range, every keyword field well formed,
// every quoted text closed, the scaling keywords readable, the data inside the file, at most
// MAX_PIXELS pixels); only a file that passed is opened by cfitsio, as a plain disk file without
// extended names or memory mapping, and only its primary unit is read. Memory holds one or two
// rows, never the image. A reader belongs to the thread that made it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace corvane::fits_image {

inline constexpr int64_t MAX_PIXELS = int64_t{1} << 31;

struct Shape {
  int bitpix = 0;
  int64_t width = 0;   // NAXIS1, columns
  int64_t height = 0;  // NAXIS2, rows
  int64_t planes = 1;  // NAXIS3 of a cube, else 1
  bool operator==(const Shape&) const = default;
};

class ImageReader {
 public:
  // Walks, checks and opens. Raises the OSError kinds for a file that cannot be read,
  // FitsFormatError for one that is not FITS, is damaged or is shorter than its image,
  // OSError "no image data" for a primary unit without an image, and ValueError for an image
  // that has one axis, an empty axis, more than three axes or more than MAX_PIXELS pixels.
  explicit ImageReader(const std::filesystem::path& path);
  ~ImageReader();
  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;

  const Shape& shape() const { return shape_; }
  // The header's BAYERPAT text without trailing blanks, when it has one.
  const std::optional<std::string>& bayer_pattern() const { return bayer_pattern_; }

  // Row `y` (0 = first row) of the two-dimensional image, a cube's planes averaged, after the
  // header's BSCALE and BZERO; undefined (BLANK) pixels are NaN. `out` holds width values.
  // Raises OSError when cfitsio cannot read it.
  void read_row(int64_t y, std::span<double> out);

  // The narrowest type that holds every pixel exactly after scaling, for an image whose pixels
  // are whole numbers of 8 or 16 bits (BSCALE 1, a whole BZERO, no BLANK, no planes); Real for
  // every other image. Rows of that type hold the same values as read_row gives, and cost far
  // less to scan.
  enum class Whole { Real, UInt8, Int8, Int16, UInt16, Int32 };
  Whole whole() const { return whole_; }
  // ValueError when T is not the type `whole` names.
  template <class T>
  void read_whole_row(int64_t y, std::span<T> out);

 private:
  struct File;
  std::unique_ptr<File> file_;
  Shape shape_;
  std::optional<std::string> bayer_pattern_;
  Whole whole_ = Whole::Real;
  std::string name_;
};

}  // namespace corvane::fits_image
