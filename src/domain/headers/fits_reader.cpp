/*
 * Reads the headers of a FITS file, from disk or from memory, and turns them into typed header
 * values, frame metadata and a layout of the units. Both kinds of input sit behind one
 * offset-based source. Header blocks are fetched up to END, split into cards, checked for
 * structure and then folded into a Header. The metadata path takes the first unit, or the
 * extension after it when the first has no data, and normalises keyword variants into one record.
 * The unit walk applies stricter checks to each header and uses the computed data size to find the
 * next one.
 */
#include "domain/headers/fits_reader.hpp"

#include <erfa.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "domain/headers/plate_solution.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::fits_reader {
namespace {

using fits_header::Card;
using fits_header::first_present;

constexpr size_t BLOCK = fits_header::BLOCK_BYTES;
constexpr size_t CARD = fits_header::CARD_BYTES;

// ---------------------------------------------------------------------------------------------
// Bytes of the file. Header blocks are fetched by offset so that nothing but header blocks is
// ever read; a file in memory and a file on disk answer the same way.

class Source {
 public:
  virtual ~Source() = default;
  // Reads up to `count` bytes at `offset`; fewer only at the end of the file.
  virtual size_t read_at(uint64_t offset, char* out, size_t count) = 0;
  virtual const std::string& name() const = 0;
};

// Holds a view and not a copy, so the caller's bytes must outlive the source.
class MemorySource final : public Source {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  size_t read_at(uint64_t offset, char* out, size_t count) override {
    // Must come before the subtraction below, which is unsigned and would wrap to a huge count for
    // an offset past the end.
    if (offset >= bytes_.size()) return 0;
    const size_t n = std::min<uint64_t>(count, bytes_.size() - offset);
    std::memcpy(out, bytes_.data() + offset, n);
    return n;
  }
  const std::string& name() const override { return name_; }

