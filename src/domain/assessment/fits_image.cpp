/*
 * Opens the image in a FITS file's primary unit and hands out its rows, as doubles or in a
 * whole-number type picked at construction. The constructor does the checking: `walk` reads the
 * header through a descriptor of its own, then cfitsio opens the same path, and the file identity
 * and image geometry of the two passes are compared. Row reads afterwards go through that one
 * cfitsio handle and address pixels by the shape the walk found. `read_whole_row` works only for
 * the type held in `whole_`, while `read_row` takes every opened image and averages a cube's
 * planes. Failures leave as exceptions, and the handle is closed with the File object.
 */
#include "domain/assessment/fits_image.hpp"

#include <fcntl.h>
#include <fitsio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "domain/headers/fits_header.hpp"
#include "domain/headers/fits_reader.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::fits_image {
namespace {

constexpr size_t BLOCK = fits_header::BLOCK_BYTES;
constexpr size_t CARD = fits_header::CARD_BYTES;
using fits_reader::FitsFormatError;
using fits_reader::MAX_HEADER_BYTES;

[[noreturn]] void damaged(std::string_view what, const std::string& name) {
  throw FitsFormatError(cat("damaged FITS header (", what, "): '", name, "'"));
}

// The file as our walk saw it; cfitsio must open the very same file.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const Identity&) const = default;
};

