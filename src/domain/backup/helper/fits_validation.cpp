/*
 * Checks a FITS file from its headers to its pixels and counts its units, images and image bytes.
 * A ".gz" file is first inflated into a scratch file; from there both kinds go through
 * validate_plain: header walk, truncation test (plain files), cfitsio's open, a checksum pass over
 * the units, then the pixel reads. That order matters, because cfitsio is handed only a file whose
 * headers the walk accepted, and its view of each unit is then compared with the walk's. One
 * throttle spans inflating and reading. Failures leave as exceptions, while destructors close the
 * files and remove the scratch copy.
 */
#include "domain/backup/helper/fits_validation.hpp"

#include <fcntl.h>
#include <fitsio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "domain/headers/fits_reader.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_io {
namespace {

namespace fs = std::filesystem;
using fits_reader::FitsFormatError;

constexpr size_t BLOCK = 1048576;
constexpr double REPORT_INTERVAL = 0.1;

std::atomic<int64_t> opens{0};

// Owns one descriptor and is built straight from the result of open: a negative one becomes the
// errno error under the given name, and as the constructor then throws, the destructor never
// closes -1.
class Descriptor {
 public:
  Descriptor(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    if (fd_ < 0) throw_os_error(errno, name_);
  }
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }
  struct stat status() const {
    struct stat st{};
    if (::fstat(fd_, &st) != 0) throw_os_error(errno, name_);
    return st;
  }

 private:
  int fd_;
  std::string name_;
};

// Reports at most every REPORT_INTERVAL after the report at the start.
class Throttle {
 public:
  // Keeps a reference, so the callback must outlive the throttle. The interval starts at
  // construction, which is why callers send the first report themselves.
  explicit Throttle(const FitsProgress& progress) : progress_(progress), last_(clock::monotonic_seconds()) {}
  void operator()(int64_t count) {
    const double now = clock::monotonic_seconds();
    // A skipped report loses nothing, as counts are running totals: the next one let through
    // carries the bytes of those dropped.
    if (now - last_ < REPORT_INTERVAL) return;
    last_ = now;
    progress_("fits", count);
  }

 private:
  const FitsProgress& progress_;
  double last_;
};

// Goes by the last three characters of the file name in any case, so "m31.fits.GZ" counts as
// compressed; the content is not looked at.
bool gzip_name(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  return name.size() >= 3 && to_lower(name.substr(name.size() - 3)) == ".gz";
}

// The inflated copy of a ".gz" file in the temporary folder, removed when this ends.
class Inflated {
 public:
  Inflated(const std::string& path, Throttle& report) {
    // O_NONBLOCK keeps the open from hanging on a named pipe with no writer; the type tests below
    // then refuse everything but a regular file.
    const Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK), path);
    const struct stat st = in.status();
    if (S_ISDIR(st.st_mode)) throw_os_error(EISDIR, path);
    if (!S_ISREG(st.st_mode)) throw FitsFormatError(cat("not a regular file: '", path, "'"));
    ::posix_fadvise(in.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const fs::path scratch = fs::temp_directory_path() / ("corvane-fits-" + random_hex(16) + ".fits");
    // O_EXCL refuses a name that already exists, and path_ is set only after this open succeeded,
    // so no cleanup can remove a file that was not created here.
    const Descriptor out(::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600),
                         scratch.string());
    path_ = scratch;
    // A constructor that throws never gets its destructor run, so a half-written scratch file has
    // to be removed here.
    try {
      inflate_into(in.fd(), out.fd(), path, report);
    } catch (...) {
      ::unlink(path_.c_str());
      throw;
    }
  }
  ~Inflated() { ::unlink(path_.c_str()); }
  Inflated(const Inflated&) = delete;
  Inflated& operator=(const Inflated&) = delete;
  const fs::path& path() const { return path_; }

 private:
  void inflate_into(int in, int out, const std::string& path, Throttle& report) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer, so inflate also
    // checks each member's CRC and length.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw RuntimeError("zlib could not start inflating");
    const struct End {
      z_stream& z;
      ~End() { inflateEnd(&z); }
    } end{z};
    std::vector<unsigned char> input(BLOCK);
    std::vector<unsigned char> output(BLOCK);
    // True only between the end of one gzip member and the start of the next, so at the end of the
    // input it tells a complete stream from a cut one.
    bool member_ended = false;
    for (;;) {
      const ssize_t got = ::read(in, input.data(), input.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        throw_os_error(errno, path);
      }
      if (got == 0) break;
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(got);
      // Until the input is used up and the output has room left: a full output buffer may
      // leave more output behind in the stream's state.
      for (;;) {
        if (member_ended) {
          if (z.avail_in == 0) break;
          // A further gzip member follows the one that ended.
          inflateReset(&z);
          member_ended = false;
        }
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
          throw FitsFormatError(cat("damaged gzip stream (", z.msg ? z.msg : "unknown error", "): '", path, "'"));
        }
        const size_t produced = output.size() - z.avail_out;
        // write may take only part of the buffer, so it is repeated from where it stopped.
        for (size_t done = 0; done < produced;) {
          const ssize_t wrote = ::write(out, output.data() + done, produced - done);
          if (wrote < 0) {
            if (errno == EINTR) continue;
            throw_os_error(errno, path_.string());
          }
          done += static_cast<size_t>(wrote);
        }
        if (result == Z_STREAM_END) member_ended = true;
        // No image bytes have been read yet, so the count stays 0; the call only shows that work
        // goes on.
        report(0);
        // Room left in the output with no input left means zlib holds nothing back. If the last
        // output filled the buffer exactly, one more round runs, and Z_BUF_ERROR then reports that
        // nothing was pending.
        if (result == Z_BUF_ERROR || (z.avail_in == 0 && z.avail_out != 0)) break;
      }
    }
    // Also reached by an empty file, in which no member ever ended.
    if (!member_ended) throw FitsFormatError(cat("gzip stream cut short: '", path, "'"));
  }

  fs::path path_;
};

