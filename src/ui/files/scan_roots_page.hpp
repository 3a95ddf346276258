#pragma once
// The File browser (section "folders"): on the left the catalogue map with the storage volumes
// and their folders and, apart from them, the import sources; on the right what the current
// node holds, with the path bar, search, scope, kind filters, metrics and status line. Everything
// shown comes from one catalogue value read through the folders query (on the runtime's
// catalogue-read lane once bound, inline before), so browsing and searching never read the
// catalogue or the disk and work with drives unplugged. Only the stored-header dialog loads one
// frame's detail when asked.
//
// Texts in context "ScanRootsPage"; paths, names and header values are shown as plain text.
// GUI thread only.

#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/files/browser_catalogue.hpp"
#include "ui/files/browser_listing.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/side_panel.hpp"
#include "ui/kit/workers.hpp"
#include "ui/window/page.hpp"
#include "ui/window/section.hpp"

class QAbstractItemView;
class QAction;
class QComboBox;
class QMenu;
class QThread;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace corvane::ui::kit {
class InspectorPane;
class MetricStrip;
class RecordTableView;
class WrappingLabel;
}  // namespace corvane::ui::kit
namespace corvane::ui::tasks {
class AvailabilityNotice;
class CatalogueRead;
class MutationAvailability;
}  // namespace corvane::ui::tasks

namespace corvane::import_history {
struct AvailabilityResult;
}
namespace corvane::platform {
class VolumeFacts;
}

namespace corvane::ui::files {

class AvailabilityWorker;
class StoredHeaderDialog;

class ScanRootsPage : public window::PageOf<ScanRootsPage> {
  Q_OBJECT
 public:
  // The values a tree node carries on its first column.
  static constexpr int ROLE_KIND = Qt::UserRole;
  static constexpr int ROLE_LOCATION = Qt::UserRole + 1;
  static constexpr int ROLE_PATH = Qt::UserRole + 2;
  static constexpr int ROLE_ROOT = Qt::UserRole + 3;

  // The folders query; value-only, run on a catalogue-read thread once bound.
  using Query = std::function<CatalogueValue()>;

  // With a runtime the page starts from the empty value and binds; either way it then reloads
  // (inline without a runtime, so a failing read reaches the caller).
  explicit ScanRootsPage(QWidget* parent = nullptr, task_controller::TaskController* runtime = nullptr,
                         window::ShowTask show_task = {}, Query query = read_catalogue);
  ~ScanRootsPage() override;

  // --- Page contract --------------------------------------------------------------------------
  // Reads the catalogue again: inline before binding, else through the coalescing reader.
  void reload() override;
  // Binds once; later calls do nothing.
  void bind_tasks(task_controller::TaskController* runtime, const window::ShowTask& show_task) override;
  kit::WorkReporter* work() override { return &work_; }
  int count() const override;
  // Joins a running availability check; safe twice and when none runs.
  void shutdown() override;
  // Hand-offs to sections the window does not offer are hidden; the switch changes that set.
  void set_talix_enabled(bool enabled) override;

  // Shows a catalogue value: rebuilds the map (keeping the current node where it still exists)
  // and the listing, and drops the availability result. What a read ends in.
  void apply_catalogue(std::shared_ptr<const BrowserCatalogue> catalogue);

  // --- State ----------------------------------------------------------------------------------
  const std::shared_ptr<const BrowserCatalogue>& catalogue() const { return catalogue_; }
  std::optional<Node> current_node() const;
  std::optional<NodeKey> current_key() const;
  QTreeWidgetItem* storage_node(int64_t location_id, const std::string& path) const;
  QTreeWidgetItem* source_node(int64_t root_id) const;
  // The last listing's crumbs, heading and metrics as shown (its rows went to the table).
  const Listing& listing() const { return listing_; }

  // The availability check's result (the node it was made for and what it missed) and the
  // "Missing only" switch; a new catalogue value drops both.
  void set_availability(const Availability& availability, bool missing_only);
  const Availability& availability() const { return availability_; }
  bool missing_only() const { return missing_only_; }

  // --- Navigation -----------------------------------------------------------------------------
  // Makes the node of (location, path) current when there is one.
  void select_storage(int64_t location_id, const std::string& path);
  void up_one_folder();
  // A folder row opens its folder.
  void activate_row(const QModelIndex& index);
  // Asks for a path, then `go_to`.
  void go_to_path();
  // Finds an absolute folder or file path among the recorded mounts, in memory only; reports a
  // relative or unknown path in an information box. Whether it was found.
  bool go_to(const QString& path);

