#include "domain/archive/search_index.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>

#include "db/write_count.hpp"
#include "util/error.hpp"

namespace corvane::search {
namespace {

// Appends one code point in the self-synchronising UTF-8 layout, extended past U+10FFFF the way
// the original UTF-8 did (SQLite hands such values through unchanged), so that distinct values
// stay distinct and a byte match starts only at a code point.
void append_code_point(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  int continuation = c < 0x800 ? 1 : c < 0x10000 ? 2 : c < 0x200000 ? 3 : c < 0x4000000 ? 4 : c < 0x80000000 ? 5 : 6;
  // Lead bytes 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE for 1 to 6 continuation bytes.
  const auto lead = static_cast<unsigned char>(0xFF00u >> (continuation + 1));
  out += static_cast<char>(lead | (continuation < 6 ? (c >> (6 * continuation)) : 0));
  for (int shift = 6 * (continuation - 1); shift >= 0; shift -= 6) out += static_cast<char>(0x80 | ((c >> shift) & 0x3F));
}

void append_like_folded_slowly(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end && *p != 0) {
    uint32_t c = *p++;
    if (c >= 0xC0) {
      // The value bits of a lead byte, then every continuation byte that follows, as SQLite
      // reads them; what decodes to ASCII, a surrogate or a non-character is U+FFFD.
      c = c < 0xE0 ? c & 0x1F : c < 0xF0 ? c & 0x0F : c < 0xF8 ? c & 0x07 : c < 0xFC ? c & 0x03 : c < 0xFE ? c & 0x01 : 0;
      while (p < end && (*p & 0xC0) == 0x80) c = (c << 6) + (*p++ & 0x3F);
      if (c < 0x80 || (c & 0xFFFFF800u) == 0xD800 || (c & 0xFFFFFFFEu) == 0xFFFE) c = 0xFFFD;
    } else if (c >= 'A' && c <= 'Z') {
      c += 'a' - 'A';
    }
    append_code_point(out, c);
  }
}

void append_like_folded(std::string& out, std::string_view text) {
  // Most names are plain ASCII: copied in one go and lowered in place; the first byte that is
  // not (a multi-byte character or a NUL) hands the rest to the character-wise path.
  const size_t base = out.size();
  out.append(text);
  char* p = out.data() + base;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x80 || c == 0) break;
    if (c >= 'A' && c <= 'Z') p[i] = static_cast<char>(c + ('a' - 'A'));
  }
  if (i == text.size()) return;
  out.resize(base + i);
  append_like_folded_slowly(out, text.substr(i));
}

}  // namespace

std::string like_folded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_like_folded(out, text);
  return out;
}

void SearchIndex::refresh(db::Session& db) {
  // Noted before the read: a write that ends while the table is read makes the next call read
  // it again.
  const uint64_t generation = db::write_transactions_ended();
  if (generation_ == generation) return;
  generation_.reset();
  build(db);
  generation_ = generation;
}