Identity identity_of(const struct stat& st) {
  // The seconds are widened to 64 bits before the multiplication, so the nanosecond stamp keeps
  // its full precision: 2 s and 5 ns give 2000000005.
  return {st.st_dev, st.st_ino, st.st_size, int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Owns one descriptor for its scope. A failed open throws from the constructor, so the destructor
// only ever closes a descriptor that was opened; copying is deleted because two owners would close
// the same number twice.
class Descriptor {
 public:
  explicit Descriptor(const std::string& name) {
    // Non-blocking, so that a FIFO or device named like a frame cannot stall the run.
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) throw_os_error(errno, name);
  }
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Repeats pread until `count` bytes have arrived, because one call may deliver fewer. A result
// below `count` therefore means end of file, which is how `walk` tells a truncated header; an
// interrupted call is retried and other errors throw.
size_t read_at(int fd, uint64_t offset, char* out, size_t count, const std::string& name) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno, name);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

std::string_view trim(std::string_view text) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

struct ParsedCard {
  std::string keyword;
  std::string_view value;  // as written, without blanks around it; a text keeps its quotes
};

// Splits one card by the standard's rules. A keyword field against them is what cards slid off
// the 80-column grid look like; a text whose closing quote is missing would make cfitsio read
// past it. Both are damage.
ParsedCard parse_card(std::string_view card, const std::string& name) {
  const fits_header::CardFields fields = fits_header::split_card(card);
  if (!fields.valid_keyword) damaged("bad keyword", name);
  ParsedCard parsed{fields.keyword, trim(fields.value)};
  // Only a card that came back without a value needs the look at its raw text below.
  // Blank-keyword, COMMENT and HISTORY cards are free text, where a lone quote is no damage.
  if (!parsed.value.empty() || fields.keyword.empty() || fields.keyword == "COMMENT" || fields.keyword == "HISTORY") {
    return parsed;
  }
  // Where the value would begin depends on the card's form: after the first '=' of a HIERARCH
  // card, otherwise at offset 10, also for CONTINUE, which has no '='. With `OBJECT  = 'M31` and
  // no closing quote, the text at offset 10 starts with a quote and the card is refused; a card
  // with nothing there is merely empty.
  size_t from = std::string_view::npos;
  if (card.substr(0, 8) == "HIERARCH") {
    const size_t eq = card.find('=', 8);
    if (eq != std::string_view::npos) from = eq + 1;
  } else if (card.substr(8, 2) == "= " || fields.keyword == "CONTINUE") {
    from = 10;
  }
  if (from != std::string_view::npos && trim(card.substr(from)).starts_with('\'')) damaged("unterminated text", name);
  return parsed;
}

struct Walked {
  Shape shape;
  int naxis = 0;
  uint64_t header_bytes = 0;
  std::optional<std::string> bayer_pattern;
  // The first card of each, as cfitsio takes them.
  std::optional<double> bscale;
  std::optional<double> bzero;
  bool blank = false;
};

// Reads the primary header blocks and checks what cfitsio will rely on.
Walked walk(int fd, const std::string& name) {
  std::string blocks;
  std::vector<ParsedCard> cards;
  bool ended = false;
  char block[BLOCK];
  while (!ended) {
    // Tested before each further block, so a file that never shows an END card stops at the limit
    // instead of being read to its end.
    if (blocks.size() >= MAX_HEADER_BYTES) {
      throw FitsFormatError(cat("FITS header larger than ", MAX_HEADER_BYTES, " bytes: '", name, "'"));
    }
    const size_t n = read_at(fd, blocks.size(), block, BLOCK, name);
    // The length is tested first, so memcmp never looks at bytes that were not read. This test
    // applies to the first block only; a later short block is reported as truncation.
    if (blocks.empty() && (n < 9 || std::memcmp(block, "SIMPLE  =", 9) != 0)) {
      throw FitsFormatError(cat(n == 0 ? "empty file: '" : "not a FITS file: '", name, "'"));
    }
    if (n < BLOCK) throw FitsFormatError(cat("truncated FITS header: '", name, "'"));
    for (size_t c = 0; c < BLOCK && !ended; c += CARD) {
      const std::string_view card(block + c, CARD);
      if (fits_header::is_end_card(card)) {
        ended = true;
      } else {
        cards.push_back(parse_card(card, name));
      }
    }
    // The whole block counts even when END stands early in it, because the data begin at the next
    // block boundary. With END in the second block of 2880 bytes, `header_bytes` becomes 5760.
    blocks.append(block, BLOCK);
  }

  Walked w;
  w.header_bytes = blocks.size();
  size_t at = 1;
  if (cards.empty() || cards[0].keyword != "SIMPLE" || cards[0].value != "T") {
    throw FitsFormatError(cat("not a standard FITS file: '", name, "'"));
  }
  // Takes the card at position `at` and no other, which enforces the order as well as the presence
  // of the keywords. For a two-axis image BITPIX, NAXIS, NAXIS1 and NAXIS2 must be cards 1 to 4,
  // and `at` ends at 5, where the scan of the optional cards starts.
  const auto mandatory = [&](const std::string& keyword, int64_t low, int64_t high) {
    int64_t value = 0;
    if (at >= cards.size() || cards[at].keyword != keyword ||
        !fits_header::parse_fits_integer(cards[at].value, value) || value < low || value > high) {
      damaged(cat("bad or missing ", keyword), name);
    }
    ++at;
    return value;
  };
  const int64_t bitpix = mandatory("BITPIX", -64, 64);
  // The range above still lets through values such as -16 or 24, so the exact set is tested here.
  if (bitpix != 8 && bitpix != 16 && bitpix != 32 && bitpix != 64 && bitpix != -32 && bitpix != -64) {
    damaged("bad or missing BITPIX", name);
  }
  const int64_t naxis = mandatory("NAXIS", 0, 999);
  std::vector<int64_t> axes;
  for (int64_t i = 1; i <= naxis; ++i) axes.push_back(mandatory(cat("NAXIS", i), 0, int64_t{1} << 40));

  for (size_t i = at; i < cards.size(); ++i) {
    const ParsedCard& card = cards[i];
    double real = 0.0;
    int64_t whole = 0;
    if (card.keyword == "BSCALE" || card.keyword == "BZERO") {
      if (!fits_header::parse_fits_real(card.value, real)) damaged(cat("bad ", card.keyword), name);
      // The first card fills the slot and later ones leave it alone, yet a repeated card must
      // still be readable or the header counts as damaged.
      std::optional<double>& slot = card.keyword == "BSCALE" ? w.bscale : w.bzero;
      if (!slot) slot = real;
    } else if (card.keyword == "BLANK" || card.keyword == "PCOUNT" || card.keyword == "GCOUNT") {
      if (!fits_header::parse_fits_integer(card.value, whole)) damaged(cat("bad ", card.keyword), name);
      if (card.keyword == "BLANK") w.blank = true;
    } else if (card.keyword == "GROUPS" || card.keyword == "EXTEND") {
      if (card.value != "T" && card.value != "F") damaged(cat("bad ", card.keyword), name);
    } else if (card.keyword == "BAYERPAT" && !w.bayer_pattern && card.value.size() >= 2 && card.value.front() == '\'') {
      w.bayer_pattern = fits_header::quoted_text(card.value);
    }
  }
  w.naxis = static_cast<int>(naxis);
  // Unsuitable images are refused only after all cards have been checked, so a damaged header is
  // reported as damage even when it also has no image.
  if (naxis == 0) throw OSError("no image data");
  if (naxis == 1) throw ValueError("a one-dimensional image cannot be measured");
  if (naxis > 3) throw ValueError(cat("an image of ", naxis, " axes cannot be measured"));
  for (const int64_t length : axes) {
    if (length == 0) throw ValueError("an empty image cannot be measured");
  }
  w.shape.bitpix = static_cast<int>(bitpix);
  w.shape.width = axes[0];
  w.shape.height = axes[1];
  w.shape.planes = naxis == 3 ? axes[2] : 1;
  // Each axis is below 2^40, so these products cannot overflow before the limit refuses them.
  const int64_t plane = w.shape.width * w.shape.height;
  if (plane > MAX_PIXELS || plane * w.shape.planes > MAX_PIXELS) {
    throw ValueError(cat("an image of more than ", MAX_PIXELS, " pixels is not measured: '", name, "'"));
  }
  return w;
}

std::string cfitsio_text(int status) {
  char text[FLEN_STATUS] = {};
  ffgerr(status, text);
  return text;
}

}  // namespace

