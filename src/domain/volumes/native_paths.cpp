/*
 * Splits, trims, compares and joins path strings by the rules of a given system, which need not be
 * the one running. It works on text alone and never touches the disk. Trimming and parent lookup
 * both rest on the anchor, the root part that must not be cut away, and the anchor in turn rests
 * on the drive. Comparisons reduce both sides to one spelling first.
 */
#include "domain/volumes/native_paths.hpp"

#include "util/text.hpp"

namespace corvane::native_paths {
namespace {

bool windows(System system) { return system == System::Windows; }

// One comparable spelling: "/" separators, no trailing separator, case folded on Windows.
std::string comparable(std::string_view path, System system) {
  // On Windows "C:\Data\" and "c:/data" both end up as "c:/data"; elsewhere only trailing
  // separators are dropped.
  std::string out = without_trailing_separators(path, system);
  if (!windows(system)) return out;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return casefold(out);
}

}  // namespace

// Outside Windows a backslash is an ordinary file name character, so it must not split a path
// there.
bool is_separator(char c, System system) { return c == '/' || (windows(system) && c == '\\'); }

std::string drive(std::string_view path, System system) {
  if (!windows(system) || path.size() < 2) return {};
  if (is_separator(path[0], system) && is_separator(path[1], system) &&
      (path.size() == 2 || !is_separator(path[2], system))) {
    // \\host\share: the drive ends at the separator after the share name.
    size_t host_end = 2;
    while (host_end < path.size() && !is_separator(path[host_end], system)) ++host_end;
    // A host without a share, such as "\\host", has no drive.
    if (host_end == 2 || host_end >= path.size()) return {};
    size_t share_end = host_end + 1;
    while (share_end < path.size() && !is_separator(path[share_end], system)) ++share_end;
    if (share_end == host_end + 1) return {};
    return std::string(path.substr(0, share_end));
  }
  if (path[1] == ':') return std::string(path.substr(0, 2));
  return {};
}

std::string anchor(std::string_view path, System system) {
  const std::string d = drive(path, system);
  const bool rooted = path.size() > d.size() && is_separator(path[d.size()], system);
  // "C:foo" has a drive but no root, so its anchor is empty, while "\\host\share" gains the
  // closing separator.
  if (!rooted) return d.size() > 2 ? d + "\\" : std::string();  // a UNC drive is always rooted
  return d + (windows(system) ? "\\" : "/");
}

std::string without_trailing_separators(std::string_view path, System system) {
  const std::string a = anchor(path, system);
  size_t end = path.size();
  while (end > a.size() && is_separator(path[end - 1], system)) --end;
  // The anchor is the floor for trimming: "/" stays "/", and a bare "\\host\share" comes back with
  // its root separator added.
  if (end <= a.size() && !a.empty()) return a;
  return std::string(path.substr(0, end));
}

// Cuts back to the last separator after the anchor, then trims again: "/a/b" gives "/a", "/a"
// gives "/", and a lone relative name gives ".". A root is its own parent.
std::string parent(std::string_view path, System system) {
  const std::string trimmed = without_trailing_separators(path, system);
  const std::string a = anchor(trimmed, system);
  if (!a.empty() && trimmed.size() <= a.size()) return a;
  size_t cut = trimmed.size();
  while (cut > a.size() && !is_separator(trimmed[cut - 1], system)) --cut;
  if (cut <= a.size()) return a.empty() ? std::string(".") : a;
  return without_trailing_separators(std::string_view(trimmed).substr(0, cut), system);
}

bool same(std::string_view a, std::string_view b, System system) { return comparable(a, system) == comparable(b, system); }

bool within(std::string_view path, std::string_view root, System system) {
  const std::string p = comparable(path, system);
  const std::string r = comparable(root, system);
  if (p.size() < r.size() || p.compare(0, r.size(), r) != 0) return false;
  // A shared prefix must end at a segment boundary, so "/database" is not within "/data". A root
  // such as "/" already ends in its separator, so no further one is expected.
  return p.size() == r.size() || r.back() == '/' || p[r.size()] == '/';
}

std::string join(std::string_view folder, std::string_view relative, System system) {
  std::string out(folder);
  if (relative.empty()) return out;
  const char sep = windows(system) ? '\\' : '/';
  if (out.empty() || !is_separator(out.back(), system)) out.push_back(sep);
  // The relative part uses "/" and is converted for Windows: "C:\data" with "a/b" gives
  // "C:\data\a\b". The folder's own separators are kept.
  for (char c : relative) out.push_back(c == '/' ? sep : c);
  return out;
}

}  // namespace corvane::native_paths
