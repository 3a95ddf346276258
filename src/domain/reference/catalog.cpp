/*
 * Loads the gzip-compressed, tab-separated catalogue files into memory and answers two questions
 * from them: which objects lie near a position, and which match a piece of text. A file passes
 * through `read_gzip_text` and `parse_table` into `read_catalog`, which joins the rows of the
 * files into one `Catalog`. Its constructor prepares parallel arrays for the distance formula and
 * one long string of search keys. The process-wide copy is read on first use and dropped by
 * `set_data_folder`; it is handed out as a shared pointer to const data, so a caller still holding
 * the old one can finish with it.
 */
#include "domain/reference/catalog.hpp"

#include <zlib.h>

#include <QList>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

#include "platform/fs.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::catalog {

namespace {

constexpr double DEG = std::numbers::pi / 180.0;
// Distances are compared with this slack (a few micro-arcseconds), so an object lying exactly
// on the search radius is not lost to rounding in the haversine formula.
constexpr double RADIUS_SLACK_DEG = 1e-9;
// Nothing the program installs comes near this; a larger text is not a catalogue.
constexpr size_t MAX_TEXT_BYTES = size_t{256} << 20;

// Larger sizes sort first, so an object without a size falls behind those with a positive one.
constexpr double ABSENT_SIZE = 0.0;
// Smaller magnitudes sort first, so an object without one falls behind those below 99.
constexpr double ABSENT_MAG = 99.0;

// Decodes each sequence from its lead byte and then checks the resulting code point. For example,
// E2 82 AC starts as 0x02, becomes 0x82 and ends as 0x20AC, which is accepted. Lead bytes C0 and
// C1 are refused at once because they could only spell ASCII in two bytes.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The text ends inside a sequence; this must be tested before the continuation bytes are read.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms, values above 0x10FFFF and surrogates. E0 80 AF, for instance, has
    // well-formed bytes but decodes to 0x2F, which belongs in one byte.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

std::string where(std::string_view source, size_t line) { return cat(source, ", line ", line, ": "); }

// Infinity and NaN are refused as well as unreadable text: a NaN would break the ordering that the
// searches sort by.
double required_number(std::string_view text, std::string_view column, std::string_view source, size_t line) {
  const auto v = parse_double(text);
  if (!v || !std::isfinite(*v)) {
    throw ValueError(cat(where(source, line), column, " is not a number: '", text, "'"));
  }
  return *v;
}

// Only an empty cell means "not known"; a filled cell that cannot be read still throws.
std::optional<double> optional_number(std::string_view text, std::string_view column, std::string_view source,
                                      size_t line) {
  if (text.empty()) return std::nullopt;
  return required_number(text, column, source, line);
}

// The range is checked before the cast, so a value too big for int is reported rather than
// changed.
int required_integer(std::string_view text, std::string_view column, std::string_view source, size_t line) {
  const auto v = parse_int(text);
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
    throw ValueError(cat(where(source, line), column, " is not an integer: '", text, "'"));
  }
  return static_cast<int>(*v);
}

// "|"-separated parts with the empty ones dropped; the others are kept as they stand.
std::vector<std::string> bar_list(std::string_view text) {
  std::vector<std::string> out;
  for (auto& part : split(text, "|")) {
    if (!part.empty()) out.push_back(std::move(part));
  }
  return out;
}

// Column lookup by name; a missing column or a short row reads as empty text.
class Columns {
 public:
  // If a header repeats a name, the last column of that name is the one found.
  explicit Columns(const std::vector<std::string>& header) {
    for (size_t i = 0; i < header.size(); ++i) index_[header[i]] = i;
  }
  std::ptrdiff_t find(std::string_view name) const {
    const auto it = index_.find(std::string(name));
    return it == index_.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
  }

 private:
  std::unordered_map<std::string, size_t> index_;
};

// The result is a view into `row`, so it must not outlive the row. A column of -1, as
// `Columns::find` gives for an unknown name, yields empty text.
std::string_view field(const std::vector<std::string>& row, std::ptrdiff_t column) {
  if (column < 0 || static_cast<size_t>(column) >= row.size()) return {};
  return row[static_cast<size_t>(column)];
}

void append_compact_ascii(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    }
  }
}

}  // namespace

// Objects ------------------------------------------------------------------------------------