struct ImageReader::File {
  fitsfile* fits = nullptr;
  std::vector<double> scratch;
  // Also covers a constructor that throws after the open: ~ImageReader does not run then, but the
  // finished member `file_` is destroyed and closes the handle.
  ~File() {
    if (fits) {
      int status = 0;
      ffclos(fits, &status);
    }
  }
};

ImageReader::ImageReader(const std::filesystem::path& path) : file_(std::make_unique<File>()), name_(path.string()) {
  Identity walked_identity;
  Walked walked;
  {
    Descriptor fd(name_);
    struct stat st {};
    if (::fstat(fd.fd(), &st) != 0) throw_os_error(errno, name_);
    if (S_ISDIR(st.st_mode)) throw_os_error(EISDIR, name_);
    // The non-blocking open succeeds on a FIFO, so this test has to come before the first read.
    if (!S_ISREG(st.st_mode)) throw FitsFormatError(cat("not a regular file: '", name_, "'"));
    walked_identity = identity_of(st);
    walked = walk(fd.fd(), name_);
    // The sign of BITPIX only marks floating point, so -32 means 4 bytes a pixel. A 16-bit image
    // of 100 by 50 needs 10000 bytes after its header; padding behind the data is not demanded.
    const uint64_t data_bytes = static_cast<uint64_t>(std::abs(walked.shape.bitpix) / 8) *
                                static_cast<uint64_t>(walked.shape.width * walked.shape.height * walked.shape.planes);
    if (walked.header_bytes + data_bytes > static_cast<uint64_t>(st.st_size)) {
      throw FitsFormatError(cat("image larger than its file: '", name_, "'"));
    }
  }
  shape_ = walked.shape;
  bayer_pattern_ = walked.bayer_pattern;
  // Small integers with an integral offset and no undefined value stay whole numbers after
  // scaling: cfitsio delivers them in a type that holds them exactly (its unsigned types by
  // the standard offsets, with no arithmetic at all).
  const double zero = walked.bzero.value_or(0.0);
  // The bound of 2^30 on the offset leaves room for any 16-bit value on top of it within Int32.
  // For example, stored -32768 to 32767 with offset 32768 become 0 to 65535 and fit UInt16, while
  // an offset of 100 falls to Int32.
  if ((shape_.bitpix == 8 || shape_.bitpix == 16) && shape_.planes == 1 && !walked.blank &&
      walked.bscale.value_or(1.0) == 1.0 && zero == std::floor(zero) && std::abs(zero) <= 1073741824.0) {
    if (shape_.bitpix == 8) {
      whole_ = zero == 0.0 ? Whole::UInt8 : zero == -128.0 ? Whole::Int8 : Whole::Int32;
    } else {
      whole_ = zero == 0.0 ? Whole::Int16 : zero == 32768.0 ? Whole::UInt16 : Whole::Int32;
    }
  }

  int status = 0;
  // A plain disk file: no extended file-name syntax, no decompression, no memory mapping.
  ffdkopn(&file_->fits, name_.c_str(), READONLY, &status);
  if (status != 0) {
    file_->fits = nullptr;
    throw OSError(cat("cfitsio could not open the file (", cfitsio_text(status), "): '", name_, "'"));
  }
  struct stat st {};
  // The path is looked up after cfitsio has opened it, so a file replaced or rewritten since the
  // walk shows up as a different inode, size or time.
  if (::stat(name_.c_str(), &st) != 0 || identity_of(st) != walked_identity) {
    throw FitsFormatError(cat("the file changed while it was opened: '", name_, "'"));
  }
  int bitpix = 0;
  int naxis = 0;
  std::array<LONGLONG, 3> axes{};
  ffgiprll(file_->fits, 3, &bitpix, &naxis, axes.data(), &status);
  if (status != 0 || bitpix != shape_.bitpix || naxis != walked.naxis || axes[0] != shape_.width ||
      axes[1] != shape_.height || (naxis == 3 && axes[2] != shape_.planes)) {
    throw FitsFormatError(cat("cfitsio reads another image than the header states: '", name_, "'"));
  }
  // Only a cube needs the second row buffer; `read_row` returns before touching it when there is
  // one plane.
  if (shape_.planes > 1) file_->scratch.resize(static_cast<size_t>(shape_.width));
}