void SearchIndex::build(db::Session& db) {
  // Capture times and folded names go into two buffers in row order, then the names are laid
  // out in hit order: no allocation per row.
  struct Entry {
    int64_t id;
    uint64_t time_key;  // the first eight bytes of the time, big-endian, for quick comparisons
    uint32_t time_start, time_size;  // place in `times`; no time when `has_time` is false
    bool has_time;
    size_t name_start, name_size;  // place in `folded`
  };
  std::vector<Entry> entries;
  std::string times, folded;
  std::set<std::string, std::less<>> cameras, telescopes;
  std::string scratch;
  // Rows of one night lie together, so the name of the row before is usually the same.
  std::string last_camera, last_telescope;
  auto add_name = [&](std::set<std::string, std::less<>>& names, std::string& last, const db::Statement& row, int column) {
    if (row.is_null(column)) return;
    const std::string_view name = row.text(column, scratch);
    if (name == last) return;
    last.assign(name);
    if (names.find(name) == names.end()) names.emplace(name);
  };
  db.each_step("SELECT id, captured_at, file_name, instrument, telescope FROM frame", {}, [&](const db::Statement& row) {
    if (!row.is_null(2)) {
      Entry entry{row.integer(0), 0, 0, 0, false, folded.size(), 0};
      if (!row.is_null(1)) {
        const std::string_view time = row.text(1, scratch);
        entry.has_time = true;
        entry.time_start = static_cast<uint32_t>(times.size());
        entry.time_size = static_cast<uint32_t>(time.size());
        for (size_t i = 0; i < 8; ++i) {
          entry.time_key = (entry.time_key << 8) | (i < time.size() ? static_cast<unsigned char>(time[i]) : 0u);
        }
        times += time;
        if (times.size() > std::numeric_limits<uint32_t>::max()) throw RuntimeError("too many capture times to keep for the search");
      }
      append_like_folded(folded, row.text(2, scratch));
      entry.name_size = folded.size() - entry.name_start;
      entries.push_back(entry);
    }
    add_name(cameras, last_camera, row, 3);
    add_name(telescopes, last_telescope, row, 4);
  });
  // The order of `ORDER BY captured_at DESC, id DESC`: texts by their bytes, no time last.
  const auto time_of = [&](const Entry& e) { return std::string_view(times).substr(e.time_start, e.time_size); };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.has_time != b.has_time) return a.has_time;
    if (a.has_time) {
      if (a.time_key != b.time_key) return a.time_key > b.time_key;
      const int order = time_of(a).compare(time_of(b));
      if (order != 0) return order > 0;
    }
    return a.id > b.id;
  });

  if (folded.size() + entries.size() > std::numeric_limits<uint32_t>::max()) {
    throw RuntimeError("too many file names to keep for the search");
  }
  names_.clear();
  starts_.clear();
  ids_.clear();
  names_.reserve(folded.size() + entries.size());
  starts_.reserve(entries.size());
  ids_.reserve(entries.size());
  for (const Entry& e : entries) {
    starts_.push_back(static_cast<uint32_t>(names_.size()));
    names_.append(folded, e.name_start, e.name_size);
    names_ += '\0';
    ids_.push_back(e.id);
  }
  auto keep = [](const std::set<std::string, std::less<>>& names) {
    std::vector<Name> out;
    out.reserve(names.size());
    for (const std::string& name : names) out.push_back({name, like_folded(name)});
    return out;
  };
  cameras_ = keep(cameras);
  telescopes_ = keep(telescopes);
}

void SearchIndex::each_file(std::string_view folded_needle, const std::function<bool(int64_t)>& take) const {
  // A folded name holds no NUL, so a needle with one matches nothing, and no match runs from
  // one name into the next.
  if (folded_needle.empty() || folded_needle.find('\0') != std::string_view::npos) return;
  const std::boyer_moore_horspool_searcher search(folded_needle.begin(), folded_needle.end());
  auto from = names_.cbegin();
  while (from != names_.cend()) {
    const auto found = std::search(from, names_.cend(), search);
    if (found == names_.cend()) return;
    const auto offset = static_cast<uint32_t>(found - names_.cbegin());
    const size_t entry = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
    if (!take(ids_[entry])) return;
    from = entry + 1 < starts_.size() ? names_.cbegin() + starts_[entry + 1] : names_.cend();
  }
}

std::vector<std::string> SearchIndex::matching(const std::vector<Name>& names, std::string_view folded_needle) {
  std::vector<std::string> out;
  if (folded_needle.empty()) return out;
  for (const Name& name : names) {
    if (name.folded.find(folded_needle) != std::string::npos) out.push_back(name.text);
  }
  return out;
}

std::vector<std::string> SearchIndex::cameras(std::string_view folded_needle) const {
  return matching(cameras_, folded_needle);
}

std::vector<std::string> SearchIndex::telescopes(std::string_view folded_needle) const {
  return matching(telescopes_, folded_needle);
}

size_t SearchIndex::memory_bytes() const {
  size_t bytes = names_.capacity() + starts_.capacity() * sizeof(uint32_t) + ids_.capacity() * sizeof(int64_t);
  for (const auto* names : {&cameras_, &telescopes_}) {
    bytes += names->capacity() * sizeof(Name);
    for (const Name& name : *names) bytes += name.text.capacity() + name.folded.capacity();
  }
  return bytes;
}

}  // namespace corvane::search
