/*
 * Turns one catalogue reading into an in-memory index that the File browser can query without
 * going back to the database. The constructor takes ownership of the value and builds maps of
 * positions into its vectors, along with folded search texts, a parent-before-child folder order
 * and the rules of each volume. The lookups then only consult those maps, so the value must stay
 * unchanged while the object lives. Small path and time helpers complete it; they assume relative
 * paths with "/" separators, where an empty path is the root of the volume.
 */
#include "ui/files/browser_catalogue.hpp"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>

#include "db/engine.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "platform/volume_facts.hpp"
#include "util/text.hpp"

namespace corvane::ui::files {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("ScanRootsPage", text); }

// Shared empty lists for lookups that find nothing. The accessors return references, so they need
// something that outlives the call.
const std::vector<size_t> NO_POSITIONS;
const std::vector<std::string> NO_PATHS;

// Picks the most specific rule: for "raw/2024/m31" with rules on "raw" and "raw/2024" the answer
// is "raw/2024". Nothing is returned if no rule covers the path.
std::optional<std::string> longest_covering(const std::vector<std::string>& rules, const std::string& path) {
  std::optional<std::string> best;
  for (const std::string& rule : rules) {
    if (!storage_paths::path_in_tree(path, rule, std::nullopt)) continue;
    if (!best || rule.size() > best->size()) best = rule;
  }
  return best;
}

}  // namespace

CatalogueValue read_catalogue() { return catalogue_queries::folders(db::init()); }

bool Node::is_storage() const { return kind == STORAGE_LOCATION || kind == STORAGE_FOLDER; }

bool Node::is_source() const { return kind == IMPORT_SOURCE; }

// An import is identified by its root id alone, a storage node by kind, volume and path. A node
// without the id it needs has no key.
std::optional<NodeKey> key_of(const Node& node) {
  if (node.is_storage() && node.location_id) return NodeKey{node.kind, *node.location_id, node.path};
  if (node.is_source() && node.root_id) return NodeKey{node.kind, *node.root_id, {}};
  return std::nullopt;
}

BrowserCatalogue::BrowserCatalogue(CatalogueValue value) : value_(std::move(value)) {
  // Refers to the member and not to the parameter, which has been moved from. The positions stored
  // below stay valid only as long as these vectors are not altered.
  const CatalogSnapshot& snapshot = value_.snapshot;
  // Must be filled before the item loop, which calls location() for the volume label.
  for (size_t i = 0; i < snapshot.locations.size(); ++i) locations_.emplace(snapshot.locations[i].location_id, i);
  for (size_t i = 0; i < value_.imports.size(); ++i) sources_.emplace(value_.imports[i].root_id, i);
  for (size_t i = 0; i < snapshot.folders.size(); ++i) {
    const CatalogFolder& folder = snapshot.folders[i];
    folders_.emplace(std::pair(folder.location_id, folder.relative_path), i);
    // The root is left out because parent_of("") is "" again: it would be listed as its own child,
    // and a walk down the tree would not end.
    if (!folder.relative_path.empty())
      subfolders_[{folder.location_id, parent_of(folder.relative_path)}].push_back(i);
  }
  for (const auto& [location_id, path] : value_.ignore_rules) ignore_[location_id].push_back(path);
  for (const auto& [location_id, path] : value_.purpose_rules) auxiliary_[location_id].push_back(path);

  // Case-folded once per value, so every keystroke of a search only compares bytes.
  search_texts_.reserve(snapshot.items.size());
  std::string joined;
  for (size_t i = 0; i < snapshot.items.size(); ++i) {
    const CatalogItem& item = snapshot.items[i];
    items_[item.location_id].push_back(i);
    const CatalogLocation* volume = location(item.location_id);
    joined.clear();
    for (const std::string* part : {&item.name, &item.relative_path, &item.project, &item.session, &item.detail,
                                    &item.filter_name}) {
      // The space keeps the end of one field from running into the start of the next and giving
      // false matches.
      joined += *part;
      joined += ' ';
    }
    if (volume) joined += volume->label;
    // One text is added per item, so a position in the item list is also the position of its
    // search text.
    search_texts_.push_back(casefold(joined));
  }

  struct Ordered {
    int64_t location_id;
    size_t depth;
    std::string folded;
    size_t position;
  };
  std::vector<Ordered> ordered;
  for (size_t i = 0; i < snapshot.folders.size(); ++i) {
    const CatalogFolder& folder = snapshot.folders[i];
    if (folder.relative_path.empty()) continue;
    // Depth is the number of slashes: "raw" has 0 and "raw/2024" has 1. Sorting by it within a
    // volume puts parents ahead of their children, so a tree can be built in one pass.
    ordered.push_back({folder.location_id,
                       static_cast<size_t>(std::count(folder.relative_path.begin(), folder.relative_path.end(), '/')),
                       casefold(folder.relative_path), i});
  }
  // Stable over the snapshot's code-point order, so names differing only in case keep it.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Ordered& a, const Ordered& b) {
    if (a.location_id != b.location_id) return a.location_id < b.location_id;
    if (a.depth != b.depth) return a.depth < b.depth;
    return a.folded < b.folded;
  });
  tree_order_.reserve(ordered.size());
  for (const Ordered& entry : ordered) tree_order_.push_back(entry.position);
}

