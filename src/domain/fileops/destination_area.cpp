#include "domain/fileops/destination_area.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::destination_area {
namespace {

namespace files = platform::files;
using namespace destination;

const char HEX[] = "0123456789abcdef";

[[noreturn]] void refuse(Issue issue) { throw TargetRefusedError(std::move(issue)); }
[[noreturn]] void area_changed(Issue issue) { throw AreaChangedError(std::move(issue)); }

Issue changed(const fs::path& root, std::string_view why) {
  return Issue(CHANGED, english::CHANGED, {{"path", root}, {"why", std::string(why)}});
}

std::string name_of(const fs::path& folder) { return _short(path_text(folder.filename())); }

// A path's components without the empty name a trailing separator leaves.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> out;
  for (const fs::path& part : path.lexically_normal()) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

bool same_name(const fs::path& a, const fs::path& b, bool windows) {
  return windows ? _same_path(a, b, true) : a == b;
}

// The confirmed anchor of an area, held in `scope`, checked against the recorded identity.
files::Status confirm_anchor(const Area& area, Scope& scope) {
  const Confirmed base = _confirm_base(area.anchor, scope);
  if (!base.status) area_changed(changed(area.root, *base.why));
  if (area.anchor_identity && _identity(*base.status) != area.anchor_identity) {
    area_changed(changed(area.root, WHY_DIFFERENT_FOLDER));
  }
  return *base.status;
}

// The root's folders below the anchor that exist so far (the rest is made when the first file is
// written): a link or a non-folder among them means the area changed. Returns their statuses, so
// the walk down to a target that follows at once need not read them again.
std::vector<files::Status> confirm_own_folders(const Area& area) {
  std::vector<files::Status> found;
  fs::path current = area.anchor;
  for (const std::string& name : area.missing_below_anchor()) {
    current /= text_path(name);
    std::optional<files::Status> status;
    try {
      status = files::status_if_exists(current, false);
    } catch (const std::exception& e) {
      area_changed(changed(area.root, recorded_text(e)));
    }
    if (!status) break;
    if (redirects(*status) || !status->is_folder()) area_changed(changed(area.root, WHY_FOLDER_CHANGED));
    found.push_back(*status);
  }
  return found;
}

#if defined(_WIN32)
// Holds `path` open in `scope` and returns the hold.
const files::Handle& _held_folder(const fs::path& path, Scope& scope) {
  scope.keep(files::hold_folder(path));
  return scope.last();
}

// A guard file in `folder`; its final path proves where it was made. Closing it removes it.
files::Handle _guard(const fs::path& folder) {
  constexpr int TRIES = 16;
  for (int attempt = 0; attempt < TRIES; ++attempt) {
    files::Handle guard;
    try {
      const auto bits = static_cast<uint32_t>(std::stoul(random_hex(3), nullptr, 16));
      guard = files::create_guard(folder / text_path(guard_name(bits)));
    } catch (const OSError& e) {
      if (e.windows_code() == 80) continue;
      throw;
    }
    if (!_same_path(files::_final_path(guard).parent_path(), folder)) {
      refuse(Issue(LINKED, english::LINKED_TURNED, {{"name", name_of(folder)}}));
    }
    return guard;
  }
  throw FileExistsError(os_error_text(EEXIST, "no free name for a guard file", path_text(folder)), EEXIST);
}
#endif

}  // namespace

// ----- Scope -----

Scope& Scope::operator=(Scope&& other) noexcept {
  if (this != &other) {
    release();
    handles_ = std::move(other.handles_);
  }
  return *this;
}

void Scope::keep(files::Handle handle) { handles_.push_back(std::move(handle)); }

const files::Handle& Scope::last() const { return handles_.back(); }

void Scope::release() noexcept {
  while (!handles_.empty()) handles_.pop_back();
}

// ----- Helpers -----

std::optional<std::vector<std::string>> names_below(const fs::path& path, const fs::path& base, bool windows) {
  const std::vector<fs::path> of_path = components(path);
  const std::vector<fs::path> of_base = components(base);
  if (of_base.size() > of_path.size()) return std::nullopt;
  for (size_t i = 0; i < of_base.size(); ++i) {
    if (!same_name(of_path[i], of_base[i], windows)) return std::nullopt;
  }
  std::vector<std::string> names;
  for (size_t i = of_base.size(); i < of_path.size(); ++i) names.push_back(path_text(of_path[i]));
  return names;
}

