/*
 * Writes one unsigned 16-bit image with its header cards to a new FITS file through cfitsio, and
 * reports library versions. The write checks its arguments and the path, creates the file, then
 * writes the image header, the cards and the pixels before closing. The File object owns the
 * cfitsio handle meanwhile, so an exception after creation deletes the partial file during
 * unwinding.
 */
#include "domain/headers/fits_writer.hpp"

#include <Eigen/Core>
#include <fitsio.h>

#include <cerrno>
#include <system_error>

#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::fits_writer {
namespace {

std::string status_text(int status) {
  char text[FLEN_STATUS] = {};
  fits_get_errstatus(status, text);
  return text;
}

// Closes and deletes the file unless the write finished; the library's own close on success.
class File {
 public:
  explicit File(const fs::path& path) : path_(path) {
    int status = 0;
    // The disk-file form: no extended file-name syntax, so the name is only a name.
    fits_create_diskfile(&f_, path.c_str(), &status);
    if (status > 0) {
      f_ = nullptr;
      throw OSError(cat("could not create the FITS file (", status_text(status), "): '", path.string(), "'"));
    }
  }
  // A null handle means close() has already run. The delete status is dropped, since the error
  // that led here is already on its way to the caller.
  ~File() {
    if (!f_) return;
    int status = 0;
    fits_delete_file(f_, &status);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  fitsfile* get() const { return f_; }

  // Statuses caused by the caller's cards or dimensions become ValueError, the other errors
  // OSError with the path. cfitsio errors are positive, so zero passes.
  void check(int status, std::string_view what) const {
    if (status <= 0) return;
    if (status == BAD_KEYCHAR || status == BAD_ORDER || status == VALUE_UNDEFINED || status == BAD_DIMEN ||
        status == BAD_NAXIS) {
      throw ValueError(cat("the FITS library refused ", what, " (", status_text(status), ")"));
    }
    throw OSError(cat("could not write ", what, " (", status_text(status), "): '", path_.string(), "'"));
  }

  void close() {
    int status = 0;
    fits_close_file(f_, &status);
    // Cleared before the check so that the destructor leaves the closed handle alone; a failed
    // close therefore has to remove the file by path itself.
    f_ = nullptr;
    if (status > 0) {
      std::error_code ec;
      fs::remove(path_, ec);
      throw OSError(cat("could not finish the FITS file (", status_text(status), "): '", path_.string(), "'"));
    }
  }

 private:
  fs::path path_;
  fitsfile* f_ = nullptr;
};

void write_card(const File& file, const fits_header::Card& card) {
  fitsfile* f = file.get();
  char* key = const_cast<char*>(card.keyword.c_str());
  int status = 0;
  if (std::holds_alternative<std::monostate>(card.value)) {
    fits_write_key_null(f, key, nullptr, &status);
  } else if (const auto* b = std::get_if<bool>(&card.value)) {
    // TLOGICAL makes cfitsio read an int through the pointer, so the address of the bool itself
    // would not do.
    int logical = *b ? 1 : 0;
    fits_write_key(f, TLOGICAL, key, &logical, nullptr, &status);
  } else if (const auto* i = std::get_if<int64_t>(&card.value)) {
    LONGLONG v = *i;
    fits_write_key(f, TLONGLONG, key, &v, nullptr, &status);
  } else if (const auto* d = std::get_if<double>(&card.value)) {
    double v = *d;
    fits_write_key(f, TDOUBLE, key, &v, nullptr, &status);
  } else {
    fits_write_key_longstr(f, key, std::get<std::string>(card.value).c_str(), nullptr, &status);
  }
  file.check(status, cat("the card ", card.keyword));
}

}  // namespace

void write_image_u16(const fs::path& path, int64_t width, int64_t height, std::span<const uint16_t> pixels,
                     const std::vector<fits_header::Card>& cards) {
  if (width < 1 || height < 1) throw ValueError("an image needs at least one row and one column");
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) != pixels.size()) {
    throw ValueError(cat("an image of ", width, "x", height, " needs ", width * height, " values, not ", pixels.size()));
  }
  std::error_code ec;
  // Must come before File is built, whose destructor would delete the existing file.
  // symlink_status does not follow links, so a dangling link also counts as existing.
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) throw_os_error(EEXIST, path.string());
  File file(path);
  long axes[2] = {static_cast<long>(width), static_cast<long>(height)};
  int status = 0;
  // USHORT_IMG stores signed 16-bit values with BZERO 32768, so a pixel of 0 is stored as -32768.
  fits_create_img(file.get(), USHORT_IMG, 2, axes, &status);
  file.check(status, "the image header");
  for (const auto& card : cards) write_card(file, card);
  // The library takes a non-const buffer but only reads it.
  fits_write_img(file.get(), TUSHORT, 1, static_cast<LONGLONG>(pixels.size()), const_cast<uint16_t*>(pixels.data()),
                 &status);
  file.check(status, "the image data");
  // An explicit close, because the destructor would delete the finished file.
  file.close();
}

std::string library_version() {
  return cat("CFITSIO ", CFITSIO_MAJOR, ".", CFITSIO_MINOR, ".", CFITSIO_MICRO);
}

std::string array_library_version() {
  return cat("Eigen ", EIGEN_WORLD_VERSION, ".", EIGEN_MAJOR_VERSION, ".", EIGEN_MINOR_VERSION);
}

}  // namespace corvane::fits_writer