  // --- Stored header and details --------------------------------------------------------------
  // Opens the stored header of the current frame row without blocking the window.
  void show_header();
  // The dialog opened last, while it is open.
  StoredHeaderDialog* last_header_dialog() const;
  // The details of a row of this page's table; none for another table, another record, a file
  // row without item, or a record gone from the catalogue.
  std::optional<kit::InspectorContent> inspector_content(const QAbstractItemView* table,
                                                         const kit::Record& record) const;

  // --- Selection and scope --------------------------------------------------------------------
  // (absolute path, volume-relative path) of the current row, else of the current node.
  std::pair<QString, QString> selected_paths() const;
  QString scope_path() const;
  std::vector<int64_t> scope_frame_ids() const;
  const ScanRootSummary* selected_source() const;
  const CatalogItem* selected_catalog_item() const;
  const CatalogItem* selected_frame_item() const;

  // --- Actions (browser_actions.cpp) ----------------------------------------------------------
  // Whether the window offers a section; by default the main window holding the page is asked,
  // and a page outside a main window offers every hand-off.
  using Offered = std::function<bool(window::Section)>;
  void set_offered(Offered offered);
  // The volume facts a relink identifies the chosen folder with; the machine's own by default.
  void set_volume_facts(platform::VolumeFacts* facts) { volume_facts_ = facts; }
  // Recomputes every control's state from the catalogue value, the node and the row.
  void browser_selection_changed();
  // Each mutating handler asks the edit gate first and does nothing when refused.
  void on_rescan();
  void on_ignore();
  void on_auxiliary_rule();
  void on_relink();
  void open_selected();
  void copy_path(bool absolute);
  void hand_to_project();
  void hand_to_session();
  void plan_in_organise();
  void hand_to_quarantine();
  void hand_to_calibration();
  // Starts the availability check of the current node on the thread "path-availability".
  void check_availability();
  bool availability_running() const;
  // Removes the current node's import or subtree after the question and a safety copy.
  void on_remove();

  QPushButton* explorer_button() const { return explorer_; }
  QToolButton* copy_button() const { return copy_; }
  QAction* copy_absolute_action() const { return copy_absolute_; }
  QAction* copy_relative_action() const { return copy_relative_; }
  QToolButton* manage_button() const { return manage_; }
  QAction* rescan_action() const { return rescan_; }
  QAction* ignore_action() const { return ignore_; }
  QAction* auxiliary_action() const { return auxiliary_; }
  QAction* check_action() const { return check_; }
  QAction* missing_only_action() const { return missing_action_; }
  QAction* relink_action() const { return relink_; }
  QAction* remove_action() const { return remove_; }
  QAction* delete_action() const { return delete_; }
  QToolButton* continue_button() const { return continue_; }
  // "Project", "Session", "Assistant", "Quarantine", "Calibration".
  QAction* handoff_action(const QString& name) const;

  // --- Parts, for the window and tests --------------------------------------------------------
  kit::RecordTableModel* model() const { return model_; }
  kit::RecordTableView* table() const { return table_; }
  // The details of the selected row beside the table, with its "Details" switch.
  kit::InspectorPane* inspector() const { return inspector_; }
  QTreeWidget* tree() const { return tree_; }
  kit::PageHeader* header() const { return header_; }
  QPushButton* scan_button() const { return scan_; }
  QPushButton* header_button() const { return fits_header_; }
  QPushButton* go_button() const { return go_; }
  QToolButton* up_button() const { return up_; }
  QLineEdit* search_field() const { return search_; }
  QComboBox* scope_box() const { return scope_; }
  // The pill of a filter key.
  QToolButton* pill(const std::string& key) const;
  QLabel* caption() const { return caption_; }
  QLabel* context_eyebrow() const { return context_eyebrow_; }
  QLabel* context_title() const { return context_title_; }
  QLabel* status_line() const { return status_; }
  QLabel* result_line() const { return result_; }
  kit::MetricStrip* metrics() const { return metrics_; }
  QWidget* crumb_host() const { return crumb_host_; }
  QPushButton* retry_button() const { return retry_; }
  tasks::AvailabilityNotice* notice() const { return notice_; }

