// Stand-ins until the volume, rule, target-name and night modules are in the build; each body
// is replaced by the call into its module when that module lands.

#include "domain/ingest/scan_links.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QCoreApplication>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <tuple>

#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::scan_links {

namespace fs = std::filesystem;

// The text is translated while the error is being built, so it carries the language installed at
// that moment and does not follow a later change.
StorageIdentityError::StorageIdentityError()
    : ValueError(QCoreApplication::translate("StorageIdentity",
                                             "The mounted storage could not be identified safely. Reconnect it and "
                                             "select a folder on that storage.")
                     .toStdString()) {}

DuplicateStorageIdentityError::DuplicateStorageIdentityError()
    : ValueError(QCoreApplication::translate("StorageIdentity",
                                             "Two mounted storages report the same identity. Their catalogue entries "
                                             "were not combined. Disconnect the other storage and review the "
                                             "filesystem identifiers.")
                     .toStdString()) {}

namespace {

// Follows links, so a link reports the device of its target. errno is passed on straight after the
// failed call, before anything else can overwrite it.
struct stat status_of(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) throw_os_error(errno, path);
  return st;
}

}  // namespace

// Resolves links first, then climbs from the folder towards "/" for as long as the parent still
// has the given device number. The last folder on that device is the mount root: with /mnt/disk on
// its own device, /mnt/disk/a/b climbs to /mnt/disk and stops, because /mnt reports another
// number. The device must be that of the path itself, otherwise the climb ends at once or in the
// wrong place.
std::string mounted_root(const std::string& path, uint64_t device) {
  std::error_code ec;
  fs::path current = fs::canonical(path, ec);
  if (ec) throw_os_error(ec.value(), path);
  // Only "/" has no relative part left, so the loop also ends when the whole chain lies on the
  // root filesystem.
  while (current.has_relative_path()) {
    struct stat st{};
    const fs::path parent = current.parent_path();
    if (::stat(parent.c_str(), &st) != 0) throw_os_error(errno, parent.string());
    if (static_cast<uint64_t>(st.st_dev) != device) break;
    current = parent;
  }
  return current.string();
}

// Finds the mount root through `mounted_root` and derives both identity and label from it, so
// every folder of one mount gives the same description. A folder that cannot be resolved or
// examined throws.
VolumeDescription volume_info(const std::string& root) {
  std::error_code ec;
  const fs::path resolved = fs::canonical(root, ec);
  if (ec) throw_os_error(ec.value(), root);
  const struct stat st = status_of(resolved.string());
  VolumeDescription d;
  d.last_known_mount = mounted_root(resolved.string(), static_cast<uint64_t>(st.st_dev));
  // The zero bytes keep neighbouring fields from running into each other. Mount path and device
  // number both go into the digest, so a change of either gives a different identity.
  d.volume_id = "mount-" + sha256_hex(cat("linux", '\0', d.last_known_mount, '\0', st.st_dev, '\0'));
  d.label = d.last_known_mount;
  struct statvfs vfs{};
  // A failure here is not an error: both sizes simply stay empty. Blocks are counted in units of
  // f_frsize, and f_bavail is the space an unprivileged process may use, which can be less than
  // all free blocks.
  if (::statvfs(resolved.c_str(), &vfs) == 0) {
    d.total_bytes = static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
    d.free_bytes = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
  }
  d.case_sensitive = true;
  return d;
}

void check_relocation(const std::string&, const VolumeDescription&) {}

// Works on the text alone and touches no disk, so two spellings of one folder yield two
// identities.
std::string offline_identity(const std::string& root_path) { return "offline-" + sha256_hex(root_path); }

void adopt_legacy(db::Session&, const VolumeDescription&) {}