std::string CatalogObject::common() const { return names.empty() ? std::string() : names.front(); }

std::string CatalogObject::label() const { return names.empty() ? name : name + " (" + names.front() + ")"; }

// Builds the form in which names are compared: lower-case letters and digits only, so "NGC 7000"
// and "ngc-7000" both become "ngc7000". Stored keys and search text both go through here and must
// keep doing so, or they would no longer meet. Text with no letter or digit gives an empty key.
std::string compact(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    append_compact_ascii(out, text);
    return out;
  }
  const QString lowered = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower();
  QString kept;
  // Works on whole code points, so a character beyond 16 bits is judged as one and not as two
  // surrogate halves.
  for (const uint code : lowered.toUcs4()) {
    const auto cp = static_cast<char32_t>(code);
    if (QChar::isLetterOrNumber(cp)) kept.append(QString::fromUcs4(&cp, 1));
  }
  return kept.toStdString();
}

// Catalog ------------------------------------------------------------------------------------

Catalog::Catalog(std::vector<CatalogObject> objects) : objects_(std::move(objects)) {
  // Entry i of each per-object array belongs to `objects_[i]`, so every object must push exactly
  // one value to each, absent ones included.
  const size_t n = objects_.size();
  ra_rad_.reserve(n);
  dec_rad_.reserve(n);
  cos_dec_.reserve(n);
  dec_deg_.reserve(n);
  size_.reserve(n);
  mag_.reserve(n);
  rank_.reserve(n);
  key_start_.reserve(n * 3 + 1);
  key_owner_.reserve(n * 3);
  // Each key is followed by a line break, which `compact` removes from any text, so a match cannot
  // run from one key into the next. The keys "m31" and "ngc224" are stored as "m31\nngc224\n" with
  // starts 0 and 4.
  const auto add_key = [&](std::string_view text, size_t owner) {
    const std::string key = compact(text);
    if (key.empty()) return;
    key_start_.push_back(static_cast<uint32_t>(keys_.size()));
    key_owner_.push_back(static_cast<uint32_t>(owner));
    keys_ += key;
    keys_ += '\n';
  };
  for (size_t i = 0; i < n; ++i) {
    const CatalogObject& o = objects_[i];
    ra_rad_.push_back(o.ra_deg * DEG);
    dec_rad_.push_back(o.dec_deg * DEG);
    cos_dec_.push_back(std::cos(o.dec_deg * DEG));
    dec_deg_.push_back(o.dec_deg);
    size_.push_back(o.size_arcmin.value_or(ABSENT_SIZE));
    mag_.push_back(o.mag.value_or(ABSENT_MAG));
    rank_.push_back(o.rank);
    // All keys of one object are added before the next object's; `search` relies on this to merge
    // several hits on the same object.
    add_key(o.name, i);
    for (const auto& common : o.names) add_key(common, i);
    for (const auto& alias : o.aliases) add_key(alias, i);
  }
  // One extra start marks the end of the last key, so that `key_start_[key + 1]` can be read for
  // every key. In the example above it is 11.
  key_start_.push_back(static_cast<uint32_t>(keys_.size()));
}

std::vector<double> Catalog::separations_deg(double ra_deg, double dec_deg) const {
  const double ra0 = ra_deg * DEG;
  const double dec0 = dec_deg * DEG;
  const double cos0 = std::cos(dec0);
  std::vector<double> out(objects_.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const double sd = std::sin((dec_rad_[i] - dec0) / 2);
    const double sa = std::sin((ra_rad_[i] - ra0) / 2);
    // Rounding can push the value just past 1, where the arcsine would give NaN.
    const double a = std::clamp(sd * sd + cos0 * cos_dec_[i] * sa * sa, 0.0, 1.0);
    out[i] = 2 * std::asin(std::sqrt(a)) / DEG;
  }
  return out;
}