// Defaulted here rather than in the header because unique_ptr needs the complete File type to
// delete it.
ImageReader::~ImageReader() = default;

template <class T>
void ImageReader::read_whole_row(int64_t y, std::span<T> out) {
  constexpr std::pair<Whole, int> TYPE = std::is_same_v<T, uint8_t>    ? std::pair{Whole::UInt8, TBYTE}
                                         : std::is_same_v<T, int8_t>   ? std::pair{Whole::Int8, TSBYTE}
                                         : std::is_same_v<T, int16_t>  ? std::pair{Whole::Int16, TSHORT}
                                         : std::is_same_v<T, uint16_t> ? std::pair{Whole::UInt16, TUSHORT}
                                                                       : std::pair{Whole::Int32, TINT};
  // The last branch of TYPE catches every unlisted T, so without this assertion a float row would
  // be passed to cfitsio as int.
  static_assert(std::is_same_v<T, int32_t> || TYPE.first != Whole::Int32, "no such row type");
  // An image marked Real matches no T and is always refused here, with the same message as a bad
  // row or a wrong span length.
  if (whole_ != TYPE.first || y < 0 || y >= shape_.height || static_cast<int64_t>(out.size()) != shape_.width) {
    throw ValueError("row outside the image");
  }
  int status = 0;
  int any_null = 0;
  // cfitsio counts pixels from 1, so row 2 of a 100-column image starts at 201. The null pointer
  // turns off the check for undefined pixels, which is fitting because images with a BLANK card
  // never get a whole type.
  ffgpv(file_->fits, TYPE.second, 1 + static_cast<LONGLONG>(y) * shape_.width, shape_.width, nullptr, out.data(),
        &any_null, &status);
  if (status != 0) throw OSError(cat("cfitsio could not read the image (", cfitsio_text(status), "): '", name_, "'"));
}

// The template body is visible only in this source, so each row type that callers may use must be
// instantiated here.
template void ImageReader::read_whole_row(int64_t, std::span<uint8_t>);
template void ImageReader::read_whole_row(int64_t, std::span<int8_t>);
template void ImageReader::read_whole_row(int64_t, std::span<int16_t>);
template void ImageReader::read_whole_row(int64_t, std::span<uint16_t>);
template void ImageReader::read_whole_row(int64_t, std::span<int32_t>);

void ImageReader::read_row(int64_t y, std::span<double> out) {
  if (y < 0 || y >= shape_.height || static_cast<int64_t>(out.size()) != shape_.width) {
    throw ValueError("row outside the image");
  }
  double null_value = std::numeric_limits<double>::quiet_NaN();
  const LONGLONG plane = static_cast<LONGLONG>(shape_.width) * shape_.height;
  const auto read = [&](int64_t p, double* into) {
    int status = 0;
    int any_null = 0;
    // Planes lie one after another: with 100 columns and 50 rows, row 2 of plane 1 starts at 1 +
    // 5000 + 200 = 5201.
    const LONGLONG first = 1 + static_cast<LONGLONG>(p) * plane + static_cast<LONGLONG>(y) * shape_.width;
    ffgpv(file_->fits, TDOUBLE, first, shape_.width, &null_value, into, &any_null, &status);
    if (status != 0) throw OSError(cat("cfitsio could not read the image (", cfitsio_text(status), "): '", name_, "'"));
  };
  read(0, out.data());
  if (shape_.planes == 1) return;
  for (int64_t p = 1; p < shape_.planes; ++p) {
    read(p, file_->scratch.data());
    // A pixel that is NaN in one plane stays NaN in the average, since the divisor is the full
    // plane count and no plane is left out.
    for (size_t x = 0; x < out.size(); ++x) out[x] += file_->scratch[x];
  }
  const double planes = static_cast<double>(shape_.planes);
  for (double& v : out) v /= planes;
}

}  // namespace corvane::fits_image
