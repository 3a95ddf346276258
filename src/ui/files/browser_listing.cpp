/*
 * Turns a page request and the catalogue value into one Listing for the right-hand side. list_view
 * first collects the items the request is about, then narrows them by search text, filters and
 * missing files. Metrics and file rows come from that narrowed set, while subfolder rows use the
 * totals stored with the folder unless filters are active. The heading and status helpers run
 * last, because the status line can quote the finished metrics. One RowMaker serves a whole
 * listing, and the file rows it makes share ownership of the catalogue value.
 */
#include "ui/files/browser_listing.hpp"

#include <QCoreApplication>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::files {
namespace {

using window::fill;

QString tx(const char* text) { return QCoreApplication::translate("ScanRootsPage", text); }
// Qt replaces %n with the count and picks the plural form for it; its translate takes an int,
// hence the cast. Names in braces stay in the text for fill.
QString tx(const char* text, int64_t count) {
  return QCoreApplication::translate("ScanRootsPage", text, nullptr, static_cast<int>(count));
}
QString from(const std::string& text) { return QString::fromStdString(text); }

// Whether the file at `path` lies directly in `folder` (without allocating its parent path).
bool directly_in(const std::string& path, const std::string& folder) {
  const size_t slash = path.rfind('/');
  // A path without a slash lies at the volume root, which is written as the empty folder.
  if (slash == std::string::npos) return folder.empty();
  return std::string_view(path).substr(0, slash) == folder;
}

// The first component below `folder` of a path in its subtree, when the path lies in a
// subfolder rather than directly in the folder.
std::optional<std::string_view> subfolder_name(const std::string& path, const std::string& folder) {
  // The path must already be known to lie in the folder's subtree, since the prefix is cut off by
  // length and not compared. With folder "a/b", "a/b/c/d.fits" leaves "c/d.fits" and gives "c",
  // while "a/b/d.fits" leaves no slash and gives none. The view returned points into the path, so
  // it is valid only as long as that string.
  std::string_view rest(path);
  if (!folder.empty()) {
    // Stops for a path with nothing after the folder and its slash, which also keeps remove_prefix
    // within the text.
    if (rest.size() <= folder.size() + 1) return std::nullopt;
    rest.remove_prefix(folder.size() + 1);
  }
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return rest.substr(0, slash);
}

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  // The volume root has no components, so its path bar ends at the volume's own crumb.
  if (path.empty()) return out;
  return split(path, "/");
}

// Tries the archive scope, an import source and a volume or folder in that order; the first that
// applies fills the heading. A node whose id the catalogue does not know falls through to "No
// location selected" instead of failing. up_enabled is set only in the volume branch and otherwise
// keeps its default of false.
void set_heading(Listing& out, const BrowserCatalogue& catalogue, const ListingRequest& request) {
  const std::optional<Node>& node = request.node;
  if (request.archive) {
    out.eyebrow = tx("Search scope");
    out.title = tx("Entire archive");
    out.crumbs = {{tx("Entire archive"), std::nullopt}};
    return;
  }
  if (node && node->is_source() && node->root_id) {
    if (const ScanRootSummary* source = catalogue.source(*node->root_id)) {
      out.eyebrow = tx("Import provenance");
      out.title = from(source->path);
      // Crumbs of an import source have no target, so they are labels and select nothing in the
      // map.
      out.crumbs = {{tx("Import sources"), std::nullopt}, {from(source->volume), std::nullopt}};
      for (const std::string& part : components(source->relative_path)) out.crumbs.push_back({from(part), std::nullopt});
      return;
    }
  }
  if (node && node->is_storage() && node->location_id) {
    if (const CatalogLocation* volume = catalogue.location(*node->location_id)) {
      const int64_t id = volume->location_id;
      out.eyebrow = tx("Current location");
      out.title = node->path.empty() ? catalogue.root_text(*volume) : from(last_component(node->path));
      out.crumbs = {{catalogue.root_text(*volume), std::pair(id, std::string())}};
      // Grows by one component per crumb so that each button selects its own folder: "a/b/c" gives
      // the targets "a", "a/b" and "a/b/c", after the volume crumb with its empty path.
      std::string reached;
      for (const std::string& part : components(node->path)) {
        reached = reached.empty() ? part : reached + "/" + part;
        out.crumbs.push_back({from(part), std::pair(id, reached)});
      }
      out.up_enabled = !node->path.empty();
      return;
    }
  }
  out.eyebrow = tx("Catalogue");
  out.title = tx("No location selected");
  out.crumbs = {{tx("Catalogue"), std::nullopt}};
}