 protected:
  // Fits the tree's columns again whenever its viewport changes width.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  QWidget* build_path_bar();
  QWidget* build_toolbar();
  QWidget* build_sidebar();
  QWidget* build_content();
  void read_failed(const QString& error);
  void populate_tree(const std::optional<NodeKey>& key);
  QTreeWidgetItem* add_node(QTreeWidgetItem* parent, const QString& text, std::optional<int64_t> count,
                            const Node& node);
  // Sizes both map columns to their contents, the headings included.
  void fit_tree();
  void fit_crumbs();
  void mark_rules(QTreeWidgetItem* item, std::optional<int64_t> location_id, const std::string& path);
  void refresh_rows();
  void show_crumbs(const std::vector<Crumb>& crumbs);
  void update_actions();
  void request_import();
  const BrowserRow* current_row() const;
  // The toolbar's controls and the Delete-key action (browser_actions.cpp).
  void add_place_actions(QWidget* bar, QHBoxLayout* row);
  void add_manage_actions(QWidget* bar, QHBoxLayout* row);
  void bind_mutations();
  bool edit_allowed();
  std::optional<std::string> tree_path() const;
  void availability_finished(const import_history::AvailabilityResult& result);
  void availability_failed(const QString& error);
  void stop_availability_worker();

  Query query_;
  QPointer<task_controller::TaskController> runtime_;
  window::ShowTask show_task_;
  kit::WorkReporter work_;
  std::shared_ptr<const BrowserCatalogue> catalogue_;
  std::map<std::pair<int64_t, std::string>, QTreeWidgetItem*> storage_nodes_;
  std::map<int64_t, QTreeWidgetItem*> source_nodes_;
  Availability availability_;
  bool missing_only_ = false;
  bool populating_ = false;
  Listing listing_;
  QPointer<StoredHeaderDialog> last_header_;

  QVBoxLayout* column_ = nullptr;
  kit::PageHeader* header_ = nullptr;
  QPushButton* scan_ = nullptr;
  tasks::AvailabilityNotice* notice_ = nullptr;
  QPushButton* retry_ = nullptr;
  tasks::CatalogueRead* reader_ = nullptr;
  tasks::MutationAvailability* mutation_ = nullptr;
  QToolButton* up_ = nullptr;
  QFrame* crumb_host_ = nullptr;
  QHBoxLayout* crumb_row_ = nullptr;
  // The crumbs between the first and the last (each with the separator after it), and the
  // "… ›" that stands for those folded away.
  std::vector<std::pair<QWidget*, QWidget*>> folded_crumbs_;
  QLabel* crumb_fold_ = nullptr;
  // The last crumb and its whole name; it is cut in the middle when even alone it is too long.
  QWidget* last_crumb_ = nullptr;
  QString last_crumb_text_;
  QPushButton* go_ = nullptr;
  QLineEdit* search_ = nullptr;
  QComboBox* scope_ = nullptr;
  QPushButton* fits_header_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QLabel* caption_ = nullptr;
  QLabel* context_eyebrow_ = nullptr;
  QLabel* context_title_ = nullptr;
  kit::WrappingLabel* status_ = nullptr;
  kit::MetricStrip* metrics_ = nullptr;
  std::vector<std::pair<std::string, QToolButton*>> pills_;
  kit::RecordTableModel* model_ = nullptr;
  kit::RecordTableView* table_ = nullptr;
  kit::InspectorPane* inspector_ = nullptr;
  kit::WrappingLabel* result_ = nullptr;

  Offered offered_;
  platform::VolumeFacts* volume_facts_ = nullptr;
  QPushButton* explorer_ = nullptr;
  QToolButton* copy_ = nullptr;
  QAction* copy_absolute_ = nullptr;
  QAction* copy_relative_ = nullptr;
  QToolButton* manage_ = nullptr;
  QAction* rescan_ = nullptr;
  QAction* ignore_ = nullptr;
  QAction* auxiliary_ = nullptr;
  QAction* check_ = nullptr;
  QAction* missing_action_ = nullptr;
  QAction* relink_ = nullptr;
  QAction* remove_ = nullptr;
  QAction* delete_ = nullptr;
  QToolButton* continue_ = nullptr;
  std::vector<std::pair<QString, QAction*>> handoffs_;
  workers::ThreadRef availability_thread_;
  QPointer<AvailabilityWorker> availability_worker_;
};

// Makes the page the workspace of the section "folders".
void add_file_browser_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::files