std::vector<Match> Catalog::cone_search(double ra_deg, double dec_deg, double radius_deg, int limit) const {
  // Written as a negated comparison so that a NaN radius is refused too.
  if (limit <= 0 || !(radius_deg >= 0)) return {};
  const double ra0 = ra_deg * DEG;
  const double dec0 = dec_deg * DEG;
  const double cos0 = std::cos(dec0);
  const double reach = radius_deg + RADIUS_SLACK_DEG;
  struct Hit {
    size_t index;
    double separation;
  };
  std::vector<Hit> hits;
  for (size_t i = 0; i < objects_.size(); ++i) {
    // The separation is never smaller than the difference in declination: a cheap test that
    // leaves the trigonometry to the few objects in the cone's band.
    if (std::fabs(dec_deg_[i] - dec_deg) > reach + 1e-6) continue;
    const double sd = std::sin((dec_rad_[i] - dec0) / 2);
    const double sa = std::sin((ra_rad_[i] - ra0) / 2);
    const double a = std::clamp(sd * sd + cos0 * cos_dec_[i] * sa * sa, 0.0, 1.0);
    const double separation = 2 * std::asin(std::sqrt(a)) / DEG;
    if (separation <= reach) hits.push_back({i, separation});
  }
  // Prominence goes before nearness: lower rank, then larger, then brighter, and only then closer.
  // With a small limit the nearest object may therefore be left out. The final comparison by index
  // makes the order the same on every run.
  const auto better = [&](const Hit& x, const Hit& y) {
    if (rank_[x.index] != rank_[y.index]) return rank_[x.index] < rank_[y.index];
    if (size_[x.index] != size_[y.index]) return size_[x.index] > size_[y.index];
    if (mag_[x.index] != mag_[y.index]) return mag_[x.index] < mag_[y.index];
    if (x.separation != y.separation) return x.separation < y.separation;
    return x.index < y.index;
  };
  // Only the first `count` hits are put in order; the rest are dropped, so sorting them would be
  // wasted work.
  const size_t count = std::min(hits.size(), static_cast<size_t>(limit));
  std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(count), hits.end(), better);
  std::vector<Match> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back({objects_[hits[i].index], hits[i].separation});
  return out;
}

std::vector<CatalogObject> Catalog::search(std::string_view text, int limit) const {
  const std::string needle = compact(text);
  // An empty needle would match at every position, so text without letters or digits finds
  // nothing.
  if (needle.empty() || limit <= 0) return {};
  struct Hit {
    size_t index;
    bool exact;
  };
  std::vector<Hit> hits;
  // One scan of all keys at once; a hit moves on to the next key, and the keys of one object
  // lie together, so each object is met in one run.
  const char* base = keys_.data();
  size_t pos = 0;
  // Matches come at rising positions, so this index only moves forward and the keys are walked
  // once per search.
  size_t key = 0;
  const size_t keys = key_owner_.size();
  while (pos < keys_.size()) {
    const void* found = ::memmem(base + pos, keys_.size() - pos, needle.data(), needle.size());
    if (!found) break;
    const auto at = static_cast<size_t>(static_cast<const char*>(found) - base);
    while (key + 1 < keys && key_start_[key + 1] <= at) ++key;
    const size_t start = key_start_[key];
    // A match is exact when it starts the key and is as long as the key without its line break.
    // With starts 0 and 4, "m31" at 0 has length 4 - 0 - 1 = 3 and is exact, while "m3" is not.
    const bool exact = at == start && key_start_[key + 1] - start - 1 == needle.size();
    const size_t owner = key_owner_[key];
    // Comparing with the last hit is enough to keep an object from being listed twice. One exact
    // key makes the whole object exact, even if another of its keys matched only in part.
    if (!hits.empty() && hits.back().index == owner) {
      hits.back().exact = hits.back().exact || exact;
    } else {
      hits.push_back({owner, exact});
    }
    pos = key_start_[key + 1];
  }
  // Exact matches come before partial ones whatever their rank, so a full designation is not
  // pushed past the limit by better-ranked objects that merely contain it.
  const auto better = [&](const Hit& x, const Hit& y) {
    if (x.exact != y.exact) return x.exact;
    if (rank_[x.index] != rank_[y.index]) return rank_[x.index] < rank_[y.index];
    if (size_[x.index] != size_[y.index]) return size_[x.index] > size_[y.index];
    if (mag_[x.index] != mag_[y.index]) return mag_[x.index] < mag_[y.index];
    return x.index < y.index;
  };
  const size_t count = std::min(hits.size(), static_cast<size_t>(limit));
  std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(count), hits.end(), better);
  std::vector<CatalogObject> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(objects_[hits[i].index]);
  return out;
}