QString status_text(const BrowserCatalogue& catalogue, const ListingRequest& request, bool searched,
                    const Metrics& metrics) {
  const std::optional<Node>& node = request.node;
  // A search takes precedence over the node, so its match count shows for a source or folder too.
  // The metrics must be complete by now, as the count and size are read from them.
  if (searched) {
    return fill(tx("%n matches in {scope} - {size}", metrics.files),
                {{QStringLiteral("scope"), request.archive ? tx("the entire archive") : tx("this view")},
                 {QStringLiteral("size"), from(quantities::format_bytes(metrics.size_bytes))}});
  }
  if (node && node->is_source() && node->root_id) {
    if (const ScanRootSummary* source = catalogue.source(*node->root_id)) {
      // The run count is translated on its own because a Qt message carries a single %n; the
      // finished phrase is then put in for {runs}.
      return fill(tx("Historical import source - first scanned {first}, last scanned {last}, {runs}. "
                     "Files may now live elsewhere."),
                  {{QStringLiteral("first"), when(source->first_scanned_at)},
                   {QStringLiteral("last"), when(source->last_scanned_at)},
                   {QStringLiteral("runs"), tx("%n runs", source->scan_count)}});
    }
  }
  if (node && node->is_storage() && node->location_id) {
    if (const CatalogLocation* volume = catalogue.location(*node->location_id)) {
      // The lookup gives null for a path the catalogue has no folder for; the scan time then reads
      // "unknown until next scan".
      const CatalogFolder* folder = catalogue.folder(volume->location_id, node->path);
      const QString seen = when(volume->last_seen_at);
      return fill(tx("Current catalogue path - {storage} - last scanned {scanned}; storage last seen {seen}"),
                  {{QStringLiteral("storage"), from(volume->label)},
                   {QStringLiteral("scanned"), shown_scan_time(folder ? folder->scanned_at : std::nullopt)},
                   {QStringLiteral("seen"), seen.isEmpty() ? tx("unknown") : seen}});
    }
  }
  return tx("No catalogue paths are recorded yet.");
}

}  // namespace

bool operator==(const BrowserRow& a, const BrowserRow& b) {
  // Items are compared by value, because rows made from two catalogue values point to different
  // objects even when nothing changed. Equal pointers skip that comparison and also cover two
  // folder rows, which both have none. A folder and a file differ here already.
  const bool same_item = a.item == b.item || (a.item && b.item && *a.item == *b.item);
  return same_item && a.is_folder == b.is_folder && a.size_bytes == b.size_bytes && a.location_id == b.location_id &&
         a.name == b.name && a.type_name == b.type_name && a.project == b.project && a.session == b.session &&
         a.acquisition == b.acquisition && a.relative_path == b.relative_path && a.absolute_path == b.absolute_path &&
         a.scanned_at == b.scanned_at;
}

QString type_text(const CatalogItem& item) {
  return (item.is_processing_output() ? tx("Output") : tx("Frame")) + QStringLiteral(" · ") + from(item.detail);
}

QString acquisition_text(const CatalogItem& item) {
  // Only an absent exposure counts as none; a recorded 0 is still shown in seconds. Without an
  // exposure the filter name stands alone, and is empty when there is none.
  if (!item.exposure_seconds) return from(item.filter_name);
  const QString seconds = from(format_g(*item.exposure_seconds, 6));
  if (item.filter_name.empty()) return fill(tx("{seconds} s"), {{QStringLiteral("seconds"), seconds}});
  return fill(tx("{filter}, {seconds} s"),
              {{QStringLiteral("filter"), from(item.filter_name)}, {QStringLiteral("seconds"), seconds}});
}

namespace {

// Makes the file rows of one listing. Texts that many rows share (kind and detail, filter and
// exposure, project, night) are made once and shared between the rows.
class RowMaker {
 public:
  explicit RowMaker(const std::shared_ptr<const BrowserCatalogue>& catalogue) : catalogue_(catalogue) {}

