#pragma once
// The organiser's plan as a run carries it out: the moves with the files that travel with them,
// the frames that cannot go, the space the run needs. Built by `organizer::Placement` and the
// other planners, carried out by the durable run; not changed once finished.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "domain/fileops/destination.hpp"
#include "domain/fileops/destination_area.hpp"

namespace corvane::organizer {

namespace fs = std::filesystem;

// Whether a move from `source` to `target` is expected to stay on one file system; false on any
// error.
bool same_volume(const fs::path& source, const fs::path& target);
// The size of a regular file at an absolute path (links followed); nothing when it cannot be
// read. A relative path (a volume without a known mount) is never looked up, so nothing resolves
// against the working folder.
std::optional<int64_t> size_of(const fs::path& path);

// A path kept as its native text only. A `fs::path` also keeps each of its names apart on the
// heap, which a plan of a hundred thousand moves pays for twice per move; this one makes the
// `fs::path` when one is asked for, and compares as `fs::path` does.
class PathText {
 public:
  using string_type = fs::path::string_type;

  PathText() = default;
  PathText(const fs::path& path) : text_(path.native()) {}  // NOLINT: implicit, as the path it stands for
  // Anything a `fs::path` is made from (a text, a literal).
  template <class Source>
    requires(!std::is_same_v<std::remove_cvref_t<Source>, fs::path> &&
             !std::is_same_v<std::remove_cvref_t<Source>, PathText> && std::is_constructible_v<fs::path, const Source&>)
  PathText(const Source& source) : text_(fs::path(source).native()) {}  // NOLINT: implicit
  // Takes over a text that already is the native form.
  static PathText of_native(string_type text) {
    PathText out;
    out.text_ = std::move(text);
    return out;
  }

  // The path a text in the catalogue's notation names (as `destination::text_path`); where that
  // text already is the native form, the path keeps it instead of a copy.
  static PathText of_text(std::string&& text) {
#if defined(_WIN32)
    return PathText(destination::text_path(text));
#else
    return of_native(std::move(text));
#endif
  }

  const string_type& native() const noexcept { return text_; }
  const typename string_type::value_type* c_str() const noexcept { return text_.c_str(); }
  bool empty() const noexcept { return text_.empty(); }
  fs::path path() const { return fs::path(text_); }
  operator fs::path() const { return path(); }  // NOLINT: implicit
  // Outside a template both branches of an `if constexpr` are compiled, so the native text's
  // kind is told apart by the system instead.
#if defined(_WIN32)
  std::string string() const { return path().string(); }
  bool is_absolute() const { return path().is_absolute(); }
#else
  std::string string() const { return text_; }
  bool is_absolute() const { return !text_.empty() && text_.front() == '/'; }
#endif
  bool is_relative() const { return !is_absolute(); }
  std::string generic_string() const { return path().generic_string(); }
  fs::path filename() const { return path().filename(); }
  fs::path parent_path() const { return path().parent_path(); }
  fs::path stem() const { return path().stem(); }
  fs::path extension() const { return path().extension(); }

  // Equal texts are equal paths; other texts may still name the same path ("a//b", "a/b").
  friend bool operator==(const PathText& a, const PathText& b) { return a.text_ == b.text_ || a.path() == b.path(); }
  friend bool operator==(const PathText& a, const fs::path& b) { return a.text_ == b.native() || a.path() == b; }
  friend fs::path operator/(const PathText& a, const fs::path& b) { return a.path() / b; }
  friend std::ostream& operator<<(std::ostream& out, const PathText& text) { return out << text.path(); }

 private:
  string_type text_;
};

// One frame (or, in an offload run, pipeline artifact) that moves, with the files that travel
// with it into the target's folder.
struct PlannedMove {
  int64_t frame_id = 0;
  PathText source;
  PathText target;
  std::vector<fs::path> companions;
  std::optional<std::string> source_route;  // the source folder's real path at planning
  // Whether the move is expected to leave the source's file system (reads the disk).
  bool crosses_volume() const;
  bool operator==(const PlannedMove&) const = default;
};

// A frame that cannot go, and why (mostly an issue carrying a code for the wording).
struct SkippedFrame {
  int64_t frame_id = 0;
  fs::path source;
  destination::Reason reason;
};

// The reviewed plan the durable run carries out; not changed once finished.
struct OrganisePlan {
  fs::path root;
  std::vector<PlannedMove> moves;
  std::vector<SkippedFrame> skipped;
  int64_t already_in_place = 0;
  std::optional<destination_area::Area> area;
  int64_t required_bytes = 0;  // the bytes the run will copy (sources on another file system)
  std::optional<int64_t> free_bytes;

  // Nothing when the free space is unknown and something must be copied.
  std::optional<bool> enough_space() const;
  bool can_execute() const;
  // The sizes of the moves' sources that exist now (read at every call; companions not counted).
  int64_t total_bytes() const;
  // The moves grouped by their target's folder, groups by folder text, each in plan order.
  std::vector<std::pair<fs::path, std::vector<PlannedMove>>> by_target_directory() const;
};

}  // namespace corvane::organizer
