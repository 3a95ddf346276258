/*
 * Settles where files copied out of the archive go and whether they can go there: it builds safe
 * names and calibration folders, looks up sources, and judges targets and the destination root. It
 * keeps no state of its own. A plan carries its state in the `targets` and `claimed` arguments
 * handed to `check_target` for one file after another, so the order of calls decides which of two
 * clashing files is refused. The copying itself is left to the transfer engine.
 */
#include "domain/fileops/file_output.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "db/crud.hpp"
#include "domain/fileops/file_transfer.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "platform/file_hash.hpp"
#include "platform/file_system.hpp"
#include "util/text.hpp"

namespace corvane::file_output {

namespace files = platform::files;
using destination::Reason;

// Text outside the list does not block, and that includes a status this code does not know.
bool is_blocking(std::string_view status) {
  return std::find(BLOCKING.begin(), BLOCKING.end(), status) != BLOCKING.end();
}

std::string kind_folder(std::string_view kind) {
  if (kind == "dark") return "Darks";
  if (kind == "bias") return "Bias";
  if (kind == "flat") return "Flats";
  if (kind == "dark_flat") return "Dark flats";
  return std::string(kind);
}

// Ending each part with a separator keeps different splits apart: the parts "a" and "bc" give
// "a/bc/", while "ab" and "c" give "ab/c/".
std::string target_key(const destination_area::Area& area, const std::vector<std::string>& names) {
  std::string key;
  for (const std::string& part : area.key(names)) {
    key += part;
    key.push_back('/');  // never part of a name
  }
  return key;
}

TargetCheck check_target(destination_area::Targets& targets, std::set<std::string>& claimed, std::string_view relative,
                         bool copies, std::string_view clash) {
  const bool windows = targets.area().rules.windows;
  std::vector<std::string> names;
  try {
    // A text that cannot be split has no key, so this refusal leaves `claimed` as it was.
    names = destination::split_relative(relative, windows);
  } catch (const destination::DestinationError& e) {
    return {std::string(TARGET_INVALID), Reason(e.issue()), false};
  }
  const std::string key = target_key(targets.area(), names);
  if (claimed.contains(key)) return {std::string(TARGET_CONFLICT), Reason(std::string(clash)), false};
  // Claimed before the destination is looked at, so a later file with the same key is reported as
  // a clash even if this one is refused below.
  claimed.insert(key);
  if (auto issue = targets.issue(names, copies)) return {std::string(TARGET_INVALID), Reason(*issue), false};
  const std::optional<Reason> occupant = targets.occupant(names);
  if (!occupant) return {std::string(READY), std::nullopt, false};
  // Ready does not mean free here: the caller has to look at `file_there` and decide what the
  // existing file means. An occupant that carries an issue, or any other text, is a conflict.
  if (!occupant->issue() && occupant->text() == destination_area::FILE_THERE) {
    return {std::string(READY), std::nullopt, true};
  }
  return {std::string(TARGET_CONFLICT), *occupant, false};
}

std::optional<platform::files::Status> regular_source(const std::optional<fs::path>& path) {
  if (!path) return std::nullopt;
  try {
    auto status = platform::files::status_if_exists(*path, true);
    if (status && status->is_regular()) return status;
  } catch (const std::exception&) {
    // An entry that cannot be read is a source that cannot be reached now.
  }
  return std::nullopt;
}

namespace {

// A path's folder and name, from its native text, as `parent_path` and `filename` give them. On
// POSIX a text whose last separator stands alone between a folder and a plain name splits at it,
// without parsing.
std::pair<fs::path::string_type, fs::path::string_type> folder_and_name(const fs::path::string_type& text) {
#if !defined(_WIN32)
  const size_t cut = text.rfind('/');
  // "/data/a.fits" splits at 5 into "/data" and "a.fits". A name directly below "/", a doubled or
  // trailing separator, and a text without a separator go to the path parser, which knows their
  // special rules.
  if (cut != std::string::npos && cut > 0 && text[cut - 1] != '/' && cut + 1 < text.size()) {
    std::string name = text.substr(cut + 1);
    if (name != "." && name != "..") return {text.substr(0, cut), std::move(name)};
  }
#endif
  const fs::path path(text);
  return {path.parent_path().native(), path.filename().native()};
}

}  // namespace

// Groups the paths by folder and remembers each one's position, so results come back in the order
// of the input. For "/a/x", "/b/y" and "/a/z" the folder "/a" holds positions 0 and 2 and "/b"
// holds 1, which makes two folder lookups for three files. A null path keeps an empty result.
std::vector<std::optional<platform::files::Status>> regular_sources(
    const std::vector<const fs::path::string_type*>& natives) {
  std::vector<std::optional<platform::files::Status>> out(natives.size());
  struct Folder {
    std::vector<size_t> members;
    std::vector<fs::path::string_type> names;
  };
  std::unordered_map<fs::path::string_type, Folder> folders;
  for (size_t at = 0; at < natives.size(); ++at) {
    if (!natives[at]) continue;
    auto [folder, name] = folder_and_name(*natives[at]);
    Folder& members = folders[std::move(folder)];
    members.members.push_back(at);
    members.names.push_back(std::move(name));
  }
  for (const auto& [folder, members] : folders) {
    std::vector<files::NameStatus> found = files::statuses_in(fs::path(folder), members.names);
    // `members` and `names` grow together, and `found` is read by the same index, so it must hold
    // one entry for each name in the order asked.
    for (size_t i = 0; i < members.members.size(); ++i) {
      // Whatever the error, as for one path: a source that cannot be reached now.
      if (found[i].status && found[i].status->is_regular()) out[members.members[i]] = std::move(found[i].status);
    }
  }
  return out;
}

fs::path::string_type below_root_text(const fs::path& root, const std::string& relative) {
#if !defined(_WIN32)
  // An absolute text takes the slower way below, where `operator/` lets it replace the root
  // instead of being appended to it.
  if (relative.empty() || relative.front() != '/') {
    std::string text;
    text.reserve(root.native().size() + 1 + relative.size());
    text = root.native();
    // A root such as "/" or "/out/" has no file name and already ends in a separator; "/out" needs
    // one, giving "/out/a/b" for "a/b".
    if (root.has_filename()) text += '/';
    text += relative;
    return text;
  }
#endif
  return below_root(root, destination::text_path(relative)).native();
}

fs::path below_root(const fs::path& root, const fs::path& relative) {
#if defined(_WIN32)
  return root / relative;
#else
  if (relative.has_root_directory()) return root / relative;
  return fs::path(root.native() + (root.has_filename() ? "/" : "") + relative.native());
#endif
}

std::string copy_verified(const fs::path& source, const fs::path& target, file_transfer::SourceCheck check,
                          const std::optional<std::string>& recorded, file_transfer::CopyCache cache,
                          const file_transfer::ReadAhead* ahead) {
  return file_transfer::copy(source, target, check, recorded, cache, ahead);
}

bool same_file_content(const fs::path& source, const fs::path& target) {
  try {
    const auto a = files::status(source, true);
    const auto b = files::status(target, true);
    // Comparing sizes first spares reading both files in full when they cannot match.
    if (!a.is_regular() || !b.is_regular() || a.size != b.size) return false;
    return platform::file_hash(source) == platform::file_hash(target);
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<uint64_t> free_bytes(const fs::path& root) { return destination_area::free_bytes(root); }

std::optional<std::string> destination_issue(db::Session& session, const fs::path& root) {
  const auto rows = session.query(
      "SELECT sr.relative_path, sl.last_known_mount FROM scan_root AS sr "
      "JOIN storage_location AS sl ON sl.id = sr.storage_location_id ORDER BY sr.id");
  for (const db::Row& row : rows) {
    // The try sits inside the loop so that one bad row does not keep the remaining folders from
    // being compared.
    try {
      fs::path folder = destination::text_path(row.text(0));
      const auto mount = row.opt_text(1);
      // The stored folder is normally relative to its volume: "captures" on the mount "/mnt/a" is
      // compared as "/mnt/a/captures". Without a known mount it is compared as stored.
      if (!folder.is_absolute() && mount && !mount->empty()) folder = destination::text_path(*mount) / folder;
      if (destination_area::names_below(root, folder)) return std::string(INSIDE_SCANNED);
    } catch (const std::exception&) {
      // A folder that cannot be compared is passed over.
    }
  }
  return std::nullopt;
}

std::optional<WriteIssue> write_issue(const fs::path& root) {
  // Declared outside the try so that the handler can name the folder the walk had reached when the
  // error came.
  fs::path folder = root;
  try {
    // The output creates the missing folders: their nearest existing parent must take them.
    while (!folder.empty() && !files::status_if_exists(folder, true)) {
      // The top of a file system is its own parent; without this the walk would never end when
      // even that is missing. With only "/out" present, "/out/new/run" is tested at "/out".
      if (folder == folder.parent_path()) break;
      folder = folder.parent_path();
    }
    destination_area::check_writing(folder);
  } catch (const std::exception& e) {
    return WriteIssue{folder, recorded_text(e)};
  }
  return std::nullopt;
}

std::string fallback_name(int64_t frame_id) { return "frame-" + std::to_string(frame_id) + ".fits"; }

// The stored name wins even when the file on disk is called something else. Frame 7 with neither a
// stored name nor a source becomes "frame-7.fits".
std::string output_name(const db::Frame& frame, const std::optional<fs::path>& source) {
  const std::string fallback = fallback_name(frame.id);
  std::string name;
  if (frame.file_name && !frame.file_name->empty()) {
    name = *frame.file_name;
  } else if (source && !source->filename().empty()) {
    name = destination::path_text(source->filename());
  } else {
    name = fallback;
  }
  const auto safe = organizer::sanitise(name, fallback);
  // Sanitising can leave nothing or an empty text, and an empty name would make the target its own
  // folder.
  return safe && !safe->empty() ? *safe : fallback;
}

namespace {

std::string segment(const std::optional<std::string>& value, std::string_view fallback) {
  const auto safe = organizer::sanitise(value, std::string(fallback));
  return safe && !safe->empty() ? *safe : std::string(fallback);
}

}  // namespace

std::string number_segment(std::optional<double> value, std::string_view fallback, std::string_view prefix,
                           std::string_view suffix) {
  if (!value) return std::string(fallback);
  char buffer[64];
  // %g keeps six significant digits and drops trailing zeros: 300.0 becomes "300", and 300.00001
  // does too, so values that close share a folder. The longest %g text fits the buffer easily.
  std::snprintf(buffer, sizeof buffer, "%g", *value);
  return segment(std::string(prefix) + buffer + std::string(suffix), fallback);
}

// Flats are grouped by night and filter, dark flats by camera, night and exposure, and any other
// kind by camera and one combined folder. A dark of 300 s at gain 100 and -10 degrees gets "300 s
// - gain 100 - -10 C" as its last folder, provided sanitising changes nothing.
fs::path calibration_hierarchy(const db::Frame& frame, const selected_sets::SelectedSet& selected) {
  std::vector<std::string> names{std::string(CALIBRATION_FOLDER), kind_folder(selected.kind)};
  const std::string camera = segment(frame.instrument, UNKNOWN_CAMERA);
  const std::string exposure = number_segment(frame.exposure_seconds, UNKNOWN_EXPOSURE, "", " s");
  if (selected.kind == "flat") {
    names.push_back(segment(selected.night, UNKNOWN_NIGHT));
    names.push_back(segment(frame.filter, UNKNOWN_FILTER));
  } else if (selected.kind == "dark_flat") {
    names.insert(names.end(), {camera, segment(selected.night, UNKNOWN_NIGHT), exposure});
  } else {
    const std::string gain = number_segment(frame.gain, UNKNOWN_GAIN, "gain ");
    const std::string temperature = number_segment(frame.set_temp_c, UNKNOWN_TEMPERATURE, "", " C");
    names.insert(names.end(), {camera, exposure + " - " + gain + " - " + temperature});
  }
  fs::path out;
  // Each name has been through `segment` or is a fixed text, apart from an unrecognised kind,
  // which `kind_folder` passes on unchanged.
  for (const std::string& name : names) out /= destination::text_path(name);
  return out;
}

}  // namespace corvane::file_output
