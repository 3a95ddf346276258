#pragma once
// What the File browser's right-hand side shows for the current node of the catalogue map,
// computed from the catalogue value alone: the table rows (subfolders and files, or one flat
// list for a search, a filter scope or an import), the metric strip, the context heading, the
// crumbs of the path bar and the status line. Nothing here reads the catalogue or the disk.
// Texts in context "ScanRootsPage"; GUI thread only for the translated texts.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/files/browser_catalogue.hpp"
#include "ui/kit/record_table_model.hpp"

namespace corvane::ui::files {

// Keys of the "Show only:" pills.
inline constexpr const char* FILTER_LIGHTS = "lights";
inline constexpr const char* FILTER_CALIBRATION = "calibration";
inline constexpr const char* FILTER_PROCESSING = "processing";
inline constexpr const char* FILTER_WITHOUT_PROJECT = "without_project";

// One table row: a subfolder or a file.
struct BrowserRow {
  QString name;
  QString type_name;    // "Folder", or the kind word and the item's detail
  QString project;
  QString session;
  QString acquisition;  // filter and exposure of a file; the counted files of a folder
  int64_t size_bytes = 0;
  int64_t location_id = 0;
  std::string relative_path;
  std::optional<std::string> absolute_path;  // none without a recorded mount
  std::optional<std::string> scanned_at;
  // The file's catalogue item (kept alive with the catalogue value); none for a folder.
  std::shared_ptr<const CatalogItem> item;
  bool is_folder = false;

  friend bool operator==(const BrowserRow& a, const BrowserRow& b);
};

// (kind, record id) of the files an availability check did not find.
using MissingKeys = std::set<std::pair<std::string, int64_t>>;

// The last availability check: the node it was started for and what it missed.
struct Availability {
  std::optional<NodeKey> scope;
  MissingKeys missing;
  bool operator==(const Availability&) const = default;
};

// What the controls of the page ask for.
struct ListingRequest {
  std::optional<Node> node;  // the current node of the map
  QString search;            // as typed
  bool archive = false;      // the scope "Entire archive"
  std::set<std::string> filters;
  bool missing_only = false;  // as ticked; applies only where the availability's scope is current
  Availability availability;
};

struct Metrics {
  int64_t files = 0;
  int64_t lights = 0;
  int64_t calibration = 0;
  int64_t size_bytes = 0;
  int64_t nights = 0;
  bool operator==(const Metrics&) const = default;
};

// A crumb of the path bar: a button selecting (storage location id, path) when it has a
// target, else a label.
struct Crumb {
  QString text;
  std::optional<std::pair<int64_t, std::string>> target;
  bool operator==(const Crumb&) const = default;
};

struct Listing {
  std::vector<kit::Record> rows;  // BrowserRow values, folders first, each in snapshot order
  Metrics metrics;                // over every item the view is about, not only the rows
  QString eyebrow;                // as written; shown upper-case
  QString title;
  std::vector<Crumb> crumbs;
  bool up_enabled = false;
  QString status;
  bool missing_applies = false;  // the availability result belongs to the current node
};

// The row of one file.
BrowserRow browser_row(const std::shared_ptr<const BrowserCatalogue>& catalogue, size_t item);
// Whether the item passes at least one of the filters (all pass without filters).
bool matches_filters(const CatalogItem& item, const std::set<std::string>& filters);
// "Frame · light", "Output · calibrated".
QString type_text(const CatalogItem& item);
// "Ha, 300 s", "300 s", "Ha" or empty.
QString acquisition_text(const CatalogItem& item);

Listing list_view(const std::shared_ptr<const BrowserCatalogue>& catalogue, const ListingRequest& request);

// The metric strip's (label, value) pairs.
std::vector<std::pair<QString, QString>> metric_pairs(const Metrics& metrics);

}  // namespace corvane::ui::files
