/*
 * Turns mountinfo text into entries and finds the mount that holds a path, working only on the
 * strings and numbers passed in. Parsing splits a line into fields, undoes the escapes and packs
 * major and minor into a single device number. MountTable indexes its entries by that number; its
 * lists hold positions in entries_, in table order, which the tie-breaking in the lookup depends
 * on.
 */
#include "platform/mount_table.hpp"

#include <charconv>

namespace corvane::platform {
namespace {

// mountinfo escapes blank, tab, newline and backslash as three octal digits.
std::string unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    // An escape needs three octal digits after the backslash; a shorter or different sequence is
    // copied as it stands. "\011" gives 1 << 3 | 1 = 9, a tab.
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
        octal(field[i + 3])) {
      out.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(field[i]);
  }
  return out;
}

// Runs of blanks produce no empty fields. The views point into `line`, so its text must outlive
// them.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::optional<uint64_t> number(std::string_view text) {
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow and empty text set ec, and the end check refuses trailing characters such as in "8x".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

uint64_t linux_device_number(uint64_t major, uint64_t minor) {
  // The low 8 bits of minor stay at the bottom, the low 12 of major start at bit 8, the rest of
  // minor at bit 20 and the rest of major at bit 44. So 8:1 gives 8 * 256 + 1 = 2049, and 0:256
  // gives 1048576.
  return ((major & 0xfffff000ULL) << 32) | ((major & 0xfffULL) << 8) | ((minor & 0xffffff00ULL) << 12) |
         (minor & 0xffULL);
}

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountEntry> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const auto fields = fields_of(text.substr(at, end - at));
    at = end + 1;
    // id parent major:minor root mount-point options [optional fields…] - type source super-options
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // The number of optional fields varies, so type and source are located from the dash. Both
    // must be there; the super options after them may be absent.
    if (fields.size() < 6 || dash + 2 >= fields.size()) continue;
    const auto colon = fields[2].find(':');
    if (colon == std::string_view::npos) continue;
    const auto major = number(fields[2].substr(0, colon));
    const auto minor = number(fields[2].substr(colon + 1));
    if (!major || !minor) continue;
    MountEntry e;
    e.device = linux_device_number(*major, *minor);
    e.root = unescape(fields[3]);
    e.mount_point = unescape(fields[4]);
    e.file_system_type = unescape(fields[dash + 1]);
    e.source = unescape(fields[dash + 2]);
    if (dash + 3 < fields.size()) e.super_options = unescape(fields[dash + 3]);
    if (e.mount_point.empty() || e.mount_point.front() != '/') continue;
    out.push_back(std::move(e));
  }
  return out;
}

std::string mount_subvolume(const MountEntry& entry) {
  if (entry.file_system_type == "btrfs") {
    std::string_view options = entry.super_options;
    size_t at = 0;
    // For "rw,subvol=/@" the first pass sees "rw" and moves to index 3, where the second finds
    // "/@". After the last option `at` is size + 1, which ends the loop.
    while (at <= options.size()) {
      size_t end = options.find(',', at);
      if (end == std::string_view::npos) end = options.size();
      const auto option = options.substr(at, end - at);
      if (option.substr(0, 7) == "subvol=") return std::string(option.substr(7));
      at = end + 1;
    }
  }
  return entry.root == "/" ? std::string() : entry.root;
}

bool posix_path_within(std::string_view path, std::string_view folder) {
  // The general test below would look for a second slash after the root and so refuse "/home".
  if (folder == "/") return !path.empty() && path.front() == '/';
  if (path.size() < folder.size() || path.substr(0, folder.size()) != folder) return false;
  // The character after the prefix must be a slash: "/mnt/a" holds "/mnt/a/b" but not "/mnt/ab".
  return path.size() == folder.size() || path[folder.size()] == '/';
}

MountTable::MountTable(std::vector<MountEntry> entries) : entries_(std::move(entries)) {
  all_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    all_.push_back(i);
    by_device_[entries_[i].device].push_back(i);
  }
}

std::optional<size_t> MountTable::longest(std::string_view path, const std::vector<size_t>& candidates) const {
  std::optional<size_t> best;
  for (size_t i : candidates) {
    const std::string& point = entries_[i].mount_point;
    if (!posix_path_within(path, point)) continue;
    // >= rather than > lets the later of two equally long mount points win.
    if (!best || point.size() >= entries_[*best].mount_point.size()) best = i;
  }
  return best;
}

std::optional<size_t> MountTable::find(std::string_view path, std::optional<uint64_t> device) const {
  if (device) {
    const auto it = by_device_.find(*device);
    if (it != by_device_.end()) {
      // A device match counts only if one of its mount points contains the path; otherwise the
      // whole table is searched.
      if (auto hit = longest(path, it->second)) return hit;
    }
  }
  return longest(path, all_);
}

}  // namespace corvane::platform