  // The position indexes the snapshot's items without a range check, so it must come from the same
  // catalogue value.
  BrowserRow make(size_t position) {
    const CatalogItem& item = catalogue_->snapshot().items[position];
    return BrowserRow{.name = from(item.name),
                      .type_name = type_.get({item.is_processing_output(), item.detail}, [&] { return type_text(item); }),
                      .project = project_.get({false, item.project}, [&] { return from(item.project); }),
                      .session = session_.get({false, item.session}, [&] { return from(item.session); }),
                      .acquisition = acquisition(item),
                      .size_bytes = item.size_bytes,
                      .location_id = item.location_id,
                      .relative_path = item.relative_path,
                      .absolute_path = catalogue_->absolute_path(item.location_id, item.relative_path),
                      .scanned_at = item.scanned_at,
                      .item = std::shared_ptr<const CatalogItem>(catalogue_, &item)};
  }

 private:
  using Key = std::pair<bool, std::string_view>;
  // The flag separates a frame from a processing output with the same detail text. Projects and
  // sessions pass false throughout.
  struct KeyHash {
    size_t operator()(const Key& key) const { return std::hash<std::string_view>()(key.second) ^ size_t(key.first); }
  };

  // One shared text per key; neighbouring rows mostly repeat the last key, which costs no hash.
  class Texts {
   public:
    template <class F>
    QString get(const Key& key, F&& make) {
      // The text made must depend on nothing but the key, since later rows with an equal key get
      // the first row's text.
      if (last_ && last_->first == key) return last_->second;
      auto found = cache_.find(key);
      if (found == cache_.end()) found = cache_.emplace(key, make()).first;
      // Pointers to elements of an unordered_map stay valid when it grows, so the remembered entry
      // survives later insertions.
      last_ = &*found;
      return found->second;
    }

   private:
    std::unordered_map<Key, QString, KeyHash> cache_;
    const std::pair<const Key, QString>* last_ = nullptr;
  };

  QString acquisition(const CatalogItem& item) {
    const auto key = std::pair(item.exposure_seconds, std::string_view(item.filter_name));
    // A linear search over the distinct pairs of exposure and filter met so far, so its cost grows
    // with their number and not with the number of rows.
    for (const auto& [known, text] : acquisitions_) {
      if (known == key) return text;
    }
    acquisitions_.emplace_back(key, acquisition_text(item));
    return acquisitions_.back().second;
  }

  // A reference to the caller's pointer, not a share of its own: the maker must not outlive that
  // pointer.
  const std::shared_ptr<const BrowserCatalogue>& catalogue_;
  // Keys point into the catalogue's items, which outlive the maker.
  Texts type_;
  Texts project_;
  Texts session_;
  std::vector<std::pair<std::pair<std::optional<double>, std::string_view>, QString>> acquisitions_;
};

}  // namespace

// Uses a maker for this one row, so no texts are shared; for many rows, list_view keeps one maker
// instead.
BrowserRow browser_row(const std::shared_ptr<const BrowserCatalogue>& catalogue, size_t position) {
  return RowMaker(catalogue).make(position);
}

// The filters are joined by "or", so ticking more of them widens the result. A set holding only
// unknown keys matches nothing. "Without project" goes by the project id, not by the project's
// name.
bool matches_filters(const CatalogItem& item, const std::set<std::string>& filters) {
  if (filters.empty()) return true;
  return (filters.contains(FILTER_LIGHTS) && item.is_light()) ||
         (filters.contains(FILTER_CALIBRATION) && item.is_calibration()) ||
         (filters.contains(FILTER_PROCESSING) && item.is_processing_output()) ||
         (filters.contains(FILTER_WITHOUT_PROJECT) && !item.project_id);
}