// Files --------------------------------------------------------------------------------------

std::string read_gzip_text(const fs::path& path) {
  const std::string bytes = platform::read_file(path);
  const std::string name = path.filename().string();
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x1F ||
      static_cast<unsigned char>(bytes[1]) != 0x8B) {
    throw ValueError(cat(name, ": not a gzip-compressed file"));
  }
  // This bound also keeps the length within zlib's `uInt` input counter set below.
  if (bytes.size() > MAX_TEXT_BYTES) throw ValueError(cat(name, ": too large for a catalogue file"));
  z_stream zs{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw RuntimeError(cat(name, ": cannot start decompression"));
  std::string out;
  // The cast only satisfies zlib's interface; `inflate` reads the input and does not write to it.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  char buf[65536];
  int rc = Z_OK;
  for (;;) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
    // Checked after each buffer, so a small file that expands enormously is stopped at most 64 KiB
    // past the limit. The error code makes the check after the loop reject it.
    if (out.size() > MAX_TEXT_BYTES) {
      rc = Z_MEM_ERROR;
      break;
    }
    if (rc == Z_STREAM_END) {
      // Concatenated members are one gzip file.
      if (zs.avail_in == 0) break;
      // The reset keeps the input position, so the next member is read from where the last one
      // ended, and its text is appended to the same output.
      if (inflateReset(&zs) != Z_OK) break;
      continue;
    }
    if (rc != Z_OK) break;
    // Spare room in the output shows that zlib has nothing left to deliver. With a full buffer
    // there may be more to come, so the loop goes round again.
    if (zs.avail_in == 0 && zs.avail_out != 0) {
      rc = Z_BUF_ERROR;  // the data ends inside a member
      break;
    }
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) throw ValueError(cat(name, ": damaged or truncated gzip data"));
  if (!valid_utf8(out)) throw ValueError(cat(name, ": not UTF-8 text"));
  return out;
}

// Splits text into a header and rows, one character at a time, with the state saying how a quote
// or delimiter is to be read. The first line that is neither blank nor a "#" line becomes the
// columns. `lines[r]` holds the line on which row r began, for use in error messages.
Table parse_table(std::string_view text, char delimiter, std::string_view source) {
  enum class State { FieldStart, Plain, Quoted, QuoteInQuoted };
  Table table;
  std::vector<std::string> record;
  std::string value;
  State state = State::FieldStart;
  bool open = false;  // a record continues on the next line (a quoted field holds a line break)
  size_t record_line = 0;
  bool header = true;
  const auto finish_record = [&] {
    if (header) {
      table.columns = std::move(record);
      header = false;
    } else {
      table.rows.push_back(std::move(record));
      table.lines.push_back(record_line);
    }
    // A moved-from vector has no guaranteed content, so it is cleared before the next record.
    record.clear();
  };

  size_t line_no = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end;
    // CR, LF and CRLF each count as one line break. Skipped lines are counted too, so the reported
    // numbers agree with the file.
    if (pos < text.size()) pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
    ++line_no;
    if (!line.empty() && line.front() == '#') continue;
    if (!open) {
      // A blank line is skipped only between records; inside an open quoted field it adds a line
      // break to the value.
      if (line.empty()) continue;
      record_line = line_no;
      state = State::FieldStart;
    }
    for (const char c : line) {
      switch (state) {
        case State::FieldStart:
          // A quote opens a quoted field only as its first character; later in a plain field it is
          // ordinary text.
          if (c == '"') {
            state = State::Quoted;
          } else if (c == delimiter) {
            record.emplace_back();
          } else {
            value += c;
            state = State::Plain;
          }
          break;
        case State::Plain:
          if (c == delimiter) {
            record.push_back(std::move(value));
            value.clear();
            state = State::FieldStart;
          } else {
            value += c;
          }
          break;
        case State::Quoted:
          if (c == '"') {
            state = State::QuoteInQuoted;
          } else {
            value += c;
          }
          break;
        case State::QuoteInQuoted:
          // A doubled quote stands for one quote, so "a""b" in quotes reads as a"b. Any other
          // character after the closing quote continues the field as plain text.
          if (c == '"') {
            value += '"';
            state = State::Quoted;
          } else if (c == delimiter) {
            record.push_back(std::move(value));
            value.clear();
            state = State::FieldStart;
          } else {
            value += c;
            state = State::Plain;
          }
          break;
      }
    }
    // The field is still inside its quotes, so the record goes on. The break is stored as a line
    // feed, whatever ending the file uses.
    if (state == State::Quoted) {
      value += '\n';
      open = true;
      continue;
    }
    open = false;
    // The last field has no delimiter after it and is added here, even when empty: a line of two
    // delimiters gives three empty fields.
    record.push_back(std::move(value));
    value.clear();
    finish_record();
  }
  // Names the line where the record began, because the unclosed quote may have swallowed
  // everything after it.
  if (open) throw ValueError(cat(where(source, record_line), "a quoted field is not closed"));
  return table;
}