fs::path _resolved(const fs::path& path) {
  const fs::path absolute = path.is_absolute() ? path : fs::absolute(path);
  // A path of plain names that resolves whole resolves to what resolving it name by name gives,
  // in one look-up instead of one per name and its ancestors; anything else takes the long way.
  bool plain = true;
  for (const fs::path& part : absolute.relative_path()) {
    if (part.empty() || part == "." || part == "..") {
      plain = false;
      break;
    }
  }
  if (plain && absolute.has_relative_path()) {
    try {
      return files::real_path(absolute);
    } catch (const std::exception&) {
      // a missing or unreadable part: the walk keeps the rest as written
    }
  }
  return _resolved_by_names(absolute);
}

fs::path _resolved_by_names(const fs::path& absolute) {
  fs::path current = absolute.root_path();
  bool existing = true;
  for (const fs::path& part : absolute.relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      current = current.parent_path();
      continue;
    }
    current /= part;
    if (!existing) continue;
    try {
      current = files::real_path(current);
    } catch (const std::exception&) {
      existing = false;  // from here on the path is kept as written
    }
  }
  return current;
}

std::string guard_name(uint32_t random_bits) {
  std::string out = ".~";
  for (int shift = 20; shift >= 0; shift -= 4) out += HEX[(random_bits >> shift) & 0xF];
  return out;
}

// ----- Area -----

std::vector<std::string> Area::missing_below_anchor() const {
  return names_below(root, anchor, rules.windows).value_or(std::vector<std::string>{});
}

std::vector<std::string> Area::key(const std::vector<std::string>& names) const { return rules.path_key(names); }

bool Area::crosses_file_system(const fs::path& source) const {
  if (!anchor_identity) return true;
  try {
    return files::status(source, true).device != anchor_identity->device;
  } catch (const std::exception&) {
    return true;
  }
}

void Area::confirm(uint64_t required_bytes) const {
  if (issue) area_changed(*issue);
  {
    Scope scope;
    confirm_anchor(*this, scope);
    confirm_own_folders(*this);
  }
  if (required_bytes == 0) return;
  const std::optional<uint64_t> free = destination_area::free_bytes(root);
  if (free && *free < required_bytes) {
    area_changed(Issue(NO_SPACE, english::NO_SPACE,
                       {{"needed", static_cast<int64_t>(std::min<uint64_t>(required_bytes, INT64_MAX))},
                        {"free", static_cast<int64_t>(std::min<uint64_t>(*free, INT64_MAX))}}));
  }
}

Scope Area::writing(const fs::path& folder) const {
  const std::optional<std::vector<std::string>> names = names_below(folder, root, rules.windows);
  if (!names) refuse(Issue(OUTSIDE, english::OUTSIDE_FOLDER, {{"path", folder}}));
  for (const std::string& name : *names) {
    if (auto issue = name_issue(name, rules.windows)) refuse(std::move(*issue));
  }
  std::vector<std::string> way = missing_below_anchor();
  way.insert(way.end(), names->begin(), names->end());
  Scope scope;
  const files::Status base = confirm_anchor(*this, scope);
  // The root's own folders made since approval belong to the area: one of them replaced by a
  // link or a file changes the area itself, not just this target.
  const std::vector<files::Status> own = confirm_own_folders(*this);
  _hold_way(anchor, way, scope, true, base.device, &own);
  return scope;
}

std::optional<uint64_t> Area::free_bytes() const { return destination_area::free_bytes(root); }