// Drops empty and "." segments, so "/a//./b/" becomes "a/b" and "/" becomes the empty string,
// which stands for the volume root. Segments of ".." and backslashes are kept as they are.
std::string canonical_relative_path(std::string_view text) {
  std::string out;
  for (const std::string& part : split(text, "/")) {
    if (part.empty() || part == ".") continue;
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// Settles whether a backslash in a stored path is a separator or part of a name, since Linux
// allows it in names. The path is converted only when the literal form is absent below the mount
// and the converted one exists: "a\b.fits" becomes "a/b.fits" only if that file is there. Without
// a mount, or when neither form exists, the literal form stays.
std::string existing_catalogue_path(std::string_view stored, const std::optional<std::string>& mount) {
  std::string key = canonical_relative_path(stored);
  if (key.find('\\') == std::string::npos || !mount || mount->empty()) return key;
  std::string converted = key;
  for (char& c : converted) {
    if (c == '\\') c = '/';
  }
  converted = canonical_relative_path(converted);
  std::error_code ec;
  if (!fs::exists(fs::path(*mount) / key, ec) && fs::exists(fs::path(*mount) / converted, ec)) return converted;
  return key;
}

// Compares canonical forms, so stray slashes on either side do not matter. Case is folded only
// when the volume is known to ignore it; an unknown case rule compares exactly. An empty root
// contains every path.
bool path_in_tree(std::string_view path, std::string_view root, std::optional<bool> case_sensitive) {
  std::string p = canonical_relative_path(path);
  std::string r = canonical_relative_path(root);
  if (case_sensitive == false) {
    p = casefold(p);
    r = casefold(r);
  }
  if (r.empty() || p == r) return true;
  // The character after the root must be a slash, otherwise "a/bc" would count as lying in "a/b".
  return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}

namespace {
// The statement must take the location id as its one parameter and return the path as its first
// column.
std::vector<std::string> rule_paths(db::Session& session, const char* sql, int64_t location_id) {
  std::vector<std::string> out;
  session.each(sql, {location_id}, [&](const db::Row& row) { out.push_back(row.text(0)); });
  return out;
}
}  // namespace

std::vector<std::string> ignore_rule_paths(db::Session& session, int64_t location_id) {
  return rule_paths(session, "SELECT relative_path FROM ignored_path WHERE storage_location_id = ? ORDER BY relative_path",
                    location_id);
}

std::vector<std::string> purpose_rule_paths(db::Session& session, int64_t location_id) {
  return rule_paths(session,
                    "SELECT relative_path FROM capture_purpose_rule WHERE storage_location_id = ? ORDER BY relative_path",
                    location_id);
}

// Only lights are classified; an absent frame type counts as not a light. Purpose rules are tried
// before folder names, so a light below a rule reports "path_rule" even when it also lies in a
// snapshot folder. Rules match case exactly, while the folder name is compared folded, so
// "Snapshots" matches too.
std::optional<std::pair<std::string, std::string>> automatic_classification(
    std::string_view relative_path, const std::optional<std::string>& frame_type,
    const std::vector<std::string>& rule_paths) {
  if (frame_type != "light") return std::nullopt;
  for (const std::string& rule : rule_paths) {
    if (path_in_tree(relative_path, rule, true)) return std::pair<std::string, std::string>{"auxiliary", "path_rule"};
  }
  for (const std::string& part : split(canonical_relative_path(relative_path), "/")) {
    const std::string folded = casefold(part);
    if (folded == "snapshot" || folded == "snapshots") return std::pair<std::string, std::string>{"auxiliary", "snapshot_path"};
  }
  return std::nullopt;
}

// Whitespace is removed and case lowered before the comparison, so "Flat Wizard" and "N / A" both
// match placeholders in the list. An absent or blank name is no target either.
bool is_target(const std::optional<std::string>& object) {
  if (!object) return false;
  std::string compact;
  for (char c : *object) {
    if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
  }
  compact = to_lower(compact);
  static const char* const NON_TARGETS[] = {"-", "none", "target", "unknown", "notarget", "flatwizard", "n/a"};
  if (compact.empty()) return false;
  for (const char* n : NON_TARGETS) {
    if (compact == n) return false;
  }
  return true;
}

// Brings catalogue designations to one spelling: "messier 031" and "M31" both give "M 31", and
// "ngc 7000a" gives "NGC 7000A". A name that fits no prefix followed by a number keeps its own
// case and wording, with its words joined by single spaces.
std::string normalise_target_name(std::string_view object) {
  const std::string collapsed = join(split(object), " ");
  static const std::vector<std::pair<std::string, std::string>> PREFIXES = {
      {"messier", "M"}, {"ngc", "NGC"},       {"ic", "IC"},     {"lbn", "LBN"},  {"ldn", "LDN"},
      {"sh2", "Sh2"},   {"sh", "Sh2"},        {"abell", "Abell"}, {"barnard", "B"}, {"b", "B"},
      {"collinder", "Cr"}, {"cr", "Cr"},      {"melotte", "Mel"}, {"mel", "Mel"},  {"ugc", "UGC"},
      {"pgc", "PGC"},   {"vdb", "vdB"},       {"m", "M"}};
  const std::string lower = ascii_lower(collapsed);
  // A prefix whose remainder does not fit is passed over and the next one tried. The order
  // matters: "sh2" has to precede "sh", or "sh2155" would be read as number 2155 instead of 155.
  for (const auto& [prefix, canonical] : PREFIXES) {
    if (lower.rfind(prefix, 0) != 0) continue;
    static const std::regex REST(R"(^ *[-_ ]? *([0-9]+) *([a-z])? *$)");
    std::smatch m;
    const std::string rest = lower.substr(prefix.size());
    if (!std::regex_match(rest, m, REST)) continue;
    std::string number = m[1].str();
    // Strips leading zeros but keeps at least one digit, so "031" becomes "31" and "000" becomes
    // "0".
    number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
    return canonical + " " + number + ascii_upper(m[2].str());
  }
  return collapsed;
}

namespace {

// Shifts the capture time back twelve hours and by the site's longitude at 15 degrees per hour, so
// one night keeps one date across midnight. At longitude -75 the shift is -17 hours, and 03:00 UTC
// on 10 March falls on 9 March. Without a usable longitude the shift is twelve hours; without a
// readable capture time the result is empty.
std::string night_of(const fits_reader::FrameMetadata& m) {
  if (!m.captured_at) return {};
  const auto t = parse_iso(*m.captured_at);
  if (!t) return {};
  double shift_hours = -12.0;
  if (m.site_lon && std::isfinite(*m.site_lon)) shift_hours += *m.site_lon / 15.0;
  const int64_t us = t->epoch_us + static_cast<int64_t>(shift_hours * 3600e6);
  int64_t days = us / 86'400'000'000LL;
  // Integer division rounds towards zero, so times before 1970 need this step down to land on the
  // earlier day.
  if (us < 0 && us % 86'400'000'000LL != 0) --days;
  int y = 0;
  unsigned mo = 0, d = 0;
  civil_from_days(days, y, mo, d);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", y, mo, d);
  return text;
}

bool is_type(const std::optional<std::string>& type, std::initializer_list<const char*> types) {
  if (!type) return false;
  for (const char* t : types) {
    if (*type == t) return true;
  }
  return false;
}

// Only lights, flats and dark flats are told apart by filter. Other frames get none even if the
// header names one, so darks taken under different filters can share a session.
std::optional<std::string> session_filter(const fits_reader::FrameMetadata& m) {
  if (!is_type(m.frame_type, {"flat", "light", "dark_flat"}) || !m.filter) return std::nullopt;
  std::string f = strip(*m.filter);
  if (f.empty()) return std::nullopt;
  return f;
}

db::Value opt(const std::optional<std::string>& v) { return db::to_value(v); }
db::Value opt(const std::optional<double>& v) { return db::to_value(v); }
db::Value opt(const std::optional<int64_t>& v) { return db::to_value(v); }

// Plain "=" is never true for NULL in SQL, hence the extra branch. The result has two
// placeholders, so the caller binds the same value twice.
std::string null_safe_eq(const char* column) { return cat("((", column, " IS NULL AND ? IS NULL) OR ", column, " = ?)"); }

}  // namespace

// Works in two passes, so the outcome does not depend on the order of the records: first the
// exposures of flats and lights are collected per night and equipment, then each dark is checked
// against them. A 2.5 s dark becomes a dark flat if the same night and equipment have a 2.5 s flat
// and no 2.5 s light.
int64_t reclassify_dark_flats(std::span<fits_reader::FrameMetadata> records) {
  using Key = std::tuple<std::string, std::string, std::string, std::string>;
  auto key_of = [](const fits_reader::FrameMetadata& m) {
    return Key{night_of(m), m.instrument.value_or(""), m.telescope.value_or(""),
               m.focal_length_mm ? float_text(*m.focal_length_mm) : std::string()};
  };
  // Four fixed decimals make the exposures comparable as text: 2.5 and 2.50001 both give "2.5000".
  auto exposure_key = [](const fits_reader::FrameMetadata& m) {
    return m.exposure_seconds ? format_fixed(*m.exposure_seconds, 4) : std::string();
  };
  std::map<Key, std::set<std::string>> flats, lights;
  for (const auto& m : records) {
    if (m.frame_type == "flat") flats[key_of(m)].insert(exposure_key(m));
    if (m.frame_type == "light") lights[key_of(m)].insert(exposure_key(m));
  }
  int64_t changed = 0;
  for (auto& m : records) {
    if (m.frame_type != "dark" || !m.exposure_seconds) continue;
    const Key k = key_of(m);
    const std::string e = exposure_key(m);
    if (flats[k].contains(e) && !lights[k].contains(e)) {
      m.frame_type = "dark_flat";
      ++changed;
    }
  }
  return changed;
}

// Groups frames by object, night, equipment and filter, then finds or creates a project and
// session for each group, and finally updates the frame rows. The metadata pointers must be set
// and stay valid during the call, and the frame rows must already exist.
AttachCounts attach(db::Session& session, std::span<const WrittenFrame> frames) {
  AttachCounts counts;
  struct Group {
    const fits_reader::FrameMetadata* first = nullptr;
    std::string night;
    std::optional<std::string> filter;
    std::vector<WrittenFrame> frames;
    std::optional<int64_t> project_id;
    int64_t session_id = 0;
  };
  using Key = std::tuple<std::string, std::string, std::string, std::string, std::string, std::string>;
  // Maps a key to a position in `groups` rather than to an address, because the vector may move
  // its elements as it grows. Groups are thereby handled in order of first appearance.
  std::map<Key, size_t> index;
  std::vector<Group> groups;
  for (const WrittenFrame& f : frames) {
    const auto& m = *f.metadata;
    // The control character keeps a frame without an object apart from one whose object is an
    // empty string.
    Key key{m.object.value_or(std::string("\x01")), night_of(m), m.instrument.value_or(""), m.telescope.value_or(""),
            m.focal_length_mm ? float_text(*m.focal_length_mm) : "", session_filter(m).value_or("")};
    auto [it, fresh] = index.try_emplace(key, groups.size());
    if (fresh) groups.push_back(Group{&m, night_of(m), session_filter(m), {}, std::nullopt, 0});
    groups[it->second].frames.push_back(f);
  }
  for (Group& g : groups) {
    const auto& m = *g.first;
    bool names_project = false;
    for (const auto& f : g.frames) {
      // A group made up of flats and dark flats alone neither looks up nor creates a project, even
      // if its header carries an object name.
      if (!is_type(f.metadata->frame_type, {"flat", "dark_flat"})) names_project = true;
    }
    if (is_target(m.object) && names_project) {
      // The raw spelling is looked up first, so an existing alias decides the project before any
      // normalising. Otherwise the normalised name picks or creates the project, and the alias is
      // stored for the next lookup.
      if (auto row = session.query_one("SELECT project_id FROM object_alias WHERE raw_object = ?", {*m.object})) {
        g.project_id = row->integer(0);
      } else {
        const std::string name = normalise_target_name(*m.object);
        if (auto p = session.query_one("SELECT id FROM project WHERE name = ? ORDER BY id LIMIT 1", {name})) {
          g.project_id = p->integer(0);
        } else {
          session.exec("INSERT INTO project (name, status, hidden, in_statistics, created_at) VALUES (?, 'active', 0, 1, ?)",
                       {name, now_text()});
          g.project_id = session.last_insert_id();
          ++counts.projects_created;
        }
        session.exec("INSERT INTO object_alias (raw_object, project_id) VALUES (?, ?)", {*m.object, *g.project_id});
      }
    }
    const std::optional<std::string> night = g.night.empty() ? std::nullopt : std::optional<std::string>(g.night);
    const std::string sql = "SELECT id FROM session WHERE " + null_safe_eq("session_date") + " AND " +
                            null_safe_eq("instrument") + " AND " + null_safe_eq("telescope") + " AND " +
                            null_safe_eq("filter_name") + " AND " + null_safe_eq("project_id") + " AND " +
                            null_safe_eq("focal_length_mm") + " ORDER BY id LIMIT 1";
    // Each value appears twice in a row, in the order of the conditions above. Sessions created
    // for earlier groups are found here too: "M31" and "M 31" on the same night with equal
    // equipment end in one session.
    const db::Params params{opt(night),        opt(night),        opt(m.instrument),      opt(m.instrument),
                            opt(m.telescope),  opt(m.telescope),  opt(g.filter),          opt(g.filter),
                            opt(g.project_id), opt(g.project_id), opt(m.focal_length_mm), opt(m.focal_length_mm)};
    if (auto s = session.query_one(sql, params)) {
      g.session_id = s->integer(0);
    } else {
      session.exec(
          "INSERT INTO session (project_id, session_date, instrument, telescope, focal_length_mm, filter_name, site_lat, "
          "site_lon, site_elev_m) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {opt(g.project_id), opt(night), opt(m.instrument), opt(m.telescope), opt(m.focal_length_mm), opt(g.filter),
           opt(m.site_lat), opt(m.site_lon), opt(m.site_elev_m)});
      g.session_id = session.last_insert_id();
      ++counts.sessions_created;
    }
  }
  for (const Group& g : groups) {
    for (const WrittenFrame& f : g.frames) {
      std::optional<int64_t> project = g.project_id;
      // Darks and bias frames stay in the group's session but carry no project of their own.
      if (is_type(f.metadata->frame_type, {"dark", "bias"})) project.reset();
      session.exec("UPDATE frame SET session_id = ?, project_id = ? WHERE id = ?",
                   {g.session_id, opt(project), f.frame_id});
    }
  }
  return counts;
}

}  // namespace corvane::scan_links
