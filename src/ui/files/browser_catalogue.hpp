#pragma once
// The File browser's catalogue value and what the page derives from it once per value: volumes,
// folders and import sources by id, the rules grouped per volume, the direct subfolders of every
// folder, the items of every volume, the case-folded search text of every item and the order of
// the catalogue map's folder nodes. Built from plain values without widgets or catalogue access,
// so it can be made on a catalogue-read thread and handed to the GUI thread, where it is only
// read. Texts in context "ScanRootsPage".

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "domain/ingest/catalogue_queries.hpp"
#include "domain/ingest/import_history.hpp"

namespace corvane::ui::files {

using import_history::CatalogFolder;
using import_history::CatalogItem;
using import_history::CatalogLocation;
using import_history::CatalogSnapshot;
using import_history::ScanRootSummary;

// One read of the folders query: the catalogue view, the import summaries (newest last scan
// first) and the ignore and capture-purpose rules as (storage location id, path) pairs.
using CatalogueValue = catalogue_queries::FolderView;

// The folders query on the process-wide catalogue, in one session of its own. Value-only: safe
// on a catalogue-read thread. Raises what the catalogue session raises.
CatalogueValue read_catalogue();

// Kinds of the catalogue map's nodes.
inline constexpr const char* STORAGE_GROUP = "storage-group";
inline constexpr const char* IMPORT_GROUP = "import-group";
inline constexpr const char* STORAGE_LOCATION = "storage-location";
inline constexpr const char* STORAGE_FOLDER = "storage-folder";
inline constexpr const char* IMPORT_SOURCE = "import-source";

// A node of the catalogue map as its first column carries it.
struct Node {
  QString kind;
  std::optional<int64_t> location_id;
  std::string path;  // volume-relative; empty at the volume root and for headings
  std::optional<int64_t> root_id;

  bool is_storage() const;  // a volume or one of its folders
  bool is_source() const;
  bool operator==(const Node&) const = default;
};

// What identifies a node across rebuilds: (kind, location id, path) for a volume or folder,
// (kind, root id) for an import source. Headings have none.
struct NodeKey {
  QString kind;
  int64_t id = 0;  // the storage location id, or the root id of an import source
  std::string path;
  bool operator==(const NodeKey&) const = default;
};
std::optional<NodeKey> key_of(const Node& node);

// The catalogue value with its lookups. Immutable once built.
class BrowserCatalogue {
 public:
  explicit BrowserCatalogue(CatalogueValue value);

  const CatalogueValue& value() const { return value_; }
  const CatalogSnapshot& snapshot() const { return value_.snapshot; }
  const std::vector<ScanRootSummary>& sources() const { return value_.imports; }

  const CatalogLocation* location(int64_t location_id) const;
  const CatalogFolder* folder(int64_t location_id, const std::string& path) const;
  const ScanRootSummary* source(int64_t root_id) const;
  // Positions in the snapshot's items of the volume's items, in snapshot order.
  const std::vector<size_t>& items_of(int64_t location_id) const;
  // Positions in the snapshot's folders of the direct subfolders of a folder, in snapshot order.
  const std::vector<size_t>& subfolders(int64_t location_id, const std::string& path) const;
  // Name, relative path, project, session, detail, filter and volume label, joined by blanks and
  // case-folded.
  const std::string& search_text(size_t item) const { return search_texts_[item]; }
  // Positions of every folder except the volume roots, by location id, depth and case-folded
  // path: parents before children, siblings in case-insensitive order (code-point order
  // between names differing only in case).
  const std::vector<size_t>& tree_order() const { return tree_order_; }

  // The rule paths of a volume, in read order.
  const std::vector<std::string>& ignore_paths(int64_t location_id) const;
  const std::vector<std::string>& auxiliary_paths(int64_t location_id) const;
  // The longest rule path of the volume that is the path or lies above it; none without a
  // volume or without such a rule.
  std::optional<std::string> effective_ignored_path(std::optional<int64_t> location_id, const std::string& path) const;
  std::optional<std::string> effective_auxiliary_path(std::optional<int64_t> location_id,
                                                      const std::string& path) const;

  // The absolute path of a volume-relative path under the volume's recorded mount; none without
  // the volume or a mount.
  std::optional<std::string> absolute_path(int64_t location_id, const std::string& path) const;
  // The mount as a native path when one is recorded, else the label.
  QString root_text(const CatalogLocation& location) const;

 private:
  struct PairHash {
    size_t operator()(const std::pair<int64_t, std::string>& key) const {
      return std::hash<std::string>()(key.second) ^ (std::hash<int64_t>()(key.first) * 0x9e3779b97f4a7c15ULL);
    }
  };

  CatalogueValue value_;
  std::unordered_map<int64_t, size_t> locations_;
  std::unordered_map<std::pair<int64_t, std::string>, size_t, PairHash> folders_;
  std::unordered_map<std::pair<int64_t, std::string>, std::vector<size_t>, PairHash> subfolders_;
  std::unordered_map<int64_t, size_t> sources_;
  std::unordered_map<int64_t, std::vector<size_t>> items_;
  std::map<int64_t, std::vector<std::string>> ignore_;
  std::map<int64_t, std::vector<std::string>> auxiliary_;
  std::vector<std::string> search_texts_;
  std::vector<size_t> tree_order_;
};

// Whether a canonical volume-relative path is `root` or lies below it, as the catalogue
// compares paths on this system.
bool in_subtree(const std::string& path, const std::string& root);
// The folder holding a canonical relative path; empty at the volume root.
std::string parent_of(const std::string& path);
// The last component of a canonical relative path.
std::string last_component(const std::string& path);

// A stored UTC time as "2024-11-02 21:47 UTC"; empty for none or an empty text.
QString when(const std::optional<std::string>& stored);
// The scan time of a folder: `when`, or "unknown until next scan".
QString shown_scan_time(const std::optional<std::string>& stored);

}  // namespace corvane::ui::files
