/*
 * Plans the moves of rejected frames into quarantine and back, and gathers usable lights into
 * working sets that can be exported as folders of links with text lists. Both move plans choose
 * frame ids by pot and then share plan_frames, which places each frame or records why it was
 * skipped. overview reads the lights in one pass into small held records, restores capture order
 * and then fills the pot totals and the sets; working_sets and the export build on its result. The
 * held records refer to texts and sets by offset or index, so the arena, the name tables and the
 * key list must stay in step with them until the sets are complete.
 */
#include "domain/tidying/quarantine.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/sqlite.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/archive/verdicts.hpp"
#include "domain/assessment/quality_failures.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/fileops/organizer.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "domain/projects/quarantine_pots.hpp"
#include "domain/reference/equipment.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "platform/file_system.hpp"
#include "platform/fs.hpp"
#include "util/json.hpp"

namespace corvane::quarantine {

namespace files = platform::files;
using organizer::OrganisePlan;
using organizer::PlanError;

namespace {

// A frame's file as the organiser finds it: the stored path under its volume's known mount, or
// the stored text itself when no mount is known (never resolved against the working folder).
std::optional<fs::path> frame_source(const db::Frame& frame, const std::optional<db::StorageLocation>& location,
                                     organizer::Placement& placement) {
  if (!location || !location->last_known_mount || location->last_known_mount->empty()) {
    return destination::text_path(frame.relative_path);
  }
  try {
    return destination::text_path(storage_paths::file_on_volume(*location->last_known_mount, frame.relative_path));
  } catch (const storage_paths::PathOutsideVolumeError& e) {
    // A stored path that leads out of its volume skips this one frame with the error's text as the
    // reason; the rest of the plan goes on.
    placement.skip(frame.id, destination::text_path(frame.relative_path), std::string(e.what()));
    return std::nullopt;
  }
}

// Looks a record up once per id and remembers a missing one too, so a dangling id costs a single
// query. The returned pointer stays valid while the cache grows, because std::map does not move
// its nodes.
template <class R>
const R* cached(db::Session& db, std::map<int64_t, std::optional<R>>& cache, const std::optional<int64_t>& id) {
  if (!id) return nullptr;
  auto it = cache.find(*id);
  if (it == cache.end()) it = cache.emplace(*id, db::get<R>(db, *id)).first;
  return it->second ? &*it->second : nullptr;
}

OrganisePlan plan_frames(db::Session& db, const fs::path& root, std::string_view rule, bool include_companions,
                         const std::vector<int64_t>& ids) {
  if (auto issue = organizer::template_issue(rule)) throw PlanError(std::move(*issue));
  organizer::Placement placement(db, root, include_companions, std::string(TARGET_TAKEN));
  // Nothing was selected, so the plan is finished without loading aliases or frames.
  if (ids.empty()) return placement.finish();
  const equipment::Aliases aliases = equipment::canonical_names(db);
  std::map<int64_t, std::optional<db::ObservingSession>> sessions;
  std::map<int64_t, std::optional<db::Project>> projects;
  std::map<int64_t, std::optional<db::StorageLocation>> locations;
  // The ids travel as one JSON array in a single parameter, so their number is not bound by
  // SQLite's limit on parameters. The order by path makes the order of placement, and with it the
  // outcome when two frames want one target, repeatable.
  const auto frames = db::select<db::Frame>(db, "WHERE id IN (SELECT value FROM json_each(?)) ORDER BY relative_path",
                                            {json_compact(Json(ids))});
  for (const db::Frame& frame : frames) {
    const db::ObservingSession* session = cached(db, sessions, frame.session_id);
    const db::Project* project = cached(db, projects, frame.project_id);
    const db::StorageLocation* location = cached(db, locations, frame.storage_location_id);
    const auto source =
        frame_source(frame, location ? std::optional<db::StorageLocation>(*location) : std::nullopt, placement);
    if (!source) continue;
    const auto folder = organizer::relative_target(frame, session, project, rule,
                                                   organizer::DEFAULT_POOL_TEMPLATE, aliases);
    if (!folder) {
      // The frame stays in the plan's record as skipped, with its source, instead of dropping out
      // silently.
      placement.skip(frame.id, *source, std::string(CANNOT_PLACE));
      continue;
    }
    placement.place(frame, *source, *folder);
  }
  return placement.finish();
}

// Filters the pots by a caller's test and keeps only the frame ids; the order does not matter,
// since plan_frames sorts by path.
template <class Wanted>
std::vector<int64_t> selected(db::Session& db, Wanted wanted) {
  std::vector<int64_t> ids;
  for (const auto& pot : quarantine_pots::frame_pots(db)) {
    if (wanted(pot)) ids.push_back(pot.frame_id);
  }
  return ids;
}

}  // namespace

OrganisePlan build_quarantine_plan(db::Session& db, const fs::path& root, std::string_view rule,
                                   bool include_companions) {
  // The rule is checked before anything is read, so an unusable rule never costs a pass.
  if (auto issue = organizer::template_issue(rule)) throw PlanError(std::move(*issue));
  const auto ids = selected(
      db, [](const quarantine_pots::FramePot& p) { return p.pot == quarantine_pots::POT_REJECT && !p.quarantined; });
  return plan_frames(db, root, rule, include_companions, ids);
}

OrganisePlan build_restore_plan(db::Session& db, const fs::path& root, std::string_view rule, bool include_companions,
                                bool all_frames) {
  if (auto issue = organizer::template_issue(rule)) throw PlanError(std::move(*issue));
  const auto ids = selected(db, [all_frames](const quarantine_pots::FramePot& p) {
    // Without all_frames only frames whose verdict is no longer a rejection come back; with it
    // every quarantined frame does, whatever its pot.
    return p.quarantined && (all_frames || p.pot != quarantine_pots::POT_REJECT);
  });
  return plan_frames(db, root, rule, include_companions, ids);
}

manifest::Manifest execute(db::Session& db, const OrganisePlan& plan, bool quarantining,
                           const durable_run::Progress& on_progress) {
  // Both directions run the same way and differ only in the kind written to the manifest.
  return durable_run::execute_plan(db, plan, on_progress, quarantining ? manifest::QUARANTINE : manifest::RESTORE);
}

run_summary::UndoResult undo(db::Session& db, const manifest::Manifest& run) { return organizer::undo(db, run); }

// ----- Working sets -----

std::string WorkingSet::filter_label() const {
  return filter_name.empty() ? std::string(NO_FILTER_LABEL) : filter_name;
}

std::string WorkingSet::directory_name() const {
  std::string name = (filter_name.empty() ? std::string(NO_FILTER_FOLDER) : filter_name) + " - " + line;
  // An absent or zero bandwidth adds no suffix, so the name ends with the line.
  if (bandwidth_nm && *bandwidth_nm != 0.0) name += " " + organizer::number_text(*bandwidth_nm) + "nm";
  // The whole name is cleaned after it is put together, so characters unfit for a folder are
  // caught whether they come from the filter or the line. If nothing usable is left, the fixed
  // fallback name is used.
  return organizer::sanitise(name, std::string(EMPTY_NAME_FOLDER)).value_or(std::string(EMPTY_NAME_FOLDER));
}

namespace {

// Texts seen many times (project names, filters, lines) kept once and named by their index.
class Names {
 public:
  // Returns the same index for equal texts, so later comparisons of names are comparisons of
  // integers. The first text gets 0, the next new one 1, and so on.
  uint32_t of(std::string_view text) {
    const auto it = index_.find(text);
    if (it != index_.end()) return it->second;
    const auto at = static_cast<uint32_t>(texts_.size());
    texts_.emplace_back(text);
    // The key must view the stored copy and not the argument, whose buffer may be gone after the
    // call.
    index_.emplace(texts_.back(), at);
    return at;
  }
  const std::string& operator[](uint32_t at) const { return texts_[at]; }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // A vector would move its strings when it grows, and short strings keep their characters inside
  // the object, so the views in the index would dangle.
  std::deque<std::string> texts_;  // stable, so the index may view them
  std::unordered_map<std::string_view, uint32_t, Hash, std::equal_to<>> index_;
};

// A stretch of the text arena.
struct Span {
  size_t at = 0;
  size_t size = 0;
};

// A capture time as SQLite orders it: NULL first, then numbers, then texts and blobs bytewise.
struct CaptureKey {
  // 0 for NULL, 1 for numbers, 2 for text and 3 for blobs; number counts only at rank 1 and text
  // only from rank 2 up.
  int rank = 0;
  double number = 0.0;
  Span text;
};

// A raw light held until capture order is known; its texts live in the arena.
struct HeldLight {
  int64_t id = 0;
  CaptureKey captured;
  Span path;
  int32_t mount = -1;  // index into the known mounts; -1 for none
  uint8_t pot = 0;     // index into POTS
  bool quarantined = false;
  double seconds = 0.0;
  // The half-open range of this light's entries in the member list; equal ends mean that it joins
  // no set.
  uint32_t first_member = 0;
  uint32_t end_member = 0;
};

// One membership of a light in a set. A light with two usable lines has two of these, side by side
// in the member list.
struct HeldMember {
  uint32_t set = 0;
  std::optional<double> bandwidth_nm;
};

struct SetKey {
  uint32_t project = 0;
  uint32_t filter = 0;
  uint32_t line = 0;
  bool operator==(const SetKey&) const = default;
};
struct SetKeyHash {
  size_t operator()(const SetKey& k) const {
    // The shifted fields may overlap for large indices, which only costs a collision, since
    // equality compares all three.
    return std::hash<uint64_t>{}((uint64_t{k.project} << 32) ^ (uint64_t{k.filter} << 16) ^ k.line);
  }
};

// Reads numbers straight from SQLite and counts NULL as 0 seconds; text and blobs take the slower
// path through a db::Row, so they get its conversion rules.
double column_seconds(const db::Statement& row, int column) {
  sqlite3_stmt* h = row.handle();
  switch (sqlite3_column_type(h, column)) {
    case SQLITE_NULL: return 0.0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_column_double(h, column);
    default: return db::Row({row.column(column)}, nullptr).real(0);
  }
}

// A stored verdict read without building values, for details in plain JSON: strings of printable
// ASCII without escapes, one "lines" list of objects whose "line" is a string. Gives nothing for
// any other text, which is then parsed in full, so both reads agree wherever this one answers.
class PlainVerdict {
 public:
  explicit PlainVerdict(std::string_view text) : text_(text) {}