// Clears cfitsio's message stack after taking the short text, so that messages of this failure do
// not linger into a later validation.
std::string cfitsio_text(int status) {
  char text[FLEN_STATUS] = {};
  ffgerr(status, text);
  ffcmsg();
  return text;
}

// Closes with a status of its own, because the one used during the check may already hold the
// error that is unwinding the stack.
struct Fits {
  fitsfile* file = nullptr;
  ~Fits() {
    if (file) {
      int status = 0;
      ffclos(file, &status);
      ffcmsg();
    }
  }
};

// Picks the in-memory type as wide as the stored pixel, so that a buffer sized by |bitpix| / 8
// fits: 16 gives two-byte shorts, -32 four-byte floats. The default serves -64.
int value_type(int bitpix) {
  switch (bitpix) {
    case 8: return TBYTE;
    case 16: return TSHORT;
    case 32: return TINT;
    case 64: return TLONGLONG;
    case -32: return TFLOAT;
    default: return TDOUBLE;
  }
}

// What must stay equal between the walk and cfitsio's open for both to count as having seen the
// same file.
struct Identity {
  dev_t device;
  ino_t inode;
  off_t size;
  int64_t mtime_ns;
  bool operator==(const Identity&) const = default;
};

Identity identity_of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

// Opens `file` but names `name` in errors, so a failure in an inflated copy is reported under the
// path the caller gave.
FitsValidation validate_plain(const std::string& file, const std::string& name, bool check_truncation,
                              Throttle& report, const FitsProgress& progress, const FitsCharge& charge) {
  Identity walked;
  std::vector<fits_reader::Unit> units;
  {
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK), name);
    const struct stat st = fd.status();
    if (S_ISDIR(st.st_mode)) throw_os_error(EISDIR, name);
    if (!S_ISREG(st.st_mode)) throw FitsFormatError(cat("not a regular file: '", name, "'"));
    // Taken before the walk, so the comparison after cfitsio's open covers the walk as well.
    walked = identity_of(st);
  }
  units = fits_reader::walk_units(file, name);
  if (units.empty()) throw ValueError("the FITS file has no HDUs");
  if (check_truncation) {
    for (const fits_reader::Unit& unit : units) {
      // A unit whose data start at 2880 and span 5760 bytes needs a file of at least 8640 bytes;
      // one of 8000 is refused.
      if (unit.data_offset + unit.data_span() > static_cast<uint64_t>(walked.size)) {
        throw ValueError("the FITS data are truncated");
      }
    }
  }

  Fits fits;
  int status = 0;
  const auto failed = [&](const char* what) {
    throw OSError(cat("cfitsio could not ", what, " (", cfitsio_text(status), "): '", name, "'"));
  };
  // Counted before the attempt, so a failed open counts too, while a file refused by the walk does
  // not.
  ++opens;
  // A plain disk file: no extended file-name syntax, no decompression, no memory mapping.
  ffdkopn(&fits.file, file.c_str(), READONLY, &status);
  if (status != 0) {
    fits.file = nullptr;
    failed("open the file");
  }
  struct stat now{};
  // Both the walk and cfitsio open by path, so a file replaced or rewritten in between shows up
  // here as another inode, size or time.
  if (::stat(file.c_str(), &now) != 0 || identity_of(now) != walked) {
    throw FitsFormatError(cat("the file changed while it was opened: '", name, "'"));
  }

  // Checksums of all units come before any pixel is read, so damage they reveal is found before
  // the image pass starts. cfitsio numbers units from 1, hence i + 1.
  for (size_t i = 0; i < units.size(); ++i) {
    int type = 0;
    if (ffmahd(fits.file, static_cast<int>(i) + 1, &type, &status) != 0) failed("read a header");
    const fits_reader::Unit& unit = units[i];
    // An empty extension marks the primary unit. cfitsio presents a tile-compressed table as an
    // image, so it is expected as IMAGE_HDU too.
    const bool image = unit.extension.empty() || unit.extension == "IMAGE" || unit.tile_compressed;
    const int expected = image ? IMAGE_HDU : unit.extension == "TABLE" ? ASCII_TBL : BINARY_TBL;
    if (type != expected) throw FitsFormatError(cat("cfitsio reads another unit than the header states: '", name, "'"));
    int data_ok = 0;
    int unit_ok = 0;
    if (ffvcks(fits.file, &data_ok, &unit_ok, &status) != 0) failed("compute the checksums");
    // cfitsio sets 1 for a match, 0 for a missing keyword and -1 for a mismatch. The walk says
    // whether the keyword is there, so a unit without one passes, and one that has it needs
    // exactly 1.
    if (unit.has_checksum && unit_ok != 1) throw ValueError("FITS CHECKSUM verification failed");
    if (unit.has_datasum && data_ok != 1) throw ValueError("FITS DATASUM verification failed");
  }

  FitsValidation result;
  result.hdus = static_cast<int64_t>(units.size());
  progress("fits", 0);
  std::vector<char> section;
  for (size_t i = 0; i < units.size(); ++i) {
    int type = 0;
    if (ffmahd(fits.file, static_cast<int>(i) + 1, &type, &status) != 0) failed("read a header");
    // A tile-compressed image is proven by its checksums only: cfitsio's decompression trusts the
    // sizes written in the compressed data and allocates whatever they say.
    if (type != IMAGE_HDU || units[i].tile_compressed) continue;
    int bitpix = 0;
    int naxis = 0;
    std::vector<LONGLONG> axes(999);
    if (ffgiprll(fits.file, static_cast<int>(axes.size()), &bitpix, &naxis, axes.data(), &status) != 0) {
      failed("read the image size");
    }
    const fits_reader::Unit& unit = units[i];
    if (!unit.tile_compressed &&
        (bitpix != unit.bitpix || naxis != static_cast<int>(unit.axes.size()) ||
         !std::equal(unit.axes.begin(), unit.axes.end(), axes.begin()))) {
      throw FitsFormatError(cat("cfitsio reads another image than the header states: '", name, "'"));
    }
    // A unit without axes, such as a bare primary header, is not counted as an image; one with a
    // zero-length axis is counted below but has no pixels to read.
    if (naxis == 0) continue;
    ++result.image_hdus;
    axes.resize(static_cast<size_t>(naxis));
    if (std::any_of(axes.begin(), axes.end(), [](LONGLONG n) { return n <= 0; })) continue;
    // Raw values: no scaling, so every value read is as stored.
    if (ffpscl(fits.file, 1.0, 0.0, &status) != 0) failed("turn off scaling");
    const int bytes_per_pixel = std::abs(bitpix) / 8;
    section.resize(static_cast<size_t>(std::min<LONGLONG>(axes[0], FITS_SECTION_PIXELS) * bytes_per_pixel));
    // All higher axes are flattened into rows: 6000 x 4000 x 3 gives 12000 rows of 6000 pixels.
    LONGLONG rows = 1;
    for (size_t n = 1; n < axes.size(); ++n) rows *= axes[n];
    for (LONGLONG row = 0; row < rows; ++row) {
      // A row of 300000 pixels is read as 262144 and then 37856, so the buffer never exceeds one
      // section.
      for (LONGLONG from = 0; from < axes[0]; from += FITS_SECTION_PIXELS) {
        const LONGLONG count = std::min<LONGLONG>(FITS_SECTION_PIXELS, axes[0] - from);
        int any_null = 0;
        // Pixels are numbered from 1 through the whole image: with 6000 per row, row 2 starts at
        // 12001. The null pointer turns off cfitsio's test for undefined pixels.
        if (ffgpv(fits.file, value_type(bitpix), 1 + row * axes[0] + from, count, nullptr, section.data(), &any_null,
                  &status) != 0) {
          failed("read the image");
        }
        const int64_t bytes = count * bytes_per_pixel;
        result.image_bytes += bytes;
        if (charge) charge(bytes, result.image_bytes);
        report(result.image_bytes);
      }
    }
  }
  // Sent past the throttle, so the final count arrives even if the last section's report was
  // dropped.
  progress("fits", result.image_bytes);
  return result;
}

}  // namespace

FitsValidation validate_fits(const std::string& path, const FitsProgress& progress, const FitsCharge& charge) {
  Throttle report(progress);
  progress("fits", 0);
  if (!gzip_name(path)) return validate_plain(path, path, true, report, progress, charge);
  // Must outlive the call below, which reads the scratch file; it is removed once cfitsio has
  // closed it, on success or failure.
  const Inflated inflated(path, report);
  return validate_plain(inflated.path().string(), path, false, report, progress, charge);
}

int64_t fits_validation_opens() { return opens.load(); }

}  // namespace corvane::backup_io