// The pointer leads into this object's value and is valid no longer than the object. An unknown id
// gives null.
const CatalogLocation* BrowserCatalogue::location(int64_t location_id) const {
  const auto found = locations_.find(location_id);
  return found == locations_.end() ? nullptr : &value_.snapshot.locations[found->second];
}

// The path must match the recorded one exactly, letter case included.
const CatalogFolder* BrowserCatalogue::folder(int64_t location_id, const std::string& path) const {
  const auto found = folders_.find({location_id, path});
  return found == folders_.end() ? nullptr : &value_.snapshot.folders[found->second];
}

const ScanRootSummary* BrowserCatalogue::source(int64_t root_id) const {
  const auto found = sources_.find(root_id);
  return found == sources_.end() ? nullptr : &value_.imports[found->second];
}

const std::vector<size_t>& BrowserCatalogue::items_of(int64_t location_id) const {
  const auto found = items_.find(location_id);
  return found == items_.end() ? NO_POSITIONS : found->second;
}

// Gives direct children only, as positions in the snapshot's folder list; an empty path asks for
// the top level of the volume.
const std::vector<size_t>& BrowserCatalogue::subfolders(int64_t location_id, const std::string& path) const {
  const auto found = subfolders_.find({location_id, path});
  return found == subfolders_.end() ? NO_POSITIONS : found->second;
}

const std::vector<std::string>& BrowserCatalogue::ignore_paths(int64_t location_id) const {
  const auto found = ignore_.find(location_id);
  return found == ignore_.end() ? NO_PATHS : found->second;
}

const std::vector<std::string>& BrowserCatalogue::auxiliary_paths(int64_t location_id) const {
  const auto found = auxiliary_.find(location_id);
  return found == auxiliary_.end() ? NO_PATHS : found->second;
}

std::optional<std::string> BrowserCatalogue::effective_ignored_path(std::optional<int64_t> location_id,
                                                                    const std::string& path) const {
  if (!location_id) return std::nullopt;
  return longest_covering(ignore_paths(*location_id), path);
}

std::optional<std::string> BrowserCatalogue::effective_auxiliary_path(std::optional<int64_t> location_id,
                                                                      const std::string& path) const {
  if (!location_id) return std::nullopt;
  return longest_covering(auxiliary_paths(*location_id), path);
}

std::optional<std::string> BrowserCatalogue::absolute_path(int64_t location_id, const std::string& path) const {
  const CatalogLocation* volume = location(location_id);
  // An unknown volume and one without a mount give the same answer: there is no place on this
  // machine to point to.
  if (!volume || volume->mount.empty()) return std::nullopt;
  // The value's paths are canonical already: without ".." segments and off Windows the path
  // under the mount is the plain join, as the volume's own rule would give it, many times faster.
  const bool climbs = path == ".." || starts_with(path, "../") || ends_with(path, "/..") ||
                      path.find("/../") != std::string::npos;
  // Only whole ".." segments count: "raw/../x" takes the full rule, while a folder named "..x" is
  // joined plainly.
  if (climbs || platform::current_system() == platform::System::Windows) return volume->path_for(path);
  if (path.empty()) return volume->mount;
  std::string out;
  out.reserve(volume->mount.size() + 1 + path.size());
  out += volume->mount;
  // A mount of "/" already ends in a slash, so "raw" becomes "/raw", while "/mnt/a" gives
  // "/mnt/a/raw". The mount is known not to be empty, so back() is valid.
  if (out.back() != '/') out += '/';
  out += path;
  return out;
}

QString BrowserCatalogue::root_text(const CatalogLocation& location) const {
  // A volume without a mount is shown by its label, the only name left for it.
  return location.mount.empty() ? QString::fromStdString(location.label)
                                : QDir::toNativeSeparators(QString::fromStdString(location.mount));
}

bool in_subtree(const std::string& path, const std::string& root) {
  // Catalogue paths are canonical already; only Windows needs the full rule (letter case).
  if (platform::current_system() == platform::System::Windows)
    return storage_paths::path_in_tree(path, root, std::nullopt);
  if (root.empty()) return true;
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
  // A shared prefix is not enough: "raw/m31" starts with "raw/m3" but goes on with "1", so it lies
  // outside, while "raw/m3/a" goes on with a slash and lies inside. The root itself counts as part
  // of its subtree.
  return path.size() == root.size() || path[root.size()] == '/';
}

// "raw/2024/m31" gives "raw/2024". A top-level folder gives the empty path, and so does the root
// itself.
std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string last_component(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

QString when(const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return {};
  // The first 16 characters of a yyyy-MM-ddThh:mm:ss text reach up to the minutes. The time is not
  // converted, only cut and labelled, so it must be stored in UTC already.
  QString text = QString::fromStdString(*stored).left(16);
  text.replace(QLatin1Char('T'), QLatin1Char(' '));
  return text + QStringLiteral(" UTC");
}

QString shown_scan_time(const std::optional<std::string>& stored) {
  const QString text = when(stored);
  return text.isEmpty() ? tx("unknown until next scan") : text;
}

}  // namespace corvane::ui::files