// The order of the files matters: the first object with a given name is kept and later ones are
// skipped. Rows of kind "names" create no object; their common names wait in `pending` until all
// files are read, so they may stand before their object or in another file.
Catalog read_catalog(const std::vector<fs::path>& files) {
  std::vector<CatalogObject> objects;
  std::unordered_map<std::string, size_t> by_name;
  std::unordered_map<std::string, std::vector<std::string>> pending;
  for (const auto& file : files) {
    const std::string source = file.filename().string();
    const Table table = parse_table(read_gzip_text(file), '\t', source);
    const Columns columns(table.columns);
    // Columns are looked up again for each file, so files may order them differently or lack an
    // optional one.
    const auto kind = columns.find("kind"), name = columns.find("name"), names = columns.find("names"),
               aliases = columns.find("aliases"), type = columns.find("type"), ra = columns.find("ra_deg"),
               dec = columns.find("dec_deg"), mag = columns.find("mag"), major = columns.find("major_arcmin"),
               minor = columns.find("minor_arcmin"), pa = columns.find("pa_deg"), constellation = columns.find("const"),
               label = columns.find("catalog"), rank = columns.find("rank");
    for (size_t r = 0; r < table.rows.size(); ++r) {
      const auto& row = table.rows[r];
      const size_t line = table.lines[r];
      std::string key(field(row, name));
      if (field(row, kind) == "names") {
        auto& list = pending[key];
        for (auto& common : bar_list(field(row, names))) list.push_back(std::move(common));
        continue;
      }
      // Skipped before its numbers are read, so a bad number in a repeated object raises no error.
      if (by_name.count(key)) continue;
      CatalogObject o;
      o.name = key;
      o.names = bar_list(field(row, names));
      o.aliases = bar_list(field(row, aliases));
      o.type = field(row, type);
      o.ra_deg = required_number(field(row, ra), "ra_deg", source, line);
      o.dec_deg = required_number(field(row, dec), "dec_deg", source, line);
      o.mag = optional_number(field(row, mag), "mag", source, line);
      o.size_arcmin = optional_number(field(row, major), "major_arcmin", source, line);
      o.minor_arcmin = optional_number(field(row, minor), "minor_arcmin", source, line);
      o.pa_deg = optional_number(field(row, pa), "pa_deg", source, line);
      o.constellation = field(row, constellation);
      o.catalog = field(row, label);
      o.rank = required_integer(field(row, rank), "rank", source, line);
      // The current size is the index the object is about to take, so this must come before the
      // `push_back`.
      by_name.emplace(std::move(key), objects.size());
      objects.push_back(std::move(o));
    }
  }
  for (auto& [key, extra] : pending) {
    const auto it = by_name.find(key);
    // Extra names for an object that no file defines are dropped.
    if (it == by_name.end()) continue;
    auto& target = objects[it->second].names;
    std::vector<std::string> merged;
    std::unordered_set<std::string> seen;
    // The object's own names go first, so its first one stays the name shown by `label`. Own names
    // "A" with extras "B" and "A" become "A", "B".
    for (auto* list : {&target, &extra}) {
      for (auto& common : *list) {
        if (seen.insert(common).second) merged.push_back(common);
      }
    }
    target = std::move(merged);
  }
  return Catalog(std::move(objects));
}