Listing list_view(const std::shared_ptr<const BrowserCatalogue>& catalogue, const ListingRequest& request) {
  Listing out;
  const BrowserCatalogue& c = *catalogue;
  const std::vector<CatalogItem>& items = c.snapshot().items;
  const std::optional<Node>& node = request.node;
  const std::optional<NodeKey> key = node ? key_of(*node) : std::nullopt;
  // Without the has_value test, a heading and an availability that was never checked would compare
  // equal, as both are none.
  out.missing_applies = request.availability.scope.has_value() && key == request.availability.scope;
  const bool missing_only = request.missing_only && out.missing_applies;
  // Folded like the search texts it is looked up in. A search of blanks becomes empty and counts
  // as no search.
  const std::string query = casefold(strip(request.search.toStdString()));
  const bool storage = node && node->is_storage() && node->location_id;
  const bool source = node && node->is_source() && node->root_id;

  // The items the view is about, before the table decides which of them it lists directly.
  std::vector<size_t> context;
  // The archive scope wins over the selected node. With neither a scope nor a usable node the
  // context stays empty, and so do the rows and metrics.
  if (request.archive) {
    context.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) context[i] = i;
  } else if (source) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].scan_root_id == node->root_id) context.push_back(i);
    }
  } else if (storage) {
    for (size_t i : c.items_of(*node->location_id)) {
      if (in_subtree(items[i].relative_path, node->path)) context.push_back(i);
    }
  }
  // An item must pass the search, the filters and the missing test together. This runs before rows
  // and metrics are made, so both see the same items.
  std::erase_if(context, [&](size_t i) {
    const CatalogItem& item = items[i];
    if (!query.empty() && c.search_text(i).find(query) == std::string::npos) return true;
    if (!matches_filters(item, request.filters)) return true;
    return missing_only && !request.availability.missing.contains({item.kind, item.record_id});
  });

  // Filters alone keep the folder view; a search or the archive scope gives a flat list of files
  // from any depth.
  const bool folder_view = storage && !request.archive && query.empty();
  if (folder_view) {
    const int64_t location_id = *node->location_id;
    const std::vector<size_t>& subfolders = c.subfolders(location_id, node->path);
    // Count and size per direct subfolder, including files nested deeper: under "a", both
    // "a/b/x.fits" and "a/b/c/y.fits" add to "b". The keys point into the snapshot's paths, so
    // they need no copies.
    std::unordered_map<std::string_view, std::pair<int64_t, int64_t>> filtered;
    if (!request.filters.empty() && !subfolders.empty()) {
      for (size_t i : context) {
        if (const auto name = subfolder_name(items[i].relative_path, node->path)) {
          auto& [count, size] = filtered[*name];
          count += 1;
          size += items[i].size_bytes;
        }
      }
    }
    for (size_t position : subfolders) {
      const CatalogFolder& folder = c.snapshot().folders[position];
      const std::string name = last_component(folder.relative_path);
      int64_t count = folder.item_count;
      int64_t size = folder.size_bytes;
      if (!request.filters.empty()) {
        const auto found = filtered.find(name);
        // With filters active, a subfolder without a matching file is left out of the table.
        if (found == filtered.end()) continue;
        std::tie(count, size) = found->second;
      }
      out.rows.emplace_back(BrowserRow{.name = from(name),
                                       .type_name = tx("Folder"),
                                       .acquisition = from(plurals::files(count)),
                                       .size_bytes = size,
                                       .location_id = location_id,
                                       .relative_path = folder.relative_path,
                                       .absolute_path = c.absolute_path(location_id, folder.relative_path),
                                       .scanned_at = folder.scanned_at,
                                       .is_folder = true});
    }
  }
  RowMaker rows(catalogue);
  out.rows.reserve(out.rows.size() + context.size());
  for (size_t i : context) {
    // Files deeper down are represented by their subfolder's row, yet they remain in the context
    // and count in the metrics.
    if (folder_view && !directly_in(items[i].relative_path, node->path)) continue;
    out.rows.emplace_back(rows.make(i));
  }

  // Counts distinct session texts: items with "n1", "n1", "n2" and an empty text give 2 nights, as
  // items without a session add none.
  std::unordered_set<std::string_view> nights;
  for (size_t i : context) {
    const CatalogItem& item = items[i];
    out.metrics.files += 1;
    out.metrics.lights += item.is_light() ? 1 : 0;
    out.metrics.calibration += item.is_calibration() ? 1 : 0;
    out.metrics.size_bytes += item.size_bytes;
    if (!item.session.empty()) nights.insert(item.session);
  }
  out.metrics.nights = static_cast<int64_t>(nights.size());

  set_heading(out, c, request);
  out.status = status_text(c, request, !query.empty(), out.metrics);
  return out;
}

// The order here is the order of the pairs handed to the strip. Only the size gets a unit; the
// counts are plain numbers.
std::vector<std::pair<QString, QString>> metric_pairs(const Metrics& metrics) {
  return {{tx("Files"), QString::number(metrics.files)},
          {tx("Lights"), QString::number(metrics.lights)},
          {tx("Calibration"), QString::number(metrics.calibration)},
          {tx("Size"), from(quantities::format_bytes(metrics.size_bytes))},
          {tx("Nights"), QString::number(metrics.nights)}};
}

}  // namespace corvane::ui::files