bool is_write_check_name(std::string_view name) {
  if (!name.starts_with(WRITE_CHECK_PREFIX)) return false;
  const std::string_view digits = name.substr(WRITE_CHECK_PREFIX.size());
  return digits.size() == 16 && std::all_of(digits.begin(), digits.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

void check_writing(const fs::path& folder) {
  // A check killed between its create and its remove left its scratch file: the next check in the
  // folder takes it away, and only what is provably such a file.
  try {
    for (const std::string& name : files::list_names(folder, SIZE_MAX)) {
      if (!is_write_check_name(name)) continue;
      const fs::path left = folder / fs::path(name);
      try {
        const std::optional<files::Status> status = files::status_if_exists(left, false);
        if (status && status->is_regular() && status->size == 0) files::unlink(left);
      } catch (const std::exception&) {
        // Another check's file, gone meanwhile, or one that cannot be removed: it stays.
      }
    }
  } catch (const std::exception&) {
    // A folder that cannot be listed still answers whether it takes a new file.
  }
  // A name nobody else uses, removed at once: the one write a check makes.
  const fs::path scratch = folder / (std::string(WRITE_CHECK_PREFIX) + random_hex(8));
  files::create_exclusive(scratch).close();
  try {
    files::unlink(scratch);
  } catch (const std::exception&) {
    // Writing works, which is what was asked; the scratch file is harmless and named as ours.
  }
}

std::optional<Issue> write_issue(const fs::path& folder) {
  try {
    check_writing(folder);
  } catch (const OSError& e) {
    const int number = e.error_number();
    std::string why = number != 0 ? std::string(std::strerror(number)) : recorded_text(e);
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return Issue(NOT_WRITABLE, english::NOT_WRITABLE, {{"path", folder}, {"why", why}});
  }
  return std::nullopt;
}

Area approve(const fs::path& chosen) {
  Area area;
  area.root = _resolved(chosen);
  fs::path current = area.root;
  std::optional<files::Status> status;
  for (;;) {
    try {
      status = files::status(current, false);
      break;
    } catch (const OSError& e) {
      const bool missing = e.error_number() == ENOENT || e.error_number() == ENOTDIR;
      if (!missing || current == current.parent_path() || !current.has_relative_path()) break;
      current = current.parent_path();
    } catch (const std::exception&) {
      break;
    }
  }
  area.anchor = current;
  if (!status) {
    area.issue = Issue(UNREACHABLE, english::UNREACHABLE, {{"path", area.root}});
  } else if (!status->is_folder() || redirects(*status)) {
    area.issue = Issue(NOT_A_FOLDER_ROOT, english::NOT_A_FOLDER_ROOT, {{"path", area.anchor}});
  }
  const PathLimits limits = _path_limits(status ? area.anchor : area.root.root_path());
  area.file_path_limit = limits.file;
  area.folder_path_limit = limits.folder;
  // Where the plan will write first: a folder that refuses writing fails the check, not every file.
  if (!area.issue) area.issue = write_issue(area.anchor);
  if (!area.issue || area.issue->code() == NOT_WRITABLE) {
    area.anchor_identity = _identity(*status);
    area.rules = name_rules(area.anchor);
    area.name_limit = _name_limit(area.anchor);
  } else {
    area.rules = NameRules{.case_insensitive = WINDOWS, .normalisation_insensitive = false, .measured = false};
    area.name_limit = 255;
  }
  return area;
}

// ----- Targets -----

const std::optional<files::Status>& Targets::folder_status(const fs::path& folder) {
  const std::string key = path_text(folder);
  auto found = folders_.find(key);
  if (found == folders_.end()) {
    // Returned whole on both paths: GCC 12 builds a call's result straight into the variable
    // assigned from it and drops that variable's earlier "empty", so after a caught failure the
    // variable held whatever the stack held (an unreadable folder then read as a file).
    bool unreadable = false;
    const std::optional<files::Status> status = [&]() -> std::optional<files::Status> {
      try {
        return files::status_if_exists(folder, false);
      } catch (const std::exception&) {
        unreadable = true;  // counts as missing: the write will meet it
        return std::nullopt;
      }
    }();
    if (!status && !unreadable) absent_.insert(key);
    found = folders_.emplace(key, status).first;
  }
  return found->second;
}

namespace {

// The key of the folder names of a target (all names but the last): each name after its length,
// so no two lists of names share a key.
std::string way_key(const std::vector<std::string>& names) {
  std::string key;
  for (size_t at = 0; at + 1 < names.size(); ++at) {
    const uint64_t size = names[at].size();
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key += names[at];
  }
  return key;
}

}  // namespace

std::optional<Issue> Targets::walk(const std::vector<std::string>& names, bool& below_absent) {
  const bool windows = area_.rules.windows;
  const std::optional<uint64_t> device =
      area_.anchor_identity ? std::optional<uint64_t>(area_.anchor_identity->device) : std::nullopt;
  fs::path folder = area_.anchor;
  bool existing = true;
  const size_t own = names.empty() ? 0 : names.size() - 1;
  for (size_t at = 0; at < below_anchor_.size() + own; ++at) {
    folder /= text_path(at < below_anchor_.size() ? below_anchor_[at] : names[at - below_anchor_.size()]);
    if (existing) {
      const std::optional<files::Status>& status = folder_status(folder);
      if (status) {
        try {
          _refuse(folder, *status, device);
        } catch (const TargetRefusedError& e) {
          return e.issue();
        }
        continue;
      }
      existing = false;
      below_absent = absent_.contains(path_text(folder));
    }
    const int64_t folder_length = units(path_text(folder), windows);
    if (folder_length > area_.folder_path_limit) {
      return Issue(PATH_TOO_LONG, english::FOLDER_PATH_TOO_LONG,
                   {{"length", folder_length}, {"limit", area_.folder_path_limit}});
    }
  }
  return std::nullopt;
}

std::optional<Issue> Targets::issue(const std::vector<std::string>& names, bool copies) {
  if (area_.issue) return area_.issue;
  const bool windows = area_.rules.windows;
  const auto refused = [&](const std::string& name) -> std::optional<Issue> {
    if (auto issue = name_issue(name, windows)) return issue;
    const int64_t length = units(name, windows);
    if (length > area_.name_limit) {
      return Issue(NAME_TOO_LONG, english::NAME_TOO_LONG,
                   {{"name", _short(name)}, {"length", length}, {"limit", area_.name_limit}});
    }
    return std::nullopt;
  };
  // Only the last name differs between the targets of one folder; the root itself has no way.
  Way alone;
  Way& way = names.empty() ? alone : ways_[way_key(names)];
  if (!way.named) {
    way.named = true;
    for (size_t at = 0; at + 1 < names.size() && !way.refused; ++at) way.refused = refused(names[at]);
  }
  if (way.refused) return way.refused;
  if (!names.empty()) {
    if (auto last = refused(names.back())) return last;
  }
  const int64_t name_length = names.empty() ? 0 : units(names.back(), windows);
  if (way.prefix < 0) {
    // Joining a plain name only appends it to the folder's path, so the rest is the same for
    // every target of the folder.
    fs::path target = area_.root;
    for (const std::string& name : names) target /= text_path(name);
    way.prefix = units(path_text(target), windows) - name_length;
    way.parent = units(path_text(target.parent_path()), windows);
  }
  int64_t length = way.prefix + name_length;
  const int64_t room = copies ? PARTIAL_NAME_LENGTH : (windows ? GUARD_NAME_LENGTH : 0);
  if (room > 0) length = std::max(length, way.parent + 1 + room);
  if (length > area_.file_path_limit) {
    return Issue(PATH_TOO_LONG, english::PATH_TOO_LONG, {{"length", length}, {"limit", area_.file_path_limit}});
  }
  if (!way.walked) way.walked = walk(names, way.below_absent);
  return *way.walked;
}

std::optional<Reason> Targets::occupant(const std::vector<std::string>& names) const {
  if (!absent_.empty() && !names.empty()) {
    // Nothing can sit below a folder this plan already found missing: no look-up for each of
    // the thousands of targets a new tree gets.
    const auto way = ways_.find(way_key(names));
    if (way != ways_.end() && way->second.walked) {
      // Walked down to the folder already: the walk knows whether it met a missing one.
      if (way->second.below_absent) return std::nullopt;
    } else {
      fs::path folder = area_.anchor;
      const size_t own = names.size() - 1;
      for (size_t at = 0; at < below_anchor_.size() + own; ++at) {
        folder /= text_path(at < below_anchor_.size() ? below_anchor_[at] : names[at - below_anchor_.size()]);
        const std::string key = path_text(folder);
        if (absent_.contains(key)) return std::nullopt;
        if (!folders_.contains(key)) break;
      }
    }
  }
  fs::path target = area_.root;
  for (const std::string& name : names) target /= text_path(name);
  std::optional<files::Status> status;
  try {
    status = files::status_if_exists(target, false);
  } catch (const std::exception&) {
    return Reason(Issue(OCCUPIED, english::OCCUPIED_UNREADABLE));
  }
  if (!status) return std::nullopt;
  if (redirects(*status)) return Reason(Issue(LINKED_TARGET, english::LINKED_TARGET));
  if (!status->is_regular()) return Reason(Issue(OCCUPIED, english::OCCUPIED));
  return Reason(std::string(FILE_THERE));
}

std::optional<uint64_t> free_bytes(const fs::path& folder) {
  try {
    fs::path current = folder;
    while (!files::status_if_exists(current, true) && current.has_relative_path() &&
           current != current.parent_path()) {
      current = current.parent_path();
    }
    return files::free_bytes(current);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// ----- Held folders and ways back -----

void _refuse(const fs::path& folder, const files::Status& status, std::optional<uint64_t> device) {
  if (redirects(status)) refuse(Issue(LINKED, english::LINKED, {{"name", name_of(folder)}}));
  if (!status.is_folder()) refuse(Issue(NOT_A_FOLDER, english::NOT_A_FOLDER, {{"name", name_of(folder)}}));
  if (device && status.device != *device) {
    refuse(Issue(OTHER_VOLUME, english::OTHER_VOLUME, {{"name", name_of(folder)}}));
  }
}

Confirmed _confirm_base(const fs::path& base, Scope& scope) {
  files::Status status;
  fs::path real;
  try {
#if defined(_WIN32)
    const files::Handle& held = _held_folder(base, scope);
#else
    (void)scope;
#endif
    status = files::status(base, false);
    if (redirects(status) || !status.is_folder()) return {std::nullopt, std::string(WHY_LINK_OR_NOT_FOLDER)};
#if defined(_WIN32)
    if (_identity(held.status()) != _identity(status)) return {std::nullopt, std::string(WHY_REPLACED)};
    real = files::_final_path(held);
#else
    real = _resolved(base);
#endif
  } catch (const std::exception& e) {
    return {std::nullopt, recorded_text(e)};
  }
  if (!_same_path(real, base)) return {std::nullopt, std::string(WHY_LEADS_ELSEWHERE)};
  return {status, std::nullopt};
}

fs::path _hold_way(const fs::path& base, const std::vector<std::string>& names, Scope& scope, bool create,
                   std::optional<uint64_t> device, const std::vector<files::Status>* known) {
  fs::path current = base;
  size_t at = 0;
#if defined(_WIN32)
  // Sits in the parent while a folder is made in it, so the parent cannot become a junction
  // meanwhile; closed (and so removed) once the new folder is held, or on any failure.
  files::Handle temporary_guard;
#endif
  for (const std::string& name : names) {
    const fs::path child = current / text_path(name);
    std::optional<files::Status> status =
        known && at < known->size() ? std::optional<files::Status>((*known)[at]) : files::status_if_exists(child, false);
    ++at;
    if (!status) {
      if (!create) files::status(child, false);  // raises the not-found failure
#if defined(_WIN32)
      if (!temporary_guard.is_open()) temporary_guard = _guard(current);
#endif
      try {
        files::make_folder(child);
      } catch (const OSError& e) {
        if (e.error_number() != EEXIST) throw;  // made by another run meanwhile
      }
      status = files::status(child, false);
    }
    _refuse(child, *status, device);
#if defined(_WIN32)
    const files::Handle& held = _held_folder(child, scope);
    if (_identity(held.status()) != _identity(*status) || redirects(files::status(child, false)) ||
        !_same_path(files::_final_path(held), child)) {
      refuse(Issue(LINKED, english::LINKED_REPLACED, {{"name", name_of(child)}}));
    }
    temporary_guard.close();
#endif
    current = child;
  }
#if defined(_WIN32)
  scope.keep(_guard(current));
#else
  (void)scope;
#endif
  return current;
}

namespace {

// `_nearest_existing` with the status it read there (absent when nothing exists).
std::pair<fs::path, std::optional<files::Status>> nearest_existing(const fs::path& folder) {
  fs::path current = folder;
  for (;;) {
    std::optional<files::Status> status = files::status_if_exists(current, false);
    if (status) return {current, status};
    if (!current.has_relative_path() || current == current.parent_path()) return {current, std::nullopt};
    current = current.parent_path();
  }
}

}  // namespace

fs::path _nearest_existing(const fs::path& folder) { return nearest_existing(folder).first; }

std::optional<Issue> return_issue(const fs::path& target) {
  if (!target.is_absolute()) return Issue(ABSOLUTE, english::ABSOLUTE_RECORDED, {{"path", target}});
  const std::string rest = path_text(target.relative_path());
  if (rest.empty()) return Issue(EMPTY_NAME, english::EMPTY_NAME);
  try {
    split_relative(rest);
  } catch (const TargetRefusedError& e) {
    return e.issue();
  }
  return std::nullopt;
}

std::optional<std::string> route_of(const fs::path& folder) {
  if (!folder.is_absolute()) return std::nullopt;
  try {
    return path_text(files::real_path(folder));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

HeldPath returning(const fs::path& target, const std::optional<std::string>& route) {
  if (auto issue = return_issue(target)) refuse(std::move(*issue));
  const fs::path folder = target.parent_path();
  const bool recorded = route && !route->empty();
  const fs::path expected = recorded ? text_path(*route) : folder;
  const auto [existing, existing_status] = nearest_existing(folder);
  fs::path now;
  fs::path real;
  try {
    real = files::real_path(existing);
    now = real;
    for (const std::string& name : names_below(folder, existing).value_or(std::vector<std::string>{})) {
      now /= text_path(name);
    }
  } catch (const std::exception&) {
    refuse(Issue(UNREACHABLE, english::UNREACHABLE, {{"path", folder}}));
  }
  if (!_same_path(now, expected)) {
    if (recorded) refuse(Issue(ROUTE_CHANGED, english::ROUTE_CHANGED, {{"path", folder}}));
    refuse(Issue(ROUTE_UNCONFIRMED, english::ROUTE_UNCONFIRMED, {{"path", folder}}));
  }
  HeldPath out;
#if !defined(_WIN32)
  // Nothing is held here: when the way back is the recorded folder itself, the look just taken
  // is the base's confirmation (a real folder that resolves to its own path), not read twice.
  // With a test seam the second look is taken, so that both ways can be compared.
  if (expected == folder && existing_status && !redirects(*existing_status) && existing_status->is_folder() &&
      _same_path(real, existing) && !files::detail::seam_installed()) {
    _hold_way(existing, names_below(expected, existing).value_or(std::vector<std::string>{}), out.scope, true,
              std::nullopt);
    out.path = expected / target.filename();
    return out;
  }
#endif
  const fs::path base = _nearest_existing(expected);
  if (!_confirm_base(base, out.scope).status) refuse(Issue(ROUTE_CHANGED, english::ROUTE_CHANGED, {{"path", folder}}));
  _hold_way(base, names_below(expected, base).value_or(std::vector<std::string>{}), out.scope, true, std::nullopt);
  out.path = expected / target.filename();
  return out;
}

HeldPath holding_source(const fs::path& source, const std::optional<std::string>& route) {
  const fs::path folder = source.parent_path();
  const std::optional<std::string> real = route_of(folder);
  HeldPath out;
  if (!real) {
    out.path = source;
    return out;
  }
  if (route && !_same_path(text_path(*real), text_path(*route))) {
    refuse(Issue(SOURCE_ROUTE_CHANGED, english::SOURCE_ROUTE_CHANGED, {{"path", folder}}));
  }
#if defined(_WIN32)
  const fs::path real_folder = text_path(*real);
  const files::Handle& held = _held_folder(real_folder, out.scope);
  if (redirects(files::status(real_folder, false)) || !_same_path(files::_final_path(held), real_folder)) {
    refuse(Issue(SOURCE_ROUTE_CHANGED, english::SOURCE_ROUTE_CHANGED, {{"path", folder}}));
  }
#endif
  out.path = text_path(*real) / source.filename();
  return out;
}

HeldFile taking_from(const fs::path& path, const fs::path& root, const std::optional<file_transfer::Identity>& identity,
                     const std::optional<file_transfer::Reference>& reference) {
  if (auto issue = return_issue(path)) refuse(std::move(*issue));
  Scope scope;
  if (const auto names = names_below(path.parent_path(), root)) {
    const Confirmed base = _confirm_base(root, scope);
    if (!base.status) refuse(changed(root, *base.why));
    _hold_way(root, *names, scope, false, std::nullopt);
  }
  HeldFile out{std::move(scope), file_transfer::Pinned::take(path, true)};
  const bool other_file = identity && file_transfer::Pinned::identity_of(out.file.held_status()) != identity;
  if (other_file || (reference && reference->is_set() && !reference->holds_for(out.file))) {
    refuse(Issue(SOURCE_REPLACED, english::SOURCE_REPLACED, {{"path", path}}));
  }
  return out;
}

}  // namespace corvane::destination_area