// Each row is one ring, and the rings of a name keep the order of their rows. Rows with the same
// name add up here, unlike in `read_catalog`.
std::map<std::string, std::vector<Outline>, std::less<>> read_outlines(const fs::path& file) {
  const std::string source = file.filename().string();
  const Table table = parse_table(read_gzip_text(file), '\t', source);
  const Columns columns(table.columns);
  const auto name = columns.find("name"), level = columns.find("level"), points = columns.find("points");
  std::map<std::string, std::vector<Outline>, std::less<>> out;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const auto& row = table.rows[r];
    const size_t line = table.lines[r];
    Outline ring;
    ring.level = required_integer(field(row, level), "level", source, line);
    for (const auto& point : split(field(row, points), ";")) {
      const size_t comma = point.find(',');
      // Requires exactly one comma, as in "10.5,41.2"; none or a second one is an error.
      if (comma == std::string::npos || point.find(',', comma + 1) != std::string::npos) {
        throw ValueError(cat(where(source, line), "an outline point is not 'ra,dec': '", point, "'"));
      }
      ring.points.emplace_back(required_number(std::string_view(point).substr(0, comma), "ra", source, line),
                               required_number(std::string_view(point).substr(comma + 1), "dec", source, line));
    }
    out[std::string(field(row, name))].push_back(std::move(ring));
  }
  return out;
}

// The process-wide catalogue -----------------------------------------------------------------

namespace {

// The catalogue and the outlines have separate locks, so reading one does not hold up users of the
// other. A thread holding either may go on to take `folder_mutex` through `data_folder`, so code
// holding `folder_mutex` must not then wait for the others.
struct Loaded {
  std::mutex folder_mutex;
  std::optional<fs::path> folder;
  std::mutex catalog_mutex;
  std::shared_ptr<const Catalog> catalog;
  std::mutex outlines_mutex;
  std::shared_ptr<const std::map<std::string, std::vector<Outline>, std::less<>>> outlines;
};

Loaded& loaded() {
  static Loaded state;
  return state;
}

}  // namespace

fs::path data_folder() {
  Loaded& s = loaded();
  std::lock_guard lock(s.folder_mutex);
  return s.folder ? *s.folder : platform::installed_data_dir();
}

void set_data_folder(std::optional<fs::path> folder) {
  Loaded& s = loaded();
  // Takes all three locks together without risk of deadlock. No load can be halfway through
  // meanwhile, so data from the old folder cannot be stored after the reset.
  std::scoped_lock lock(s.folder_mutex, s.catalog_mutex, s.outlines_mutex);
  s.folder = std::move(folder);
  s.catalog.reset();
  s.outlines.reset();
}

// The lock is held during the read, so threads arriving together wait for one read instead of each
// starting their own. If reading throws, nothing is stored and the next call tries again.
std::shared_ptr<const Catalog> load() {
  Loaded& s = loaded();
  std::lock_guard lock(s.catalog_mutex);
  if (!s.catalog) {
    const fs::path folder = data_folder();
    std::vector<fs::path> files;
    for (const char* file : CATALOG_FILES) files.push_back(folder / file);
    s.catalog = std::make_shared<const Catalog>(read_catalog(files));
  }
  return s.catalog;
}

std::vector<Match> identify(std::optional<double> ra_deg, std::optional<double> dec_deg, double radius_deg, int limit) {
  // Without a full position the answer is empty, and the catalogue is not even loaded.
  if (!ra_deg || !dec_deg) return {};
  return load()->cone_search(*ra_deg, *dec_deg, radius_deg, limit);
}

std::vector<CatalogObject> search(std::string_view text, int limit) { return load()->search(text, limit); }

// The name must match the file's spelling exactly; it does not go through `compact`. An object
// without outlines gives an empty list.
std::vector<Outline> outlines_of(std::string_view name) {
  Loaded& s = loaded();
  std::shared_ptr<const std::map<std::string, std::vector<Outline>, std::less<>>> outlines;
  {
    std::lock_guard lock(s.outlines_mutex);
    if (!s.outlines) {
      s.outlines = std::make_shared<const std::map<std::string, std::vector<Outline>, std::less<>>>(
          read_outlines(data_folder() / OUTLINES_FILE));
    }
    // This copy keeps the map alive after the lock is released, even if `set_data_folder` drops
    // the shared one during the lookup.
    outlines = s.outlines;
  }
  const auto it = outlines->find(name);
  return it == outlines->end() ? std::vector<Outline>{} : it->second;
}

}  // namespace corvane::catalog