  // Succeeds only if the whole text is one object with nothing but white space after it. With
  // usable lines alone the pot is keep, with unusable lines alone reject, with both partial; with
  // neither, the default pot of the result stands.
  std::optional<quarantine_pots::StoredVerdict> read() {
    quarantine_pots::StoredVerdict out;
    // Every key other than "lines" is still walked through, so malformed text anywhere sends the
    // verdict to the full parse.
    if (!object([&](std::string_view key) { return key == "lines" ? lines(out) : value(0); })) return std::nullopt;
    space();
    if (at_ != text_.size()) return std::nullopt;
    auto& pot = out.pot;
    if (pot.usable_lines.empty() && pot.unusable_lines.empty()) return out;
    pot.pot = pot.unusable_lines.empty()  ? quarantine_pots::POT_KEEP
              : pot.usable_lines.empty()  ? quarantine_pots::POT_REJECT
                                          : quarantine_pots::POT_PARTIAL;
    return out;
  }

 private:
  // Bounds the recursion of value and object, so deeply nested text is left to the full parse
  // instead of using up the stack here.
  static constexpr int MAX_DEPTH = 64;
  std::string_view text_;
  size_t at_ = 0;
  bool seen_lines_ = false;

  void space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool take(char ch) {
    space();
    if (at_ >= text_.size() || text_[at_] != ch) return false;
    ++at_;
    return true;
  }
  bool peek(char ch) {
    space();
    return at_ < text_.size() && text_[at_] == ch;
  }
  // Gives a view into the source text without copying. That works only because an escape ends the
  // read with a refusal: what stands between the quotes is then exactly the value.
  bool string(std::string_view& out) {
    if (!take('"')) return false;
    const size_t start = at_;
    for (; at_ < text_.size(); ++at_) {
      const auto ch = static_cast<unsigned char>(text_[at_]);
      if (ch == '"') {
        out = text_.substr(start, at_ - start);
        ++at_;
        return true;
      }
      if (ch < 0x20 || ch > 0x7e || ch == '\\') return false;
    }
    return false;
  }
  bool digits() {
    const size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }
  // JSON's number grammar; integers read as integers first, as the full parse stores them.
  bool number(std::optional<double>* out) {
    space();
    const size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    // A leading zero stands alone, as JSON demands: in "012" the read stops after the 0, and the
    // caller then fails on the 1 where it expects a comma or a closing bracket.
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return false;
    }
    bool integral = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      integral = false;
      if (!digits()) return false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      integral = false;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return false;
    }
    // Without a target only the grammar is checked, which is enough to step over a value nobody
    // needs.
    if (!out) return true;
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    if (integral) {
      int64_t whole = 0;
      // An integer beyond 64 bits is refused here, which leaves the verdict to the full parse.
      if (std::from_chars(first, last, whole).ec != std::errc()) return false;
      *out = static_cast<double>(whole);
      return true;
    }
    double real = 0.0;
    const auto [end, ec] = std::from_chars(first, last, real);
    if (ec != std::errc() || end != last || !std::isfinite(real)) return false;
    *out = real;
    return true;
  }
  // Does not check what follows the word. In "truex" the word matches, but the enclosing object or
  // list then finds x instead of a separator and refuses.
  bool word(std::string_view w) {
    space();
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  template <class Member>
  bool object(Member member, int depth = 0) {
    if (depth > MAX_DEPTH || !take('{')) return false;
    if (take('}')) return true;
    do {
      std::string_view key;
      if (!string(key) || !take(':') || !member(key)) return false;
    } while (take(','));
    return take('}');
  }
  bool value(int depth) {
    if (peek('{')) return object([&](std::string_view) { return value(depth + 1); }, depth + 1);
    if (peek('[')) {
      if (depth > MAX_DEPTH) return false;
      take('[');
      if (take(']')) return true;
      do {
        if (!value(depth + 1)) return false;
      } while (take(','));
      return take(']');
    }
    if (peek('"')) {
      std::string_view ignored;
      return string(ignored);
    }
    return word("true") || word("false") || word("null") || number(nullptr);
  }
  // Reads the list into the two line lists. usable_lines and usable_bandwidths grow together, so
  // entry i of one belongs to entry i of the other, and overview relies on that.
  bool lines(quarantine_pots::StoredVerdict& out) {
    // A repeated list would replace the first one: left to the full parse.
    if (seen_lines_ || !take('[')) return false;
    seen_lines_ = true;
    if (take(']')) return true;
    do {
      if (!peek('{')) {
        // An entry that is not an object is stepped over and adds no line, but it must still be
        // well formed.
        if (!value(2)) return false;
        continue;
      }
      std::string_view line;
      bool usable = false;
      std::optional<double> bandwidth;
      const bool read = object(
          [&](std::string_view key) {
            if (key == "line") return string(line);
            if (key == "usable") {
              // Reset first, so that a repeated key leaves its last value. Only the literal true
              // makes a line usable; 1 or "true" in quotes is read past and counts as unusable.
              usable = false;
              if (word("true")) {
                usable = true;
                return true;
              }
              return value(3);
            }
            if (key == "bandwidth_nm") {
              bandwidth.reset();
              // peek has already skipped white space, so the digit test looks at the first
              // character of the value. Anything but a number leaves the bandwidth empty.
              if (peek('-') || (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')) return number(&bandwidth);
              return value(3);
            }
            return value(3);
          },
          2);
      if (!read) return false;
      // Decided after the whole object is read, since "usable" may come before or after "line".
      if (usable) {
        out.pot.usable_lines.emplace_back(line);
        out.usable_bandwidths.push_back(bandwidth);
      } else {
        out.pot.unusable_lines.emplace_back(line);
      }
    } while (take(','));
    return take(']');
  }
};

uint8_t pot_index(std::string_view pot) {
  for (size_t i = 0; i < quarantine_pots::POTS.size(); ++i) {
    if (quarantine_pots::POTS[i] == pot) return static_cast<uint8_t>(i);
  }
  // A text that is not among the pots falls to the last one, so the index is valid for POTS in
  // every case.
  return static_cast<uint8_t>(quarantine_pots::POTS.size() - 1);
}

}  // namespace

Overview overview(db::Session& db, bool include_partial) {
  // One pass over the raw lights in table order with plain columns; names come from small maps
  // by id and capture order is restored here. A join and an ORDER BY over every light made SQLite
  // carry (and spill) whole rows through its sorter.
  std::unordered_map<int64_t, std::optional<std::string>> project_names;
  db.each_step("SELECT id, name FROM project", {}, [&](const db::Statement& row) {
    std::string scratch;
    // A project without a name is kept as an empty entry; its lights are later counted as
    // unassigned, like those whose project id is not found.
    project_names.emplace(row.integer(0),
                          row.is_null(1) ? std::nullopt : std::optional(std::string(row.text(1, scratch))));
  });
  std::vector<std::string> mounts;
  std::unordered_map<int64_t, int32_t> mount_of;
  db.each_step("SELECT id, last_known_mount FROM storage_location", {}, [&](const db::Statement& row) {
    std::string scratch;
    if (row.is_null(1)) return;
    const std::string_view mount = row.text(1, scratch);
    // A location with an empty or NULL mount gets no index, so its lights keep mount -1 and their
    // stored path is used as it is.
    if (mount.empty()) return;
    mount_of.emplace(row.integer(0), static_cast<int32_t>(mounts.size()));
    mounts.emplace_back(mount);
  });

  // The row callback reads these columns by position, from 0 for the id to 9 for the quarantine
  // flag, so a change to the list has to be carried through there.
  const query::Sql sql = query::Sql(
                             "SELECT f.id, f.filter, f.exposure_seconds, f.analysis_status_source, f.analysis_detail,"
                             " f.relative_path, f.project_id, f.storage_location_id, f.captured_at,"
                             " f.quarantined_at IS NOT NULL FROM frame AS f WHERE ") +
                         raw_data::raw_lights("f");
  const std::optional<std::string> window_source{std::string(verdicts::SOURCE)};
  // A damaged file is counted in its pot but joins no working set: it cannot be stacked.
  const std::set<int64_t> damaged = quality_failures::frame_ids(db);
  std::string arena;
  std::vector<HeldLight> lights;
  std::vector<HeldMember> members;
  Names projects;
  Names filters;
  Names lines;
  std::unordered_map<SetKey, uint32_t, SetKeyHash> set_of;
  std::vector<SetKey> keys;
  // Entered before any row is read, so the index is at hand for each light without a project. A
  // project that bears the same name shares this index and therefore its sets.
  const uint32_t unassigned = projects.of(UNASSIGNED);
  // One buffer serves all text reads of a row. A view from one read must be used up or copied
  // before the next, which Names::of and keep do by storing their own copy.
  std::string scratch;
  const auto keep = [&arena](std::string_view text) {
    const Span span{arena.size(), text.size()};
    arena.append(text);
    return span;
  };

  db.each_step(sql.text, sql.params, [&](const db::Statement& row) {
    sqlite3_stmt* h = row.handle();
    HeldLight light{.id = row.integer(0)};
    light.seconds = column_seconds(row, 2);
    light.quarantined = row.integer(9) != 0;
    quarantine_pots::StoredVerdict verdict;
    // The detail is read only when the status source is the verdict's own; otherwise the default
    // verdict decides the pot.
    if (!row.is_null(3) && !row.is_null(4) && row.text(3, scratch) == verdicts::SOURCE) {
      if (sqlite3_column_type(h, 4) == SQLITE_TEXT) {
        const std::string_view detail = row.text(4, scratch);
        auto plain = PlainVerdict(detail).read();
        verdict = plain ? std::move(*plain) : quarantine_pots::stored_verdict(window_source, detail);
      } else {
        verdict = quarantine_pots::stored_verdict(window_source, db::Row({row.column(4)}, nullptr), 0);
      }
    }
    light.pot = pot_index(verdict.pot.pot);
    // Starts as an empty range, so a light that joins no set still counts in the pot totals.
    light.first_member = light.end_member = static_cast<uint32_t>(members.size());
    const bool joins = (verdict.pot.pot == quarantine_pots::POT_KEEP ||
                        (verdict.pot.pot == quarantine_pots::POT_PARTIAL && include_partial)) &&
                       !damaged.contains(light.id);
    if (joins && !verdict.pot.usable_lines.empty()) {
      uint32_t project = unassigned;
      if (sqlite3_column_type(h, 6) != SQLITE_NULL) {
        const auto found = project_names.find(row.integer(6));
        // Sets are told apart by project name and not by id, so two projects of the same name
        // share one set.
        if (found != project_names.end() && found->second) project = projects.of(*found->second);
      }
      const uint32_t filter = row.is_null(1) ? filters.of("") : filters.of(row.text(1, scratch));
      for (size_t i = 0; i < verdict.pot.usable_lines.size(); ++i) {
        const SetKey key{project, filter, lines.of(verdict.pot.usable_lines[i])};
        // keys.size() is the index the new set will have; pushing the key only when it was added
        // keeps map values and list positions equal.
        const auto [it, added] = set_of.try_emplace(key, static_cast<uint32_t>(keys.size()));
        if (added) keys.push_back(key);
        members.push_back({.set = it->second, .bandwidth_nm = verdict.usable_bandwidths[i]});
      }
      light.end_member = static_cast<uint32_t>(members.size());
      // Only lights that join a set need their path, so the others do not take up room in the
      // arena.
      light.path = keep(row.text(5, scratch));
      if (sqlite3_column_type(h, 7) != SQLITE_NULL) {
        const auto found = mount_of.find(row.integer(7));
        if (found != mount_of.end()) light.mount = found->second;
      }
    }
    switch (sqlite3_column_type(h, 8)) {
      case SQLITE_NULL: break;
      case SQLITE_INTEGER:
      case SQLITE_FLOAT: light.captured = {.rank = 1, .number = sqlite3_column_double(h, 8), .text = {}}; break;
      default:
        light.captured = {.rank = sqlite3_column_type(h, 8) == SQLITE_TEXT ? 2 : 3,
                          .number = 0.0,
                          .text = keep(row.text(8, scratch))};
    }
    lights.push_back(light);
  });

  // Capture order, frames without a capture time first, then by id.
  const auto text_of = [&arena](const Span& span) { return std::string_view(arena).substr(span.at, span.size); };
  // Texts compare by unsigned bytes, as in SQLite's binary collation, so "2024-01-09" comes before
  // "2024-01-10". The id settles ties, which makes the order total and the result of the unstable
  // std::sort repeatable.
  const auto before = [&](const HeldLight& a, const HeldLight& b) {
    if (a.captured.rank != b.captured.rank) return a.captured.rank < b.captured.rank;
    if (a.captured.rank == 1 && a.captured.number != b.captured.number) return a.captured.number < b.captured.number;
    if (a.captured.rank >= 2) {
      if (const int c = text_of(a.captured.text).compare(text_of(b.captured.text)); c != 0) return c < 0;
    }
    return a.id < b.id;
  };
  // Lights are mostly catalogued in capture order already.
  if (!std::is_sorted(lights.begin(), lights.end(), before)) std::sort(lights.begin(), lights.end(), before);

  Overview out{.pots = quarantine_pots::empty_totals(), .sets = {}};
  std::vector<WorkingSet> sets(keys.size());
  std::vector<bool> started(keys.size(), false);
  for (const HeldLight& light : lights) {
    quarantine_pots::add_to_totals(out.pots, quarantine_pots::POTS[light.pot], light.seconds, light.quarantined);
    if (light.first_member == light.end_member) continue;
    const std::string_view stored = text_of(light.path);
    std::optional<std::string> file;
    // When no file path can be formed on the mount, the stored text is used below, and the light
    // stays in its set.
    if (light.mount >= 0) file = storage_paths::path_on_volume(mounts[static_cast<size_t>(light.mount)], stored);
    fs::path path = file ? destination::text_path(*file) : destination::text_path(stored);
    for (uint32_t m = light.first_member; m < light.end_member; ++m) {
      const HeldMember& member = members[m];
      WorkingSet& set = sets[member.set];
      if (!started[member.set]) {
        started[member.set] = true;
        // Lights are visited in capture order, so the earliest one in the set decides its
        // bandwidth, even when that value is empty; later lights do not change it.
        set.bandwidth_nm = member.bandwidth_nm;
      }
      // The path is moved only into the last membership, because the earlier ones still copy from
      // it.
      if (m + 1 == light.end_member) {
        set.sources.push_back(std::move(path));
      } else {
        set.sources.push_back(path);
      }
      // A light with two usable lines adds its full exposure to both sets, so the sum over all
      // sets can exceed the total of the lights.
      set.seconds += light.seconds;
    }
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    sets[i].project = projects[keys[i].project];
    sets[i].filter_name = filters[keys[i].filter];
    sets[i].line = lines[keys[i].line];
  }
  // Has to come last: members and keys address sets by position, which the sort breaks. No two
  // sets share all three names, so their order is fully determined.
  std::sort(sets.begin(), sets.end(), [](const WorkingSet& a, const WorkingSet& b) {
    return std::tie(a.project, a.filter_name, a.line) < std::tie(b.project, b.filter_name, b.line);
  });
  out.sets = std::move(sets);
  return out;
}

std::vector<WorkingSet> working_sets(db::Session& db, bool include_partial) {
  // Costs a full overview pass, with the totals thrown away; a caller that needs both should call
  // overview once.
  return overview(db, include_partial).sets;
}

// ----- Export -----

int64_t ExportResult::frames() const {
  int64_t total = 0;
  // Counts memberships, so a light in two sets counts twice, and files missing at export are
  // included.
  for (const WorkingSet& set : sets) total += static_cast<int64_t>(set.sources.size());
  return total;
}

std::string bandwidth_field(const std::optional<double>& bandwidth_nm) {
  // A zero or non-finite bandwidth gives an empty field, the same as an unknown one.
  if (!bandwidth_nm || *bandwidth_nm == 0.0 || !std::isfinite(*bandwidth_nm)) return {};
  return json_compact(Json(*bandwidth_nm));
}

std::string tsv_field(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    // Each separator becomes one space, so "M\t31" turns into "M 31" and a row keeps its seven
    // columns.
    if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
  }
  return out;
}

namespace {

#if defined(_WIN32)
constexpr std::string_view LINE_END = "\r\n";
#else
constexpr std::string_view LINE_END = "\n";
#endif

// Replaces `target` with `text` so that a kill leaves the old list or the new one, never half.
void write_list(const fs::path& target, const std::string& text) {
  const fs::path partial = platform::with_suffix(target, ".partial");
  // A partial file left by an interrupted export would make the exclusive creation fail.
  platform::remove_if_exists(partial);
  {
    const files::Handle out = files::create_exclusive(partial);
    out.write_all(text.data(), text.size());
    // The content has to reach the disk before the rename, or a power loss could leave the new
    // name on an incomplete file. The inner scope ends the handle first, since Windows may refuse
    // to rename an open file.
    out.sync();
  }
  platform::replace_file(partial, target);
  // Makes the rename itself durable, where the platform supports syncing a folder.
  files::sync_folder(target.parent_path());
}

std::string folder_key(const fs::path& relative) {
  // Case-insensitive file systems would merge folders that differ in case only.
  std::string key = relative.generic_string();
  // The parameter is an unsigned char because std::tolower is undefined for negative values, which
  // a plain char above 127 can have.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return key;
}

}  // namespace

ExportResult export_working_sets(db::Session& db, const fs::path& folder, bool include_partial) {
  // The next scan would catalogue every link in a scanned folder as one more frame.
  const fs::path wanted = platform::resolved(folder);
  // Checked before the folder is created, so a refusal leaves nothing behind.
  if (auto issue = file_output::destination_issue(db, wanted)) throw ExportRefused(*issue);
  fs::create_directories(wanted);
  ExportResult result;
  result.directory = files::real_path(wanted);
  if (result.directory != wanted) {
    // Links in the path can lead to another place than the one already checked, and that can be
    // seen only once the folder exists.
    if (auto issue = file_output::destination_issue(db, result.directory)) throw ExportRefused(*issue);
  }
  result.sets = working_sets(db, include_partial);

  std::string index = "project\tfilter\tline\tbandwidth_nm\tsubframes\texposure_seconds\tdirectory";
  index += LINE_END;
  std::set<std::string> taken;
  for (const WorkingSet& set : result.sets) {
    const std::string project = organizer::sanitise(set.project, std::string(EMPTY_NAME_FOLDER))
                                    .value_or(std::string(EMPTY_NAME_FOLDER));
    const std::string base = set.directory_name();
    fs::path relative = fs::path(project) / base;
    // Sets whose folders clean to one name stay apart, numbered in export order.
    for (int n = 2; !taken.insert(folder_key(relative)).second; ++n) {
      relative = fs::path(project) / (base + "-" + std::to_string(n));
    }
    result.set_folders.push_back(relative);
    const fs::path set_folder = result.directory / relative;
    fs::create_directories(set_folder);

    std::string list;
    int64_t present = 0;
    for (const fs::path& source : set.sources) {
      std::optional<files::Status> status;
      // A relative path comes from a light without a known mount. Testing it would resolve it
      // against the working folder, so it goes straight to the missing files.
      if (source.is_absolute()) {
        try {
          status = files::status_if_exists(source, true);
        } catch (const OSError&) {
          // A file whose state cannot be read is treated as missing, so one unreachable volume
          // does not end the export.
          status.reset();
        }
      }
      if (!status || !status->is_regular()) {
        result.missing.push_back(source);
        continue;
      }
      ++present;
      // Listed before the link is tried, so the list names each present file whether or not
      // linking works.
      list += source.string();
      list += LINE_END;
      const fs::path link = set_folder / source.filename();
      // The link itself is examined, not its target, so a dangling link also counts as taken. Such
      // a file raises neither linked nor listed_only. This lets an export be repeated into the
      // same folder.
      if (files::status_if_exists(link, false)) continue;  // an earlier link or another file: left alone
      try {
        files::link(source, link);
        ++result.linked;
      } catch (const OSError&) {
        // A file system that refuses the link costs only this link; the list still leads to the
        // file.
        ++result.listed_only;
      }
    }
    // A set without any present file gets a list with one bare line end instead of an empty file.
    if (list.empty()) list = LINE_END;
    write_list(set_folder / FILES_LIST, list);

    // The subframes column counts the files found just now, while the exposure is the sum over all
    // frames of the set, rounded to whole seconds: 1799.6 becomes 1800.
    index += tsv_field(set.project) + "\t" + tsv_field(set.filter_label()) + "\t" + tsv_field(set.line) + "\t" +
             bandwidth_field(set.bandwidth_nm) + "\t" + std::to_string(present) + "\t" +
             std::to_string(static_cast<int64_t>(std::llround(set.seconds))) + "\t" +
             tsv_field(relative.make_preferred().string());
    index += LINE_END;
  }
  // Written last, so a new index names only folders whose lists are complete; an export that fails
  // midway leaves the earlier index in place.
  write_list(result.directory / INDEX_FILE, index);
  return result;
}

}  // namespace corvane::quarantine