 private:
  std::string_view bytes_;
  std::string name_ = "<memory>";
};

// Owns the descriptor from a successful constructor to the destructor. Copying is deleted because
// two owners would close the same descriptor twice.
class FileSource final : public Source {
 public:
  explicit FileSource(const fs::path& path, const std::string& name = {})
      : name_(name.empty() ? path.string() : name) {
    // Non-blocking open, so that a FIFO or device named like a capture cannot stall the scan;
    // anything but a regular file is refused before a byte is read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) throw_os_error(errno, name_);
    struct stat st {};
    // A constructor that throws never runs its destructor, so each failing branch from here on has
    // to close the descriptor itself.
    if (::fstat(fd_, &st) != 0) {
      // Saved first because close() may overwrite errno.
      const int err = errno;
      ::close(fd_);
      throw_os_error(err, name_);
    }
    // A directory opens without error under O_RDONLY, so it is detected here and reported as the
    // operating system error EISDIR; other non-regular files become a format error.
    if (S_ISDIR(st.st_mode)) {
      ::close(fd_);
      throw_os_error(EISDIR, name_);
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd_);
      throw FitsFormatError(cat("not a regular file: '", name_, "'"));
    }
  }
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // Loops because pread may return less than asked for, or be interrupted by a signal before
  // reading anything. The file position stays unused, so the calls do not depend on their order.
  size_t read_at(uint64_t offset, char* out, size_t count) override {
    size_t done = 0;
    while (done < count) {
      const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw_os_error(errno, name_);
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }
  const std::string& name() const override { return name_; }

 private:
  int fd_ = -1;
  std::string name_;
};

// The blocks of one header, from its first block to the block holding END.
std::string read_header_blocks(Source& source, uint64_t offset, bool primary) {
  // Grows by whole blocks, so its size is also the distance from the start of the header to the
  // next block to fetch.
  std::string out;
  char block[BLOCK];
  while (true) {
    // Tested before each fetch, so that a file without an END card ends in an error and not in an
    // ever-growing buffer.
    if (out.size() >= MAX_HEADER_BYTES) {
      throw FitsFormatError(cat("FITS header larger than ", MAX_HEADER_BYTES, " bytes: '", source.name(), "'"));
    }
    const size_t n = source.read_at(offset + out.size(), block, BLOCK);
    if (n < BLOCK) {
      if (out.empty() && n == 0 && primary) throw FitsFormatError(cat("empty file: '", source.name(), "'"));
      // The length test must stand before memcmp: with fewer than 9 bytes read, the rest of the
      // block is uninitialised. A short file that does start like FITS is reported as truncated
      // instead.
      if (out.empty() && primary && (n < 9 || std::memcmp(block, "SIMPLE  =", 9) != 0)) {
        throw FitsFormatError(cat("not a FITS file: '", source.name(), "'"));
      }
      throw FitsFormatError(cat("truncated FITS header: '", source.name(), "'"));
    }
    if (out.empty() && primary && std::memcmp(block, "SIMPLE  =", 9) != 0) {
      throw FitsFormatError(cat("not a FITS file: '", source.name(), "'"));
    }
    out.append(block, BLOCK);
    // END counts only at the start of a card. The same letters inside a value or a comment do not
    // stop the reading.
    for (size_t c = 0; c < BLOCK; c += CARD) {
      if (fits_header::is_end_card(std::string_view(block + c, CARD))) return out;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Cards. Every card up to END is split once by the standard's rules; the checks and the header
// are built from that one reading.

struct WalkedCard {
  // A view into the string returned by read_header_blocks; that string must stay alive and
  // unchanged for as long as the walked cards are used.
  std::string_view bytes;  // the card's 80 columns inside the header blocks
  fits_header::CardFields fields;
};

[[noreturn]] void throw_damaged(std::string_view what, const std::string& name) {
  throw FitsFormatError(cat("damaged FITS header (", what, "): '", name, "'"));
}

// The cards of one header, END left out. A keyword field against the keyword rules is taken
// for damage rather than passed over: it is what cards slid off the 80-column grid or a mangled
// value indicator look like, and the cards around such a card cannot be trusted either.
std::vector<WalkedCard> walk_cards(std::string_view blocks, const std::string& name) {
  std::vector<WalkedCard> cards;
  cards.reserve(blocks.size() / CARD);
  for (size_t at = 0; at + CARD <= blocks.size(); at += CARD) {
    const std::string_view card = blocks.substr(at, CARD);
    if (fits_header::is_end_card(card)) return cards;
    WalkedCard walked{card, fits_header::split_card(card)};
    // The card is not stored yet, so size() + 1 is its position counted from one.
    if (!walked.fields.valid_keyword) throw_damaged(cat("bad keyword in card ", cards.size() + 1), name);
    cards.push_back(std::move(walked));
  }
  // Reached when the blocks hold no END card. read_header_blocks returns only after finding one,
  // so this guards other callers.
  throw FitsFormatError(cat("truncated FITS header: '", name, "'"));
}

std::string rstrip_blanks(std::string_view text) {
  size_t e = text.size();
  while (e > 0 && text[e - 1] == ' ') --e;
  return std::string(text.substr(0, e));
}

// FITS headers are ASCII by rule; bytes beyond it are kept when they form UTF-8 and replaced by
// U+FFFD otherwise, so that every text leaving the reader is valid UTF-8.
std::string valid_utf8(std::string text) {
  // Pure ASCII is already valid UTF-8 and skips the round trip through QString. The cast matters
  // because a plain char may be signed, which would make high bytes negative and let them pass.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return text;
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// Folds the walked cards into name and value pairs. HISTORY lines are gathered apart, comments and
// nameless cards are dropped, and texts spread over CONTINUE cards are joined into one value.
Header header_of(const std::vector<WalkedCard>& walked) {
  std::vector<Card> cards;
  std::vector<std::string> history;
  cards.reserve(walked.size());
  for (size_t i = 0; i < walked.size(); ++i) {
    const fits_header::CardFields& fields = walked[i].fields;
    const std::string& keyword = fields.keyword;
    // A CONTINUE card seen here was not consumed by the text before it, so it belongs to no value
    // and is dropped.
    if (keyword.empty() || keyword == "COMMENT" || keyword == "CONTINUE") continue;
    if (keyword == "HISTORY") {
      // The text of a HISTORY card begins right after the eight columns of the keyword.
      history.push_back(valid_utf8(rstrip_blanks(walked[i].bytes.substr(8))));
      continue;
    }
    Value value = fits_header::parse_value(fields.value);
    // Long texts: a text ending in "&" goes on in the CONTINUE cards that follow.
    if (auto* s = std::get_if<std::string>(&value); s && !fields.value.empty() && fields.value[0] == '\'') {
      // Runs as long as the joined text still ends in "&". For example 'abc&' followed by CONTINUE
      // 'de&' and CONTINUE 'f' becomes "abcdef".
      while (!s->empty() && s->back() == '&' && i + 1 < walked.size()) {
        const fits_header::CardFields& next = walked[i + 1].fields;
        if (next.keyword != "CONTINUE") break;
        const std::string part = strip(next.value);
        if (part.empty() || part[0] != '\'') break;
        // The "&" is removed only once a quoted continuation is known to follow; otherwise it
        // stays as an ordinary last character of the text.
        s->pop_back();
        *s += fits_header::quoted_text(part);
        // Marks the CONTINUE card as consumed, so the outer loop resumes after it.
        ++i;
      }
    }
    // Done after joining, because a multi-byte character may be split between two cards and each
    // half alone would be replaced.
    if (auto* s = std::get_if<std::string>(&value)) *s = valid_utf8(std::move(*s));
    cards.push_back({valid_utf8(keyword), std::move(value)});
  }
  return Header(std::move(cards), std::move(history));
}

// The mandatory keywords that give a unit its shape, in the order and ranges the standard sets.
// Whoever takes a unit further (the header choice here, a pixel reader later) relies on them.
// Returns the extension type ("" for the first unit).
std::string check_structure(const std::vector<WalkedCard>& cards, bool primary, const std::string& name) {
  // Index of the next card to check. Each successful next_integer call moves it on by one, so the
  // order of the calls below is the order the cards must have.
  size_t at = 0;
  const auto next_integer = [&](const std::string& keyword, int64_t low, int64_t high) -> int64_t {
    int64_t value = 0;
    if (at >= cards.size() || cards[at].fields.keyword != keyword ||
        !fits_header::parse_fits_integer(cards[at].fields.value, value) || value < low || value > high) {
      throw_damaged(cat("bad or missing ", keyword), name);
    }
    ++at;
    return value;
  };
  std::string extension;
  if (!primary) {
    // The value must be a quoted text. An empty card list gives an empty view here and fails the
    // same test.
    const std::string_view raw = cards.empty() ? std::string_view() : cards[0].fields.value;
    if (raw.empty() || raw[0] != '\'') throw_damaged("bad XTENSION", name);
    extension = fits_header::quoted_text(raw);
  }
  at = 1;  // SIMPLE or XTENSION, checked where the blocks were read
  const bool table = extension == "BINTABLE" || extension == "TABLE" || extension == "A3DTABLE";
  const int64_t bitpix = table ? next_integer("BITPIX", 8, 8) : next_integer("BITPIX", -64, 64);
  // The range above also admits numbers such as 12 or 0, so the six permitted sizes are compared
  // one by one.
  if (bitpix != 8 && bitpix != 16 && bitpix != 32 && bitpix != 64 && bitpix != -32 && bitpix != -64) {
    throw_damaged("bad or missing BITPIX", name);
  }
  const int64_t naxis = table ? next_integer("NAXIS", 2, 2) : next_integer("NAXIS", 0, 999);
  // The data size must be representable, so that a reader of the data can add and multiply it.
  constexpr int64_t LIMIT = int64_t{1} << 60;
  // Without axes there is no data, so the product starts at 0 and not at 1.
  int64_t elements = naxis > 0 ? 1 : 0;
  for (int64_t n = 1; n <= naxis; ++n) {
    const int64_t length = next_integer(cat("NAXIS", n), 0, LIMIT);
    // The division tests for overflow before multiplying: 2^40 elements times a length of 2^30
    // fails, as 2^60 / 2^30 is below 2^40. The result then sticks at LIMIT + 1, unless a
    // zero-length axis makes the whole product 0.
    elements = length == 0 || elements <= LIMIT / length ? elements * length : LIMIT + 1;
  }
  if (!primary) {
    const int64_t pcount = next_integer("PCOUNT", 0, extension == "TABLE" ? 0 : LIMIT);
    next_integer("GCOUNT", 1, 1);
    // Both terms are near 2^60 at most, so the sum itself still fits in 64 bits.
    if (elements + pcount > LIMIT) elements = LIMIT + 1;
    if (table) next_integer("TFIELDS", 0, 999);
  }
  // A value takes up to 8 bytes, so an eighth of LIMIT keeps the byte count of the axes within
  // 2^60.
  if (elements > LIMIT / 8) throw_damaged("data size out of range", name);
  return extension;
}

// ---------------------------------------------------------------------------------------------
// Tile-compressed images: a binary table whose ZIMAGE says so holds an image whose header is
// rebuilt from the Z keywords, without touching the compressed data.

bool numbered(std::string_view keyword, std::string_view prefix) {
  // Accepts one to three digits after the prefix: NAXIS2 and NAXIS999 match NAXIS, while NAXIS and
  // NAXIS1000 do not.
  if (!starts_with(keyword, prefix) || keyword.size() == prefix.size() || keyword.size() > prefix.size() + 3) {
    return false;
  }
  return std::all_of(keyword.begin() + static_cast<std::ptrdiff_t>(prefix.size()), keyword.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Keywords of the table and of its compression, which the image header does not show.
bool table_or_compression_keyword(std::string_view k) {
  static constexpr std::string_view PLAIN[] = {
      "XTENSION", "BITPIX",   "NAXIS",    "PCOUNT",   "GCOUNT",  "TFIELDS", "THEAP",    "CHECKSUM",
      "DATASUM",  "ZIMAGE",   "ZCMPTYPE", "ZBITPIX",  "ZNAXIS",  "ZQUANTIZ", "ZDITHER0", "ZSIMPLE",
      "ZTENSION", "ZEXTEND",  "ZBLOCKED", "ZPCOUNT",  "ZGCOUNT", "ZMASKCMP"};
  // Keyword families that carry a column, axis or parameter number. The bare names NAXIS and
  // ZNAXIS are listed above as well, since numbered() demands at least one digit.
  static constexpr std::string_view NUMBERED[] = {"NAXIS", "TTYPE", "TFORM", "TUNIT", "TNULL", "TSCAL", "TZERO",
                                                  "TDISP", "TDIM",  "ZNAXIS", "ZTILE", "ZNAME", "ZVAL"};
  if (std::find(std::begin(PLAIN), std::end(PLAIN), k) != std::end(PLAIN)) return true;
  return std::any_of(std::begin(NUMBERED), std::end(NUMBERED), [&](std::string_view p) { return numbered(k, p); });
}

// Writes the structural keywords first, in the order of a plain image header, and then the
// remaining table cards in their own order. The compressed data is not needed, as the Z keywords
// hold the image's values.
Header image_header_of_compressed(const Header& table) {
  std::vector<Card> cards;
  const auto copy = [&](std::string_view from, std::string to) {
    // A keyword absent from the table is left out of the image header without an error.
    if (const Value* v = table.find(from)) cards.push_back({std::move(to), *v});
  };
  // Decides the first card: an image that was a first unit gets SIMPLE, one that was an extension
  // gets XTENSION, and without either hint it is shown as an IMAGE extension.
  if (table.contains("ZSIMPLE")) {
    copy("ZSIMPLE", "SIMPLE");
  } else if (table.contains("ZTENSION")) {
    copy("ZTENSION", "XTENSION");
  } else {
    cards.push_back({"XTENSION", std::string("IMAGE")});
  }
  copy("ZBITPIX", "BITPIX");
  copy("ZNAXIS", "NAXIS");
  for (const Card& card : table.cards()) {
    // Dropping the leading Z turns ZNAXIS2 into NAXIS2.
    if (numbered(card.keyword, "ZNAXIS")) cards.push_back({card.keyword.substr(1), card.value});
  }
  copy("ZPCOUNT", "PCOUNT");
  copy("ZGCOUNT", "GCOUNT");
  copy("ZEXTEND", "EXTEND");
  copy("ZBLOCKED", "BLOCKED");
  for (const Card& card : table.cards()) {
    // ZHECKSUM and ZDATASUM hold the sums of the image. The table's own CHECKSUM and DATASUM
    // describe the compressed table, so they are filtered out below.
    if (card.keyword == "ZHECKSUM") {
      cards.push_back({"CHECKSUM", card.value});
    } else if (card.keyword == "ZDATASUM") {
      cards.push_back({"DATASUM", card.value});
    } else if (!table_or_compression_keyword(card.keyword)) {
      cards.push_back(card);
    }
  }
  return Header(std::move(cards), table.history());
}

// ZIMAGE has to be a logical true; a text or a number in its place leaves the table an ordinary
// table.
bool tile_compressed(const std::string& extension, const Header& table) {
  if (extension != "BINTABLE") return false;
  const Value* zimage = table.find("ZIMAGE");
  return zimage && std::holds_alternative<bool>(*zimage) && std::get<bool>(*zimage);
}

// Picks the one header that describes the picture: the first unit if it has axes, otherwise the
// extension right after it, rebuilt as an image header if that extension is a compressed image.
// Later extensions are not looked at.
Header read_header(Source& source) {
  const std::string first_blocks = read_header_blocks(source, 0, true);
  const std::vector<WalkedCard> first_cards = walk_cards(first_blocks, source.name());
  check_structure(first_cards, true, source.name());
  Header first = header_of(first_cards);
  const Value* naxis = first.find("NAXIS");
  const auto axes = naxis ? fits_header::to_whole(*naxis) : std::nullopt;
  if (axes && *axes != 0) return first;
  // A first unit without data is followed directly by the next header, if there is one.
  char probe[9];
  // With no data in the first unit, the length of its header blocks is the offset of the next
  // header.
  const uint64_t next = first_blocks.size();
  // A short read or other bytes mean that no extension follows; the first header is then the
  // answer and not an error.
  if (source.read_at(next, probe, sizeof probe) < sizeof probe || std::memcmp(probe, "XTENSION=", 9) != 0) {
    return first;
  }
  const std::string second_blocks = read_header_blocks(source, next, false);
  const std::vector<WalkedCard> second_cards = walk_cards(second_blocks, source.name());
  const std::string extension = check_structure(second_cards, false, source.name());
  Header second = header_of(second_cards);
  if (tile_compressed(extension, second)) return image_header_of_compressed(second);
  return second;
}

// ---------------------------------------------------------------------------------------------
// Normalisation.

std::optional<std::string> text_field(const Header& h, std::initializer_list<std::string_view> keys) {
  // The first present keyword decides, whereas real_field and whole_field go on to the next
  // keyword when a value does not convert.
  const Value* v = first_present(h, keys);
  if (!v) return std::nullopt;
  return fits_header::to_text(*v);
}

// First present value that converts; a present value that does not is passed over.
std::optional<double> real_field(const Header& h, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    const Value* v = h.find(key);
    if (!fits_header::is_present(v)) continue;
    if (auto r = fits_header::to_real(*v)) return r;
  }
  return std::nullopt;
}

// Passes over unconvertible values in the same way as real_field.
std::optional<int64_t> whole_field(const Header& h, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    const Value* v = h.find(key);
    if (!fits_header::is_present(v)) continue;
    if (auto r = fits_header::to_whole(*v)) return r;
  }
  return std::nullopt;
}

std::optional<double> angle_field(const Header& h, const std::array<std::string_view, 3>& keys, Axis axis) {
  // If the first present keyword holds no valid angle the result is empty; the later keywords are
  // not tried.
  const Value* v = first_present(h, {keys[0], keys[1], keys[2]});
  if (!v) return std::nullopt;
  return parse_angle(*v, axis);
}

std::optional<double> number_field(const Header& h, std::string_view key) {
  const Value* v = h.find(key);
  return v ? fits_header::to_number(*v) : std::nullopt;
}

bool is_hemisphere(char c) {
  switch (c) {
    case 'N': case 'S': case 'E': case 'W': case 'n': case 's': case 'e': case 'w':
      return true;
    default:
      return false;
  }
}

// Plain comparisons give the same answer in every locale and accept negative char values, for
// which the ctype functions are undefined.
bool is_blank(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Replaces the degree, minute and second marks by blanks.
std::string blank_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Turns "41d16m09s" into "41 16 09 ". The degree sign takes two bytes and the prime marks three
  // in UTF-8, so the index also jumps over the rest of each, leaving no stray bytes for the number
  // parser.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'd' || c == 'D' || c == 'm' || c == 'M' || c == 's' || c == 'S' || c == '\'' || c == '"') {
      out += ' ';
    } else if (text.compare(i, 2, "\xC2\xB0") == 0) {  // degree sign
      out += ' ';
      ++i;
    } else if (text.compare(i, 3, "\xE2\x80\xB2") == 0 || text.compare(i, 3, "\xE2\x80\xB3") == 0) {  // ′ ″
      out += ' ';
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// A number of the sexagesimal form: digits with an optional decimal part.
bool sexagesimal_number(std::string_view s, size_t& pos, double& out) {
  const size_t start = pos;
  while (pos < s.size() && is_digit(s[pos])) ++pos;
  // At least one digit must stand before the decimal point, so ".5" is refused while "5." is read
  // as 5.
  if (pos == start) return false;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    while (pos < s.size() && is_digit(s[pos])) ++pos;
  }
  std::string text(s.substr(start, pos - start));
  if (text.back() == '.') text.pop_back();
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc();
}

// Skips a run of blanks and colons. A false result means that two numbers are not set apart, which
// makes the text no sexagesimal value.
bool separators(std::string_view s, size_t& pos) {
  const size_t start = pos;
  while (pos < s.size() && (is_blank(s[pos]) || s[pos] == ':')) ++pos;
  return pos > start;
}

// The caller treats the failures differently: NotSexagesimal lets it try the text as a plain
// decimal, while OutOfRange rejects the angle for good.
enum class Sexagesimal { NotSexagesimal, OutOfRange, Value };

// Reads an optional sign, degrees or hours, minutes and optional seconds, and demands that nothing
// but blanks follows. The output is written only when the result is Value.
Sexagesimal parse_sexagesimal(std::string_view s, double& out) {
  size_t pos = 0;
  // The sign is kept apart from the number because -0 equals 0: "-00 30 00" has to give -0.5,
  // which a sign taken from the degrees would lose.
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  while (pos < s.size() && is_blank(s[pos])) ++pos;
  double deg = 0, min = 0, sec = 0;
  if (!sexagesimal_number(s, pos, deg) || !separators(s, pos) || !sexagesimal_number(s, pos, min)) {
    return Sexagesimal::NotSexagesimal;
  }
  // Seconds are optional. If no digit follows the separators the position goes back to the end of
  // the minutes, so trailing blanks are accepted but a trailing colon as in "12:30:" is refused by
  // the end check.
  size_t after_minutes = pos;
  if (separators(s, pos) && pos < s.size() && is_digit(s[pos])) {
    if (!sexagesimal_number(s, pos, sec)) return Sexagesimal::NotSexagesimal;
  } else {
    pos = after_minutes;
  }
  while (pos < s.size() && is_blank(s[pos])) ++pos;
  if (pos != s.size()) return Sexagesimal::NotSexagesimal;
  if (min >= 60 || sec >= 60) return Sexagesimal::OutOfRange;
  // For "41 16 09" this is 41 + 0.266667 + 0.0025 = 41.269167.
  const double value = deg + min / 60 + sec / 3600;
  out = negative ? -value : value;
  return Sexagesimal::Value;
}

// Whole values are written as whole numbers ("NCOMBINE=20"), others in their shortest form.
std::string count_text(double value) {
  // Zero is handled by itself so that a negative zero is written as "0".
  if (value == std::trunc(value)) return value == 0 ? "0" : format_fixed(value, 0);
  return float_text(value);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Looks for a T or a blank followed by two digits, a colon and two digits. "2024-01-05T21:30" has
// a time of day and "2024-01-05" has none.
bool has_time_of_day(std::string_view s) {
  for (size_t i = 0; i + 6 <= s.size(); ++i) {
    if ((s[i] == 'T' || s[i] == ' ') && is_digit(s[i + 1]) && is_digit(s[i + 2]) && s[i + 3] == ':' &&
        is_digit(s[i + 4]) && is_digit(s[i + 5])) {
      return true;
    }
  }
  return false;
}

// Rounds towards minus infinity where plain division rounds towards zero. Times before 1970 need
// this: -1 second falls on day -1 with 86399 seconds left over, not on day 0 with -1.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A TT or TAI calendar time (epoch microseconds read as that scale) as a UTC instant, through
// ERFA's built-in leap-second table. A "dubious year" (beyond the table) is still converted.
std::optional<int64_t> utc_from_atomic(int64_t scale_us, bool tt) {
  // Splits the instant into days, seconds of the day and microseconds, none of the latter two
  // negative, since ERFA takes calendar fields. As an example, TT 2020-01-01 00:01:09.184 is
  // 32.184 s ahead of TAI, which is 37 s ahead of UTC, giving 00:00:00 UTC.
  const int64_t secs = floor_div(scale_us, 1000000);
  const int64_t micros = scale_us - secs * 1000000;
  const int64_t days = floor_div(secs, 86400);
  const int64_t sod = secs - days * 86400;
  int y = 0;
  unsigned mo = 0, d = 0;
  civil_from_days(days, y, mo, d);
  double a1 = 0, a2 = 0;
  // ERFA returns negative numbers for errors and positive ones for warnings such as a dubious
  // year, so only negative results are refused.
  if (eraDtf2d(tt ? "TT" : "TAI", y, static_cast<int>(mo), static_cast<int>(d), static_cast<int>(sod / 3600),
               static_cast<int>((sod / 60) % 60), static_cast<double>(sod % 60) + static_cast<double>(micros) / 1e6, &a1,
               &a2) < 0) {
    return std::nullopt;
  }
  double tai1 = a1, tai2 = a2;
  // A TAI time skips this step and keeps the two-part date from above.
  if (tt && eraTttai(a1, a2, &tai1, &tai2) != 0) return std::nullopt;
  double u1 = 0, u2 = 0;
  if (eraTaiutc(tai1, tai2, &u1, &u2) < 0) return std::nullopt;
  int iy = 0, im = 0, id = 0, hmsf[4] = {};
  // Six decimals make hmsf[3] a count of microseconds, which the last line adds as it is.
  if (eraD2dtf("UTC", 6, u1, u2, &iy, &im, &id, hmsf) < 0) return std::nullopt;
  // An instant inside a leap second has no time of day of its own.
  if (hmsf[2] >= 60) return std::nullopt;
  const int64_t out_days = days_from_civil(iy, static_cast<unsigned>(im), static_cast<unsigned>(id));
  return ((out_days * 86400 + hmsf[0] * 3600 + hmsf[1] * 60 + hmsf[2]) * 1000000) + hmsf[3];
}

}  // namespace

Header read_frame_header(const fs::path& path) {
  FileSource source(path);
  return read_header(source);
}

Header read_header_bytes(std::string_view file_bytes) {
  MemorySource source(file_bytes);
  return read_header(source);
}

// Stores just the last component of the path as the file name.
FrameMetadata read_frame_metadata(const fs::path& path) {
  return frame_metadata(read_frame_header(path), path.filename().string());
}

std::optional<double> parse_angle(const Value& value, Axis axis) {
  // A value without content gives no angle, so it is answered before the conversion to text.
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  return parse_angle_text(fits_header::to_text(value), axis);
}

// Takes the hemisphere letter off first, then turns unit marks into blanks, and tries the
// sexagesimal form before a plain decimal. Sign, hemisphere and axis range are checked at the end,
// so both forms follow the same rules.
std::optional<double> parse_angle_text(std::string_view input, Axis axis) {
  const std::string text = strip(input);
  char hemisphere = 0;
  std::string number = text;
  // A leading letter is taken before a trailing one is considered. The length test leaves a single
  // letter alone, as there would be no number beside it.
  if (text.size() >= 2 && is_hemisphere(text[0])) {
    hemisphere = text[0];
    number = strip(std::string_view(text).substr(1));
  } else if (text.size() >= 2 && is_hemisphere(text.back())) {
    const std::string rest = strip(std::string_view(text).substr(0, text.size() - 1));
    // "41d16m09s": a final s right after the seconds of a text with minute marks is the seconds
    // mark, not the southern hemisphere.
    const bool seconds_mark = (text.back() == 's' || text.back() == 'S') &&
                              (is_digit(text[text.size() - 2]) || text[text.size() - 2] == '.') &&
                              (rest.find_first_of("mM'") != std::string::npos || contains(rest, "\xE2\x80\xB2"));
    if (!seconds_mark && !rest.empty()) {
      hemisphere = text.back();
      number = rest;
    }
  }
  // Upper-cases the letter, so that the comparisons below need one case only.
  hemisphere = static_cast<char>(hemisphere >= 'a' ? hemisphere - 'a' + 'A' : hemisphere);
  // A letter of the wrong axis refuses the angle instead of being ignored: "41 E" is no latitude.
  // A missing letter is fine for either axis.
  if (axis == Axis::Latitude && hemisphere != 0 && hemisphere != 'N' && hemisphere != 'S') return std::nullopt;
  if (axis == Axis::Longitude && hemisphere != 0 && hemisphere != 'E' && hemisphere != 'W') return std::nullopt;
  // Has to follow the hemisphere detection, since blank_marks also erases S and would lose a
  // southern latitude.
  number = strip(blank_marks(number));
  double value = 0;
  switch (parse_sexagesimal(number, value)) {
    case Sexagesimal::OutOfRange:
      return std::nullopt;
    case Sexagesimal::Value:
      break;
    case Sexagesimal::NotSexagesimal: {
      const auto decimal = parse_double(number);
      if (!decimal) return std::nullopt;
      value = *decimal;
      break;
    }
  }
  if (!std::isfinite(value)) return std::nullopt;
  if (hemisphere != 0) {
    const bool positive_side = hemisphere == 'N' || hemisphere == 'E';
    // A sign that contradicts the letter makes the text ambiguous, so "-41 N" and "+41 S" are
    // refused. "-41 S" and "41 S" both give -41.
    if (!number.empty() && ((positive_side && number[0] == '-') || (!positive_side && number[0] == '+'))) {
      return std::nullopt;
    }
    value = positive_side ? std::fabs(value) : -std::fabs(value);
  }
  // The limits themselves are valid: exactly 90 or 180 degrees passes, on either side of zero.
  if (axis == Axis::Latitude && std::fabs(value) > 90) return std::nullopt;
  if (axis == Axis::Longitude && std::fabs(value) > 180) return std::nullopt;
  return value;
}

std::optional<double> parse_right_ascension(const Header& header) {
  // RA is taken as degrees. If it gives no number OBJCTRA is tried, and last the reference
  // coordinate of axis 1.
  if (const auto ra = number_field(header, "RA")) return plate_solution::wrap_360(*ra);
  if (const Value* objctra = header.find("OBJCTRA")) {
    if (const auto hours = parse_angle(*objctra)) {
      // OBJCTRA counts in hours, and an hour is 15 degrees: "05 34 30" is 5.575 hours or 83.625
      // degrees.
      const double degrees = *hours * 15;
      // No axis range was applied to the hours, so the product may overflow to infinity, which
      // wrap_360 must not get.
      if (std::isfinite(degrees)) return plate_solution::wrap_360(degrees);
    }
  }
  return plate_solution::reference_coordinate(header, 1);
}

std::optional<double> parse_declination(const Header& header) {
  // A declination cannot be wrapped like a right ascension, so each candidate out of range is
  // passed over for the next source. NaN fails both comparisons and is passed over too.
  const auto in_range = [](std::optional<double> v) { return v && *v >= -90 && *v <= 90; };
  if (const auto dec = number_field(header, "DEC"); in_range(dec)) return dec;
  if (const Value* objctdec = header.find("OBJCTDEC")) {
    if (const auto dec = parse_angle(*objctdec); in_range(dec)) return dec;
  }
  if (const auto dec = plate_solution::reference_coordinate(header, 2); in_range(dec)) return dec;
  return std::nullopt;
}

Position frame_position(const Header& header) {
  // A solved centre supplies both coordinates together. Without it each is looked up by itself, so
  // one may be present while the other is empty.
  if (const auto centre = plate_solution::solved_centre(header)) return {centre->first, centre->second};
  return {parse_right_ascension(header), parse_declination(header)};
}

std::optional<double> pixel_scale_arcsec(std::optional<double> focal_length_mm, std::optional<double> pixel_size_um) {
  if (!focal_length_mm || !pixel_size_um || *focal_length_mm == 0 || *pixel_size_um == 0) return std::nullopt;
  // A radian has about 206265 arcseconds, and micrometres over millimetres bring a factor of
  // 1/1000. A pixel of 3.76 um at 530 mm gives about 1.463 arcseconds. The zero test above keeps
  // the division defined.
  return 206.265 * *pixel_size_um / *focal_length_mm;
}

std::optional<std::string> frame_type_of(const Header& header) {
  const Value* v = first_present(header, {"IMAGETYP", "FRAME", "IMGTYPE"});
  if (!v) return std::nullopt;
  const std::string t = ascii_lower(strip(fits_header::to_text(*v)));
  // The order of the tests matters because the words overlap: "Master Dark" must be a master, and
  // "Dark Flat" must be found before flat or dark match alone.
  if (contains(t, "master")) return "master";
  if (contains(t, "dark") && contains(t, "flat")) return "dark_flat";
  if (contains(t, "flat")) return "flat";
  if (contains(t, "bias") || contains(t, "zero")) return "bias";
  if (contains(t, "dark")) return "dark";
  if (contains(t, "light") || contains(t, "object") || contains(t, "science")) return "light";
  return std::nullopt;
}

std::optional<std::string> capture_time(const Header& header) {
  const Value* value = first_present(header, {"DATE-OBS"});
  // DATE-LOC is used only when DATE-OBS is not present. A DATE-OBS that cannot be used gives no
  // time and does not fall back to the local one.
  const bool local = value == nullptr;
  if (local) value = first_present(header, {"DATE-LOC"});
  if (value == nullptr) return std::nullopt;
  const std::string text = strip(fits_header::to_text(*value));
  if (!has_time_of_day(text)) return std::nullopt;
  const auto parsed = parse_iso(text);
  if (!parsed || parsed->date_only) return std::nullopt;
  if (local) {
    // A local time without an offset from UTC names no definite instant, so it is left out.
    if (!parsed->offset_seconds) return std::nullopt;
    return iso_at_offset(parsed->epoch_us, *parsed->offset_seconds);
  }
  // TIMESYS is applied to DATE-OBS alone, and without it the time counts as UTC.
  const Value* timesys = first_present(header, {"TIMESYS"});
  const std::string scale = timesys ? ascii_lower(strip(fits_header::to_text(*timesys))) : "utc";
  if (scale == "utc") {
    if (parsed->offset_seconds) return iso_at_offset(parsed->epoch_us, *parsed->offset_seconds);
    return iso_utc(parsed->epoch_us);
  }
  if (scale == "tt" || scale == "tai") {
    // An offset belongs to civil time and contradicts an atomic scale, so the combination gives no
    // result.
    if (parsed->offset_seconds) return std::nullopt;
    const auto utc = utc_from_atomic(parsed->epoch_us, scale == "tt");
    if (!utc) return std::nullopt;
    return iso_utc(*utc);
  }
  return std::nullopt;
}

// Checks run in order and the first match returns: a master type, a combine count above one, then
// Siril together with a processing word. Only a header without any of the capture keywords goes on
// to be classed as edited.
Origin processing_origin(const Header& header, const std::optional<std::string>& frame_type) {
  const Value* type_value = first_present(header, {"IMAGETYP", "FRAME", "IMGTYPE"});
  if (frame_type == "master" || (type_value && contains(casefold(fits_header::to_text(*type_value)), "master"))) {
    return {"integrated", {"IMAGETYP classified as master or stack"}};
  }
  for (std::string_view key : {"NCOMBINE", "NFRAMES", "NIMAGES", "NSTACKED", "STACKCNT"}) {
    const Value* v = header.find(key);
    const auto count = v ? fits_header::to_real(*v) : std::nullopt;
    // A count of 1 is a single frame and proves no stacking. A count of 20 in NCOMBINE gives the
    // evidence "NCOMBINE=20".
    if (count && *count > 1) return {"integrated", {cat(key, "=", count_text(*count))}};
  }
  std::vector<std::string> creators;
  for (std::string_view key : {"SWCREATE", "CREATOR", "PROGRAM"}) {
    const Value* v = header.find(key);
    creators.push_back(fits_header::is_present(v) ? fits_header::to_text(*v) : std::string());
  }
  const std::string creator = join(creators, " ");
  const std::string creator_folded = casefold(creator);
  if (contains(creator_folded, "siril")) {
    // The name Siril alone is not enough; a processing word must occur in the creator texts or in
    // the history. Both sides are compared in lower case.
    const std::string searched = to_lower(creator + " " + join(header.history(), " "));
    for (std::string_view hint : {"stack", "integrat", "register", "align", "background extraction", "gradient"}) {
      if (contains(searched, hint)) return {"siril", {cat("Siril with processing hint '", hint, "'")}};
    }
  }
  // One present capture keyword is enough for the default Origin, without any evidence collected.
  if (first_present(header, {"DATE-OBS", "DATE-LOC", "EXPTIME", "EXPOSURE", "IMAGETYP", "FRAME", "IMGTYPE"})) {
    return {};
  }
  std::vector<std::string> evidence;
  for (std::string_view tool : {"siril", "pixinsight", "photoshop", "gimp", "affinity"}) {
    if (contains(creator_folded, tool)) {
      if (const Value* writer = first_present(header, {"SWCREATE", "CREATOR", "PROGRAM"})) {
        evidence.push_back("written by " + strip(fits_header::to_text(*writer)));
      }
      // Stops at the first tool found, so that the writer is listed once even if several names
      // match.
      break;
    }
  }
  // A convertible count above 1 has already returned as integrated, so the keyword serves here as
  // one more piece of evidence.
  if (const Value* stackcnt = header.find("STACKCNT")) {
    if (const auto n = fits_header::to_number(*stackcnt)) evidence.push_back("STACKCNT=" + count_text(*n));
  }
  if (first_present(header, {"MIPS-FLO", "MIPS-HI"})) evidence.push_back("stretch cutoffs (MIPS-FLO/MIPS-HI)");
  if (const Value* row_order = header.find("ROWORDER");
      row_order && std::holds_alternative<std::string>(*row_order) &&
      casefold(strip(std::get<std::string>(*row_order))) == "top-down") {
    evidence.push_back("ROWORDER=TOP-DOWN");
  }
  // Keeps the evidence of an edited file from being empty when no positive sign was found.
  if (evidence.empty()) evidence.push_back("no capture keywords (DATE-OBS, EXPTIME, IMAGETYP)");
  return {"edited", std::move(evidence)};
}

// Fills one record from a header, trying the keyword variants of different capture programs in the
// order listed. A field without a usable value stays empty and does not stop the others.
FrameMetadata frame_metadata(const Header& h, std::string file_name) {
  FrameMetadata m;
  m.file_name = std::move(file_name);
  m.captured_at = capture_time(h);
  m.frame_type = frame_type_of(h);
  m.exposure_seconds = real_field(h, {"EXPTIME", "EXPOSURE"});
  m.filter = text_field(h, {"FILTER"});
  m.gain = real_field(h, {"GAIN"});
  m.offset = real_field(h, {"OFFSET", "BLKLEVEL"});
  m.ccd_temp_c = real_field(h, {"CCD-TEMP", "CCDTEMP"});
  m.set_temp_c = real_field(h, {"SET-TEMP", "SETTEMP"});
  m.binning_x = whole_field(h, {"XBINNING", "BINX"});
  m.binning_y = whole_field(h, {"YBINNING", "BINY"});
  m.instrument = text_field(h, {"INSTRUME", "CAMERA"});
  m.telescope = text_field(h, {"TELESCOP", "SCOPE"});
  m.focal_length_mm = real_field(h, {"FOCALLEN"});
  m.pixel_size_um = real_field(h, {"XPIXSZ", "PIXSIZE1", "PIXSIZE"});
  m.image_width = whole_field(h, {"NAXIS1"});
  m.image_height = whole_field(h, {"NAXIS2"});
  m.object = text_field(h, {"OBJECT"});
  // These two keep the coordinates as the header writes them, while the degrees below come from
  // frame_position and may rest on other keywords.
  m.frame_ra = text_field(h, {"OBJCTRA", "RA"});
  m.frame_dec = text_field(h, {"OBJCTDEC", "DEC"});
  const Position position = frame_position(h);
  m.frame_ra_deg = position.ra_deg;
  m.frame_dec_deg = position.dec_deg;
  m.airmass = real_field(h, {"AIRMASS"});
  m.object_alt = real_field(h, {"OBJCTALT", "CENTALT"});
  m.software = text_field(h, {"SWCREATE", "CREATOR", "PROGRAM"});
  m.read_mode = text_field(h, {"READOUTM", "READMODE"});
  m.bayer_pattern = text_field(h, {"BAYERPAT"});
  m.site_lat = angle_field(h, SITE_LATITUDE_KEYS, Axis::Latitude);
  m.site_lon = angle_field(h, SITE_LONGITUDE_KEYS, Axis::Longitude);
  m.site_elev_m = real_field(h, {SITE_ELEVATION_KEYS[0], SITE_ELEVATION_KEYS[1], SITE_ELEVATION_KEYS[2]});
  // Needs m.frame_type, so it has to come after the frame type has been determined.
  Origin origin = processing_origin(h, m.frame_type);
  m.processing_origin = std::move(origin.origin);
  m.processing_evidence = std::move(origin.evidence);
  m.raw_header = h.raw_header();
  return m;
}

// ---------------------------------------------------------------------------------------------
// The unit walk of a whole file.

namespace {

// A text without its closing quote or a pair without its closing parenthesis: cfitsio would read
// on past the card (or past its own buffers).
bool unterminated_text(std::string_view card, const fits_header::CardFields& fields) {
  // A card with a value was split successfully, and commentary cards may hold any text, so only a
  // keyword with an empty value can hide an unclosed one.
  if (!fields.value.empty() || fields.keyword.empty() || fields.keyword == "COMMENT" || fields.keyword == "HISTORY") {
    return false;
  }
  size_t from = std::string_view::npos;
  if (card.substr(0, 8) == "HIERARCH") {
    const size_t eq = card.find('=', 8);
    // A HIERARCH card has no fixed value column; its value starts after the first equals sign.
    if (eq != std::string_view::npos) from = eq + 1;
  } else if (card.substr(8, 2) == "= " || fields.keyword == "CONTINUE") {
    // Columns 9 and 10 hold the value indicator, or blanks in a CONTINUE card, so the value field
    // begins at index 10.
    from = 10;
  }
  if (from == std::string_view::npos) return false;
  const std::string_view rest = card.substr(from);
  const size_t first = rest.find_first_not_of(' ');
  return first != std::string_view::npos && (rest[first] == '\'' || rest[first] == '(');
}

// A value of one of the standard's types: a text (delimited when the card was split), a logical,
// an integer, a real or a pair of two numbers. cfitsio converts whatever a keyword it needs
// holds, and a malformed value can make it write past its own buffers.
bool well_formed_value(std::string_view value) {
  const std::string text = strip(value);
  // An empty value is allowed, and a quoted text had its closing quote checked when the card was
  // split.
  if (text.empty() || text[0] == '\'' || text == "T" || text == "F") return true;
  int64_t whole = 0;
  double real = 0;
  if (fits_header::parse_fits_integer(text, whole) || fits_header::parse_fits_real(text, real)) return true;
  if (text.front() != '(' || text.back() != ')') return false;
  const std::string_view inner = std::string_view(text).substr(1, text.size() - 2);
  const size_t comma = inner.find(',');
  // A pair needs exactly one comma: "(1.5, 2)" passes, "(1.5)" and "(1, 2, 3)" do not.
  if (comma == std::string_view::npos || inner.find(',', comma + 1) != std::string_view::npos) return false;
  return fits_header::parse_fits_real(strip(inner.substr(0, comma)), real) &&
         fits_header::parse_fits_real(strip(inner.substr(comma + 1)), real);
}

std::optional<int64_t> integer_card(const Header& header, std::string_view keyword) {
  const Value* value = header.find(keyword);
  // Accepts a value stored as an integer and converts nothing; a real such as 16.0 counts as
  // missing.
  if (!value || !std::holds_alternative<int64_t>(*value)) return std::nullopt;
  return std::get<int64_t>(*value);
}

constexpr int64_t UNIT_LIMIT = int64_t{1} << 60;

// (a + b) * c, or none beyond UNIT_LIMIT; all three are at most UNIT_LIMIT.
std::optional<int64_t> sized(int64_t a, int64_t b, int64_t c) {
  // Two terms of at most 2^60 add up to at most 2^61, which fits in 64 bits. The product is tested
  // by division before it is formed.
  const int64_t sum = a + b;
  if (sum > UNIT_LIMIT || (c != 0 && sum > UNIT_LIMIT / c)) return std::nullopt;
  return sum * c;
}

// Checks one header more strictly than read_header does and derives the size of its data from the
// mandatory keywords. Problems throw, so a returned Unit has passed all the checks.
Unit walk_unit(Source& source, uint64_t offset, bool primary) {
  const std::string& name = source.name();
  const std::string blocks = read_header_blocks(source, offset, primary);
  // Covers the whole blocks, including comments and the fill after END.
  for (const char c : blocks) {
    if (c < 0x20 || c > 0x7E) throw_damaged("characters other than printable ASCII", name);
  }
  const std::vector<WalkedCard> cards = walk_cards(blocks, name);
  // walk_cards keeps every card before END, so their number times 80 is the position of the END
  // card itself.
  const size_t end_at = cards.size() * CARD;
  if (blocks.find_first_not_of(' ', end_at + CARD) != std::string::npos) throw_damaged("bytes after END", name);
  for (size_t i = 0; i < cards.size(); ++i) {
    if (unterminated_text(cards[i].bytes, cards[i].fields)) throw_damaged(cat("unterminated text in card ", i + 1), name);
    if (!well_formed_value(cards[i].fields.value)) throw_damaged(cat("malformed value in card ", i + 1), name);
  }
  if (primary && (cards.empty() || cards[0].fields.keyword != "SIMPLE" || strip(cards[0].fields.value) != "T")) {
    throw FitsFormatError(cat("not a standard FITS file: '", name, "'"));
  }
  if (!primary && (cards.empty() || cards[0].fields.keyword != "XTENSION")) throw_damaged("bad XTENSION", name);
  Unit unit;
  // Must run before the header lookups below, which dereference BITPIX, NAXIS and the axis lengths
  // without testing them.
  unit.extension = check_structure(cards, primary, name);
  if (!primary && unit.extension != "IMAGE" && unit.extension != "TABLE" && unit.extension != "BINTABLE" &&
      unit.extension != "A3DTABLE") {
    throw FitsFormatError(cat("unsupported FITS extension '", unit.extension, "': '", name, "'"));
  }
  const Header header = header_of(cards);
  unit.header_offset = offset;
  unit.data_offset = offset + blocks.size();
  unit.bitpix = static_cast<int>(*integer_card(header, "BITPIX"));
  const int64_t naxis = *integer_card(header, "NAXIS");
  int64_t product = naxis > 0 ? 1 : 0;
  for (int64_t n = 1; n <= naxis; ++n) {
    const int64_t length = *integer_card(header, cat("NAXIS", n));
    unit.axes.push_back(length);
    // Stops at UNIT_LIMIT + 1 on overflow, like the product in check_structure, and is refused
    // further down.
    product = length == 0 || product <= UNIT_LIMIT / length ? product * length : UNIT_LIMIT + 1;
  }
  int64_t pcount = 0;
  int64_t gcount = 1;
  const Value* groups = header.find("GROUPS");
  // In a first unit PCOUNT and GCOUNT count only for random groups, marked by NAXIS1 = 0 and a
  // true GROUPS. Otherwise they keep the neutral values 0 and 1.
  if (!primary || (naxis > 0 && unit.axes[0] == 0 && groups && std::holds_alternative<bool>(*groups) &&
                   std::get<bool>(*groups))) {
    // Random groups in the first unit: PCOUNT parameters and NAXIS2 … NAXISn values per group.
    const auto p = integer_card(header, "PCOUNT");
    const auto g = integer_card(header, "GCOUNT");
    if ((header.contains("PCOUNT") && (!p || *p < 0 || *p > UNIT_LIMIT)) ||
        (header.contains("GCOUNT") && (!g || *g < 0 || *g > UNIT_LIMIT))) {
      throw_damaged("bad PCOUNT or GCOUNT", name);
    }
    pcount = p.value_or(0);
    gcount = g.value_or(1);
    if (primary) {
      // NAXIS1 is 0 for random groups and would make the product 0, so it is formed again from the
      // second axis on.
      product = 1;
      for (size_t n = 1; n < unit.axes.size(); ++n) {
        product = unit.axes[n] == 0 || product <= UNIT_LIMIT / unit.axes[n] ? product * unit.axes[n] : UNIT_LIMIT + 1;
      }
    }
  }
  const auto elements = product > UNIT_LIMIT ? std::nullopt : sized(pcount, product, gcount);
  if (!elements || *elements > UNIT_LIMIT / 8) throw_damaged("data size out of range", name);
  // BITPIX is negative for floating point, hence the absolute value. A 100 by 100 image with
  // BITPIX -32 has (0 + 10000) * 1 elements of 4 bytes, or 40000 bytes.
  unit.data_bytes = static_cast<uint64_t>(*elements) * static_cast<uint64_t>(std::abs(unit.bitpix) / 8);
  unit.has_checksum = header.contains("CHECKSUM");
  unit.has_datasum = header.contains("DATASUM");
  unit.tile_compressed = tile_compressed(unit.extension, header);
  if (unit.tile_compressed) {
    // The image a compressed table stands for must be as well-formed as a plain one.
    const auto zbitpix = integer_card(header, "ZBITPIX");
    const auto znaxis = integer_card(header, "ZNAXIS");
    if (!zbitpix || (*zbitpix != 8 && *zbitpix != 16 && *zbitpix != 32 && *zbitpix != 64 && *zbitpix != -32 &&
                     *zbitpix != -64)) {
      throw_damaged("bad or missing ZBITPIX", name);
    }
    if (!znaxis || *znaxis < 0 || *znaxis > 999) throw_damaged("bad or missing ZNAXIS", name);
    // The axes of the stored image are multiplied with the same overflow guard, since the table's
    // own size says nothing about how large the unpacked image gets.
    int64_t pixels = 1;
    for (int64_t n = 1; n <= *znaxis; ++n) {
      const auto length = integer_card(header, cat("ZNAXIS", n));
      if (!length || *length < 0 || *length > UNIT_LIMIT) throw_damaged(cat("bad or missing ZNAXIS", n), name);
      pixels = *length == 0 || pixels <= UNIT_LIMIT / *length ? pixels * *length : UNIT_LIMIT + 1;
    }
    if (pixels > UNIT_LIMIT / 8) throw_damaged("image size out of range", name);
    const Value* type = header.find("ZCMPTYPE");
    if (!type || !std::holds_alternative<std::string>(*type)) throw_damaged("bad or missing ZCMPTYPE", name);
  }
  return unit;
}

// Steps from header to header without reading the data in between. An empty source gives an empty
// list, while a damaged unit throws and no partial list is returned.
std::vector<Unit> walk_all(Source& source) {
  std::vector<Unit> units;
  char first;
  if (source.read_at(0, &first, 1) == 0) return units;
  uint64_t offset = 0;
  for (;;) {
    // The list is still empty for the first unit alone, which makes units.empty() the flag for the
    // primary header.
    units.push_back(walk_unit(source, offset, units.empty()));
    const uint64_t next = units.back().data_offset + units.back().data_span();
    char probe[9];
    // Whatever follows the last unit without starting an extension ends the walk quietly, and so
    // does the end of the file.
    if (source.read_at(next, probe, sizeof probe) < sizeof probe || std::memcmp(probe, "XTENSION=", 9) != 0) break;
    offset = next;
  }
  return units;
}

}  // namespace

// The given name stands in for the path in error messages; an empty one leaves the path there.
std::vector<Unit> walk_units(const fs::path& path, const std::string& name) {
  FileSource source(path, name);
  return walk_all(source);
}

std::vector<Unit> walk_units_of_bytes(std::string_view file_bytes) {
  MemorySource source(file_bytes);
  return walk_all(source);
}

bool is_fits_name(std::string_view name) {
  const size_t dot = name.rfind('.');
  // A name that merely begins with its only dot, such as ".fits", has no stem and is not accepted.
  if (dot == std::string_view::npos || dot == 0) return false;
  // The suffix runs from the last dot, dot included, and case is ignored: "M31.FITS" is looked up
  // as ".fits".
  const std::string suffix = ascii_lower(name.substr(dot));
  return std::find(FITS_SUFFIXES.begin(), FITS_SUFFIXES.end(), suffix) != FITS_SUFFIXES.end();
}

}  // namespace corvane::fits_reader
