#pragma once
// What the archive search keeps of the frame table between keystrokes, so that a text matching
// no file name answers without reading the table: the file names in the order their hits are
// listed (newest capture first) with their frame ids, and the distinct camera and telescope
// names. Read in one narrow pass (no stored header), again whenever a session of this process
// has ended a write transaction since. One owner thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"

namespace corvane::search {

// A text as SQLite's LIKE compares it: cut at the first NUL, read as UTF-8 the way SQLite reads
// it (a malformed sequence becomes one U+FFFD, an overlong one its value), the letters A to Z
// lowered, written back in the one canonical encoding. A text contains a needle under
// `LIKE '%needle%' ESCAPE '\'` (needle escaped) exactly when the folded text contains the
// folded needle as bytes.
std::string like_folded(std::string_view text);

class SearchIndex {
 public:
  // Reads the frame table when the index was never read or a write transaction has ended since
  // the last read; otherwise reads nothing.
  void refresh(db::Session& db);
  bool built() const { return generation_.has_value(); }

  // Calls `take` with the id of each frame whose file name contains `folded_needle` (as made by
  // `like_folded`), in the files' hit order: capture time descending (none last), then id
  // descending. Stops when `take` returns false.
  void each_file(std::string_view folded_needle, const std::function<bool(int64_t)>& take) const;
  // The distinct camera (telescope) names containing the needle, in byte order.
  std::vector<std::string> cameras(std::string_view folded_needle) const;
  std::vector<std::string> telescopes(std::string_view folded_needle) const;

  size_t files() const { return ids_.size(); }
  // Bytes held by the index's own buffers.
  size_t memory_bytes() const;

 private:
  struct Name {
    std::string text;
    std::string folded;
  };
  static std::vector<std::string> matching(const std::vector<Name>& names, std::string_view folded_needle);
  void build(db::Session& db);

  std::string names_;             // folded file names, each followed by a NUL
  std::vector<uint32_t> starts_;  // where each name begins in `names_`
  std::vector<int64_t> ids_;      // the frame of each name
  std::vector<Name> cameras_;
  std::vector<Name> telescopes_;
  std::optional<uint64_t> generation_;
};

}  // namespace corvane::search
