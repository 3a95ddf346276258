/*
 * Shows one shared, constant catalogue value as a folder tree, a listing and an inspector. A
 * successful load ends in apply_catalogue, which swaps the value, rebuilds the tree and then
 * refreshes the listing. A new tree selection, search text, scope or filter pill leads straight to
 * refresh_rows, so navigation just has to change the current tree item. Tree items carry their
 * node as item data, which current_node reads back. The widgets must be built before a catalogue
 * is applied or tasks are bound. Stored headers and the details of files are read from the
 * database on demand, not from the loaded value.
 */
#include "ui/files/scan_roots_page.hpp"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <any>
#include <limits>

#include "db/session.hpp"
#include "domain/text/quantities.hpp"
#include "domain/volumes/native_paths.hpp"
#include "platform/volume_facts.hpp"
#include "ui/files/file_details.hpp"
#include "ui/files/stored_header_dialog.hpp"
#include "ui/kit/details_pane.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/kit/text.hpp"
#include "ui/tasks/catalogue_read.hpp"
#include "ui/tasks/mutation_availability.hpp"
#include "ui/tasks/task_availability.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::files {
namespace {

using window::fill;

QString tx(const char* text) { return QCoreApplication::translate("ScanRootsPage", text); }
// The count picks the plural form and replaces %n; it is narrowed because Qt's translate takes an
// int.
QString tx(const char* text, int64_t count) {
  return QCoreApplication::translate("ScanRootsPage", text, nullptr, static_cast<int>(count));
}
QString from(const std::string& text) { return QString::fromStdString(text); }

// A frame made without a parent is adopted by the layout or splitter it is added to, which then
// settles who deletes it.
QFrame* surface(const char* component, QWidget* parent = nullptr) {
  auto* frame = new QFrame(parent);
  frame->setProperty("component", component);
  return frame;
}

// The text is raised to upper case here, once. A later setText on the label has to do the same, as
// refresh_rows does for the context eyebrow.
QLabel* eyebrow(const QString& text) {
  auto* label = new QLabel(text.toUpper());
  label->setProperty("role", "eyebrow");
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A button text shows "&" literally only when doubled.
QString literal_button_text(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return out;
}

// Column 0 holds the text gathered so far and both columns get the joined result, so the tip is
// the same over the name and over the count. The first line stands alone; later ones follow after
// a line break.
void add_tooltip_line(QTreeWidgetItem* item, const QString& line) {
  const QString tip = item->toolTip(0);
  const QString joined = tip.isEmpty() ? line : tip + QLatin1Char('\n') + line;
  item->setToolTip(0, joined);
  item->setToolTip(1, joined);
}

// Empty parts are dropped, so leading, trailing and doubled separators make no difference: where
// "/" separates, "/data//m31/" gives "data" and "m31". go_to relies on this when it skips as many
// parts as the mount has.
std::vector<std::string> path_parts(const std::string& path, platform::System system) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (native_paths::is_separator(c, system)) {
      if (!part.empty()) parts.push_back(std::move(part));
      // Besides starting the next part, this gives the moved-from string a defined empty state
      // before more characters are appended.
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// The name's tooltip falls back to the relative path for a row whose absolute path is unknown.
std::vector<kit::Column> columns() {
  using kit::on;
  using kit::Value;
  return {
      {.heading = tx("Name"),
       .value = on<BrowserRow>([](const BrowserRow& r) { return Value(r.name); }),
       .tooltip = on<BrowserRow>([](const BrowserRow& r) { return from(r.absolute_path.value_or(r.relative_path)); })},
      {.heading = tx("Type"), .value = on<BrowserRow>([](const BrowserRow& r) { return Value(r.type_name); })},
      {.heading = tx("Project"), .value = on<BrowserRow>([](const BrowserRow& r) { return Value(r.project); })},
      {.heading = tx("Session"), .value = on<BrowserRow>([](const BrowserRow& r) { return Value(r.session); })},
      {.heading = tx("Filter / exposure"),
       .value = on<BrowserRow>([](const BrowserRow& r) { return Value(r.acquisition); })},
      {.heading = tx("Size"),
       .value = on<BrowserRow>([](const BrowserRow& r) { return Value(from(quantities::format_bytes(r.size_bytes))); }),
       .align = Qt::AlignRight | Qt::AlignVCenter},
  };
}

}  // namespace

// Takes one of two ways. With a runtime, the page shows an empty catalogue and the reload at the
// end asks the bound reader for the real one. Without a runtime, that same reload runs the query
// directly and the page is filled when the constructor returns.
ScanRootsPage::ScanRootsPage(QWidget* parent, task_controller::TaskController* runtime, window::ShowTask show_task,
                             Query query)
    : PageOf(parent), query_(std::move(query)) {
  // Comes first: apply_catalogue writes to the tree, table and labels made here, and bind_tasks
  // inserts its widgets into column_.
  build();
  if (runtime) {
    apply_catalogue(std::make_shared<const BrowserCatalogue>(CatalogueValue{}));
    bind_tasks(runtime, show_task);
  }
  reload();
}

ScanRootsPage::~ScanRootsPage() = default;

void ScanRootsPage::build() {
  namespace theme = corvane::ui::theme;
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG);
  column_->setSpacing(theme::SPACE_MD);

  header_ = new kit::PageHeader(tx("File browser"),
                                tx("Browse what the catalogue records at its current location. Import sources remain "
                                   "separate historical provenance."),
                                this, tx("Catalogue"));
  scan_ = new QPushButton(tx("Scan folder…"), header_);
  scan_->setProperty("component", "primary-action");
  connect(scan_, &QPushButton::clicked, this, &ScanRootsPage::request_import);
  header_->add_title_widget(scan_);
  column_->addWidget(header_);

  QFrame* command = surface("catalog-command-surface", this);
  auto* command_column = new QVBoxLayout(command);
  command_column->setContentsMargins(0, 0, 0, 0);
  command_column->setSpacing(0);
  command_column->addWidget(build_path_bar());
  command_column->addWidget(build_toolbar());
  column_->addWidget(command);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setProperty("component", "catalog-workspace");
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(build_sidebar());
  splitter->addWidget(build_content());
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 3);
  splitter->setSizes({360, 880});
  column_->addWidget(splitter, 1);
  // One action is shared by tree and table, so a single enabled state serves both. It is attached
  // here because both views exist only after the sidebar and the content have been built.
  tree_->addAction(delete_);
  table_->addAction(delete_);

  // Other methods dereference catalogue_ without asking whether it is set, so it holds an empty
  // value from the start rather than null.
  catalogue_ = std::make_shared<const BrowserCatalogue>(CatalogueValue{});
}

QWidget* ScanRootsPage::build_path_bar() {
  namespace theme = corvane::ui::theme;
  QFrame* bar = surface("catalog-path-bar");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(theme::SPACE_MD, theme::SPACE_SM, theme::SPACE_MD, theme::SPACE_SM);
  row->setSpacing(theme::SPACE_XS);

  up_ = new QToolButton(bar);
  up_->setText(QStringLiteral("↑"));
  up_->setProperty("component", "catalog-nav-button");
  up_->setToolTip(tx("Up one folder"));
  up_->setAccessibleName(tx("Up one folder"));
  connect(up_, &QToolButton::clicked, this, &ScanRootsPage::up_one_folder);
  row->addWidget(up_);

  crumb_host_ = surface("catalog-breadcrumb-host", bar);
  crumb_row_ = new QHBoxLayout(crumb_host_);
  crumb_row_->setContentsMargins(theme::SPACE_SM, 0, theme::SPACE_SM, 0);
  crumb_row_->setSpacing(0);
  // The crumbs give way to the search field: middle crumbs fold into "…" (fit_crumbs).
  crumb_host_->setSizePolicy(QSizePolicy::Ignored, crumb_host_->sizePolicy().verticalPolicy());
  // A resize of the host, or a layout request from its children, reaches eventFilter, which fits
  // the crumbs again.
  crumb_host_->installEventFilter(this);
  row->addWidget(crumb_host_, 2);

  go_ = new QPushButton(tx("Go to path…"), bar);
  go_->setProperty("component", "catalog-secondary-action");
  connect(go_, &QPushButton::clicked, this, [this] { go_to_path(); });
  row->addWidget(go_);

  search_ = new QLineEdit(bar);
  search_->setProperty("component", "catalog-search");
  search_->setPlaceholderText(tx("Search names, paths, projects or sessions…"));
  search_->setClearButtonEnabled(true);
  search_->setMinimumWidth(theme::CATALOG_TREE_MIN);
  connect(search_, &QLineEdit::textChanged, this, &ScanRootsPage::refresh_rows);
  row->addWidget(search_, 1);

  scope_ = new QComboBox(bar);
  scope_->setProperty("component", "catalog-scope");
  // Its style was looked up when it was made, before it named its component: looked up again,
  // its list opens below it with both entries in view instead of scrolled behind an arrow.
  scope_->style()->unpolish(scope_);
  scope_->style()->polish(scope_);
  scope_->setAccessibleName(tx("Scope"));
  // The data strings, not the translated labels, tell the scopes apart: refresh_rows compares the
  // current data with "archive".
  scope_->addItem(tx("This folder"), QStringLiteral("current"));
  scope_->addItem(tx("Entire archive"), QStringLiteral("archive"));
  // Connected after the entries are added. The first entry moves the current index from -1 to 0,
  // and the refresh this would start needs the tree and the model, which are not built yet at this
  // point.
  connect(scope_, &QComboBox::currentIndexChanged, this, &ScanRootsPage::refresh_rows);
  row->addWidget(scope_);
  return bar;
}

QWidget* ScanRootsPage::build_toolbar() {
  namespace theme = corvane::ui::theme;
  QFrame* bar = surface("catalog-toolbar");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(theme::SPACE_MD, theme::SPACE_SM, theme::SPACE_MD, theme::SPACE_SM);
  row->setSpacing(theme::SPACE_XS);
  row->addWidget(eyebrow(tx("At this location")));
  add_place_actions(bar, row);
  fits_header_ = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), tx("FITS header…"), bar);
  fits_header_->setToolTip(tx("Show the FITS header values stored in the catalogue"));
  fits_header_->setProperty("component", "catalog-action");
  // Nothing is selected while the page is being built, and show_header acts only on a selected
  // frame.
  fits_header_->setEnabled(false);
  connect(fits_header_, &QPushButton::clicked, this, &ScanRootsPage::show_header);
  row->addWidget(fits_header_);
  add_manage_actions(bar, row);
  row->addStretch(1);
  return bar;
}

QWidget* ScanRootsPage::build_sidebar() {
  namespace theme = corvane::ui::theme;
  QFrame* sidebar = surface("catalog-sidebar");
  sidebar->setMinimumWidth(theme::CATALOG_SIDEBAR_MIN);
  auto* column = new QVBoxLayout(sidebar);
  column->setContentsMargins(theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD);
  column->setSpacing(theme::SPACE_SM);
  column->addWidget(eyebrow(tx("Catalogue map")));
  caption_ = new QLabel(sidebar);
  caption_->setProperty("role", "caption");
  caption_->setTextFormat(Qt::PlainText);
  column->addWidget(caption_);

  tree_ = new QTreeWidget(sidebar);
  tree_->setAccessibleName(tx("Folders"));
  tree_->setProperty("component", "catalog-tree");
  tree_->setColumnCount(2);
  tree_->setHeaderHidden(true);
  tree_->setAlternatingRowColors(false);
  tree_->setMinimumWidth(theme::CATALOG_TREE_MIN);
  tree_->setUniformRowHeights(true);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setTextElideMode(Qt::ElideMiddle);
  tree_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tree_->setItemDelegate(new kit::RowToneDelegate(tree_));
  // A stretched last section would take the spare width and override the fit to contents that the
  // count column is given below.
  tree_->header()->setStretchLastSection(false);
  // The name column is fitted by hand: the toolkit leaves the spanned headings out of its fit.
  tree_->header()->setSectionResizeMode(0, QHeaderView::Fixed);
  tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  // The viewport is watched rather than the tree, because a vertical scroll bar coming or going
  // changes the viewport's width while the tree keeps its own.
  tree_->viewport()->installEventFilter(this);
  connect(tree_, &QTreeWidget::itemExpanded, this, &ScanRootsPage::fit_tree);
  connect(tree_, &QTreeWidget::itemCollapsed, this, &ScanRootsPage::fit_tree);
  // populate_tree clears the tree and sets a current item, and both can raise this signal. The
  // flag keeps those from starting a refresh on a half-built tree; apply_catalogue refreshes once
  // afterwards.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
    if (!populating_) refresh_rows();
  });
  column->addWidget(tree_, 1);
  return sidebar;
}

QWidget* ScanRootsPage::build_content() {
  namespace theme = corvane::ui::theme;
  QFrame* content = surface("catalog-content");
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(theme::SPACE_LG, theme::SPACE_MD, theme::SPACE_LG, theme::SPACE_MD);
  column->setSpacing(theme::SPACE_SM);

  // Starts empty, like the title and the status below; refresh_rows writes their texts from the
  // listing.
  context_eyebrow_ = eyebrow({});
  column->addWidget(context_eyebrow_);
  context_title_ = new QLabel(content);
  context_title_->setProperty("component", "catalog-context-title");
  context_title_->setTextFormat(Qt::PlainText);
  column->addWidget(context_title_);
  status_ = new kit::WrappingLabel({}, content);
  status_->setProperty("role", "muted");
  column->addWidget(status_);
  metrics_ = new kit::MetricStrip(content);
  metrics_->setProperty("component", "catalog-metrics");
  column->addWidget(metrics_);

  QFrame* filters = surface("catalog-filters", content);
  auto* filter_row = new QHBoxLayout(filters);
  filter_row->setContentsMargins(theme::SPACE_MD, theme::SPACE_SM, theme::SPACE_MD, theme::SPACE_SM);
  filter_row->setSpacing(theme::SPACE_XS);
  auto* show_only = new QLabel(tx("Show only:"), filters);
  show_only->setProperty("role", "muted");
  filter_row->addWidget(show_only);
  // The key goes into the listing request's filters and is what pill() looks up; the text is just
  // the label.
  const std::pair<const char*, QString> keys[] = {{FILTER_LIGHTS, tx("Lights")},
                                                  {FILTER_CALIBRATION, tx("Calibration")},
                                                  {FILTER_PROCESSING, tx("Processing output")},
                                                  {FILTER_WITHOUT_PROJECT, tx("Without project")}};
  for (const auto& [key, text] : keys) {
    auto* pill = new QToolButton(filters);
    pill->setText(text);
    pill->setCheckable(true);
    pill->setProperty("component", "catalog-filter-pill");
    // A chosen pill is written in bold; it is as wide as that from the start, so choosing it
    // neither cuts its text nor moves its neighbours.
    pill->ensurePolished();
    QFont bold = pill->font();
    bold.setBold(true);
    // The larger width wins: a regular size hint of 80 against bold text of 70 plus 16 of padding
    // gives 86.
    pill->setMinimumWidth(
        std::max(pill->sizeHint().width(), QFontMetrics(bold).horizontalAdvance(text) + 2 * theme::SPACE_SM + 2 * theme::SPACE_XS));
    // setChecked does not emit clicked, so code that checks a pill itself must call refresh_rows
    // for the listing to follow.
    connect(pill, &QToolButton::clicked, this, &ScanRootsPage::refresh_rows);
    filter_row->addWidget(pill);
    pills_.emplace_back(key, pill);
  }
  filter_row->addStretch(1);
  column->addWidget(filters);

  model_ = new kit::RecordTableModel(columns(), {}, {}, {}, this);
  table_ = kit::make_table(model_, {.selection_mode = QAbstractItemView::SingleSelection,
                                    .empty_text = tx("No catalogue files match this view."),
                                    .flex_column = 0,
                                    .accessible_name = tx("Files")});
  table_->setParent(content);
  table_->setProperty("component", "catalog-table");
  connect(table_, &QAbstractItemView::doubleClicked, this, &ScanRootsPage::activate_row);
  // The selection model exists because the table already has its model. Setting another model on
  // the table would replace the selection model and leave this connection on the old one.
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &ScanRootsPage::update_actions);
  // When a model is reset, the selection model drops its current index without emitting
  // currentRowChanged, so the actions have to be updated from the reset itself.
  connect(model_, &QAbstractItemModel::modelReset, this, &ScanRootsPage::update_actions);
  // The pane gets its content through inspector_content, which answers for this one table and
  // returns nothing for a row it cannot describe.
  inspector_ = new kit::InspectorPane(
      table_, tx("Select a file or a folder to see its details."), QStringLiteral("file_browser/details"),
      [this](const QAbstractItemView* table, const kit::Record& record) { return inspector_content(table, record); },
      [this]() -> const QAbstractItemView* { return table_; }, content);
  inspector_->watch(table_);
  filter_row->addWidget(inspector_->toggle);
  inspector_->toggle->show();
  column->addWidget(inspector_, 1);

  result_ = new kit::WrappingLabel({}, content);
  result_->setProperty("component", "catalog-result");
  result_->setProperty("role", "muted");
  // read_failed puts foreign error text in here; as plain text, a "<" in it is shown and not taken
  // for markup.
  result_->setTextFormat(Qt::PlainText);
  result_->hide();
  column->addWidget(result_);
  return content;
}

// --- Reading ------------------------------------------------------------------------------------

void ScanRootsPage::reload() {
  // With a reader this merely asks for a read, and the page changes later through the loaded or
  // failed signal. Without one the query runs on the calling thread and the page is up to date on
  // return.
  if (reader_) {
    reader_->request();
    return;
  }
  apply_catalogue(std::make_shared<const BrowserCatalogue>(query_()));
}

void ScanRootsPage::bind_tasks(task_controller::TaskController* runtime, const window::ShowTask& show_task) {
  // Binding takes effect once: after the first successful call a second one returns here, so no
  // second reader, notice or retry button is made.
  if (reader_ || !runtime) return;
  runtime_ = runtime;
  show_task_ = show_task;
  // The value's lookups and search texts are made on the read thread too, so applying it on
  // the GUI thread only builds the tree and the first listing.
  reader_ = new tasks::CatalogueRead(
      runtime, [query = query_]() -> std::any { return std::make_shared<const BrowserCatalogue>(query()); }, this);
  // The cast must name exactly the type the read function returns, a shared pointer to a const
  // BrowserCatalogue; with another type std::any_cast throws. The read function holds its own copy
  // of the query and so does not touch the page from the read thread.
  connect(reader_, &tasks::CatalogueRead::loaded, this, [this](const std::any& value) {
    apply_catalogue(std::any_cast<std::shared_ptr<const BrowserCatalogue>>(value));
  });
  connect(reader_, &tasks::CatalogueRead::failed, this, &ScanRootsPage::read_failed);

  notice_ = new tasks::AvailabilityNotice(this);
  retry_ = new QPushButton(tx("Retry catalogue read"), this);
  retry_->hide();
  connect(retry_, &QPushButton::clicked, this, &ScanRootsPage::reload);
  // The column holds header, command surface and splitter at 0, 1 and 2. Inserting at 1 and then
  // at 2 gives header, notice, retry button, command surface, splitter.
  column_->insertWidget(1, notice_);
  column_->insertWidget(2, retry_, 0, Qt::AlignLeft);
  connect(notice_, &tasks::AvailabilityNotice::task_requested, this, [this](const QString& task_id) {
    if (show_task_) show_task_(task_id);
  });
  bind_mutations();
}

// The catalogue loaded before stays in place, so tree and listing go on showing it below the
// message. The retry button exists only once tasks are bound, hence the check.
void ScanRootsPage::read_failed(const QString& error) {
  result_->setText(fill(tx("The catalogue could not be loaded: {error}"), {{QStringLiteral("error"), error}}));
  result_->show();
  if (retry_) retry_->show();
}

void ScanRootsPage::apply_catalogue(std::shared_ptr<const BrowserCatalogue> catalogue) {
  if (retry_) retry_->hide();
  // Availability results and the missing-only switch belong to the catalogue being replaced, so
  // both start over with the new one.
  availability_ = {};
  missing_only_ = false;
  // Read before populate_tree clears the items the selection is stored in; it lets the same folder
  // or source be selected again in the new tree.
  const std::optional<NodeKey> key = current_key();
  catalogue_ = std::move(catalogue);
  caption_->setText(tx("%n locations", static_cast<int64_t>(catalogue_->snapshot().locations.size())) +
                    QStringLiteral(" · ") + tx("%n sources", static_cast<int64_t>(catalogue_->sources().size())));
  populate_tree(key);
  // populate_tree holds back the refresh its selection change would cause, so the listing is
  // brought up to date here, once.
  refresh_rows();
  // Emitted last, so a listener finds the new tree and the new listing in place.
  emit loaded();
}

// --- The catalogue map --------------------------------------------------------------------------

QTreeWidgetItem* ScanRootsPage::add_node(QTreeWidgetItem* parent, const QString& text, std::optional<int64_t> count,
                                         const Node& node) {
  auto* item = new QTreeWidgetItem(parent);
  item->setText(0, text);
  // No count leaves the column blank, while a count of zero is written as "0".
  if (count) item->setText(1, QString::number(*count));
  item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  item->setForeground(1, tree_->palette().color(QPalette::Disabled, QPalette::Text));
  item->setData(0, ROLE_KIND, node.kind);
  // A missing id is stored as an invalid QVariant, not as 0 or -1, so current_node can tell "no
  // id" from an id of any value.
  item->setData(0, ROLE_LOCATION, node.location_id ? QVariant(qint64(*node.location_id)) : QVariant());
  item->setData(0, ROLE_PATH, from(node.path));
  item->setData(0, ROLE_ROOT, node.root_id ? QVariant(qint64(*node.root_id)) : QVariant());
  return item;
}

// Has to run after add_node, which sets the default colours and data. An ignored item is dimmed in
// both columns, an auxiliary one gets a tooltip line, and one item may have both. An empty rule
// path means the rule sits on the volume itself and is put into words.
void ScanRootsPage::mark_rules(QTreeWidgetItem* item, std::optional<int64_t> location_id, const std::string& path) {
  const auto rule_text = [](const std::string& rule) { return rule.empty() ? tx("volume root") : from(rule); };
  if (const auto ignored = catalogue_->effective_ignored_path(location_id, path)) {
    const QColor dim = tree_->palette().color(QPalette::Disabled, QPalette::Text);
    item->setForeground(0, dim);
    item->setForeground(1, dim);
    add_tooltip_line(item, fill(tx("Ignored by scanner rule: {path}"), {{QStringLiteral("path"), rule_text(*ignored)}}));
  }
  if (const auto auxiliary = catalogue_->effective_auxiliary_path(location_id, path)) {
    add_tooltip_line(item,
                     fill(tx("Raw lights are auxiliary below: {path}"), {{QStringLiteral("path"), rule_text(*auxiliary)}}));
  }
}

// Rebuilds the whole map from catalogue_ and selects the node named by the key. If that node is
// gone or there is no key, the first volume is selected, then the first import source; with
// neither, nothing is selected.
void ScanRootsPage::populate_tree(const std::optional<NodeKey>& key) {
  populating_ = true;
  tree_->clear();
  // The maps hold plain pointers to items that the tree owned and has just deleted, so they must
  // be emptied together with it.
  storage_nodes_.clear();
  source_nodes_.clear();
  const BrowserCatalogue& c = *catalogue_;
  QStyle* look = style();

  // The nodes are built apart from the tree and handed to it at the end: a node in the tree
  // reports every change of its texts to the view.
  const auto heading = [](const QString& text, const char* kind) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, text.toUpper());
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(0, ROLE_KIND, QString::fromLatin1(kind));
    return item;
  };
  QTreeWidgetItem* storage_group = heading(tx("Storage locations"), STORAGE_GROUP);
  QTreeWidgetItem* import_group = heading(tx("Import sources"), IMPORT_GROUP);

  // Volumes come before folders, because a top-level folder finds its parent under the volume's id
  // with an empty path.
  for (const CatalogLocation& volume : c.snapshot().locations) {
    // A volume without a recorded root folder is still listed, with a count of 0.
    const CatalogFolder* root = c.folder(volume.location_id, {});
    QTreeWidgetItem* item = add_node(storage_group, c.root_text(volume), root ? root->item_count : 0,
                                     {STORAGE_LOCATION, volume.location_id, {}, std::nullopt});
    item->setIcon(0, look->standardIcon(QStyle::SP_DriveHDIcon));
    add_tooltip_line(item, volume.mount.empty() ? tx("Mount unknown") : from(volume.mount));
    mark_rules(item, volume.location_id, {});
    storage_nodes_[{volume.location_id, {}}] = item;
  }

  const QIcon folder_icon = look->standardIcon(QStyle::SP_DirIcon);
  // Parents have to come before their children in this order, as a folder is hung below a node
  // already in storage_nodes_: "m31/lights" needs "m31". A folder whose parent is not there is
  // left out, and so are the folders below it, whose own lookups then fail too.
  for (size_t position : c.tree_order()) {
    const CatalogFolder& folder = c.snapshot().folders[position];
    const auto parent = storage_nodes_.find({folder.location_id, parent_of(folder.relative_path)});
    if (parent == storage_nodes_.end()) continue;
    QTreeWidgetItem* item = add_node(parent->second, from(last_component(folder.relative_path)), folder.item_count,
                                     {STORAGE_FOLDER, folder.location_id, folder.relative_path, std::nullopt});
    item->setIcon(0, folder_icon);
    const auto absolute = c.absolute_path(folder.location_id, folder.relative_path);
    add_tooltip_line(item, absolute ? from(*absolute) : tx("Mount unknown"));
    mark_rules(item, folder.location_id, folder.relative_path);
    add_tooltip_line(item, fill(tx("Last scanned: {when}"), {{QStringLiteral("when"), shown_scan_time(folder.scanned_at)}}));
    storage_nodes_[{folder.location_id, folder.relative_path}] = item;
  }

  const QIcon source_icon = look->standardIcon(QStyle::SP_FileDialogDetailedView);
  for (const ScanRootSummary& source : c.sources()) {
    // Sources form a flat list labelled with their full path. The count adds both kinds of entry:
    // 120 frames and 4 artifacts show as 124.
    QTreeWidgetItem* item = add_node(import_group, from(source.path), source.frames + source.artifacts,
                                     {IMPORT_SOURCE, source.location_id, source.relative_path, source.root_id});
    item->setIcon(0, source_icon);
    // The label may be cut in its middle to fit the column, so the tooltip repeats the path in
    // full.
    add_tooltip_line(item, from(source.path));
    add_tooltip_line(item, fill(tx("First scanned {first}; last scanned {last}; {runs}; {seen}; "
                                   "{unreadable} unreadable in the last run."),
                                {{QStringLiteral("first"), when(source.first_scanned_at)},
                                 {QStringLiteral("last"), when(source.last_scanned_at)},
                                 {QStringLiteral("runs"), tx("%n runs", source.scan_count)},
                                 {QStringLiteral("seen"), tx("%n FITS files seen", source.files_seen)},
                                 {QStringLiteral("unreadable"), QString::number(source.unreadable_files)}}));
    mark_rules(item, source.location_id, source.relative_path);
    source_nodes_[source.root_id] = item;
  }

  // Spanning and expanding are states of the view, not of the item, so they can be set only after
  // the groups are in the tree.
  tree_->addTopLevelItems({storage_group, import_group});
  for (QTreeWidgetItem* group : {storage_group, import_group}) {
    group->setFirstColumnSpanned(true);
    group->setExpanded(true);
  }
  QTreeWidgetItem* current = nullptr;
  // A source is found by its root id, any other key by location id and path. A key whose node no
  // longer exists gives null and falls through to the defaults below.
  if (key && key->kind == IMPORT_SOURCE) {
    current = source_node(key->id);
  } else if (key) {
    current = storage_node(key->id, key->path);
  }
  if (!current && storage_group->childCount() > 0) current = storage_group->child(0);
  if (!current && import_group->childCount() > 0) current = import_group->child(0);
  if (current) {
    // Opens the groups and folders above the selected node, which would otherwise be out of sight
    // in a closed branch.
    for (QTreeWidgetItem* above = current->parent(); above; above = above->parent()) above->setExpanded(true);
    tree_->setCurrentItem(current);
  }
  // Lifted only after setCurrentItem, whose signal is still to be ignored.
  populating_ = false;
  fit_tree();
}

// The crumb host is watched before the sidebar makes the tree, so tree_ is tested before its
// viewport is asked for. Events are passed on to the base class, so the watched widgets still
// handle them.
bool ScanRootsPage::eventFilter(QObject* watched, QEvent* event) {
  if (tree_ && watched == tree_->viewport() && event->type() == QEvent::Resize) fit_tree();
  if (watched == crumb_host_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    fit_crumbs();
  }
  return PageOf::eventFilter(watched, event);
}

// Gives the name column the width its content wants, limited by the space the counts leave. It
// runs after a rebuild, when a branch opens or closes and when the viewport changes its width.
void ScanRootsPage::fit_tree() {
  namespace theme = corvane::ui::theme;
  // QTreeView makes this function protected while its base class keeps it public, hence the cast.
  // The call is virtual, so the tree's own measurement is still used.
  int width = static_cast<const QAbstractItemView*>(tree_)->sizeHintForColumn(0);
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* heading = tree_->topLevelItem(i);
    // Headings are bold, so they are measured with their own font, and the indentation before them
    // is added.
    const QFontMetrics metrics(heading->font(0));
    width = std::max(width, tree_->indentation() + metrics.horizontalAdvance(heading->text(0)) + 2 * theme::SPACE_SM);
  }
  // Must come before the room is worked out below, which subtracts the width of this column.
  tree_->resizeColumnToContents(1);
  // A long path is cut in the middle (its tooltip holds it whole) rather than pushing the
  // counts out of the visible tree.
  const int room = tree_->viewport()->width() - tree_->columnWidth(1);
  // With a viewport of 340 and counts 40 wide the room is 300: a wanted width of 500 becomes 300,
  // one of 180 stays 180. Half of CATALOG_TREE_MIN is the lower limit, even where the room is
  // smaller.
  tree_->setColumnWidth(0, std::max(std::min(width, room), theme::CATALOG_TREE_MIN / 2));
}

// An empty path names the volume itself. Null means the catalogue map has no such node.
QTreeWidgetItem* ScanRootsPage::storage_node(int64_t location_id, const std::string& path) const {
  const auto found = storage_nodes_.find({location_id, path});
  return found == storage_nodes_.end() ? nullptr : found->second;
}

QTreeWidgetItem* ScanRootsPage::source_node(int64_t root_id) const {
  const auto found = source_nodes_.find(root_id);
  return found == source_nodes_.end() ? nullptr : found->second;
}

// The reverse of add_node. A group heading carries nothing but its kind, so its node has an empty
// path and no ids, and callers must check the ids before using them.
std::optional<Node> ScanRootsPage::current_node() const {
  const QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return std::nullopt;
  Node node{.kind = item->data(0, ROLE_KIND).toString(), .path = item->data(0, ROLE_PATH).toString().toStdString()};
  if (const QVariant v = item->data(0, ROLE_LOCATION); v.isValid()) node.location_id = v.toLongLong();
  if (const QVariant v = item->data(0, ROLE_ROOT); v.isValid()) node.root_id = v.toLongLong();
  return node;
}

std::optional<NodeKey> ScanRootsPage::current_key() const {
  const std::optional<Node> node = current_node();
  return node ? key_of(*node) : std::nullopt;
}

// --- The listing --------------------------------------------------------------------------------

void ScanRootsPage::set_availability(const Availability& availability, bool missing_only) {
  // Both values stay in force for later refreshes until the next catalogue is applied.
  // refresh_rows may switch missing_only_ off again where the listing says it does not apply.
  availability_ = availability;
  missing_only_ = missing_only;
  refresh_rows();
}

void ScanRootsPage::refresh_rows() {
  // Gathers the page's whole input state into one value, so the listing depends on the catalogue
  // and this request and not on the widgets.
  ListingRequest request{.node = current_node(),
                         .search = search_->text(),
                         .archive = scope_->currentData().toString() == QLatin1String("archive"),
                         .missing_only = missing_only_,
                         .availability = availability_};
  for (const auto& [key, pill] : pills_) {
    if (pill->isChecked()) request.filters.insert(key);
  }
  listing_ = list_view(catalogue_, request);
  // The switch stays on only where its result belongs.
  if (!listing_.missing_applies) missing_only_ = false;
  // The rows are moved out, so listing_.rows must not be read after this; the other fields are
  // untouched and are used below.
  model_->set_records(std::move(listing_.rows));
  metrics_->set_metrics(metric_pairs(listing_.metrics));
  context_eyebrow_->setText(listing_.eyebrow.toUpper());
  context_title_->setText(listing_.title);
  context_title_->setToolTip(kit::plain_tooltip(listing_.title));
  status_->setText(listing_.status);
  up_->setEnabled(listing_.up_enabled);
  show_crumbs(listing_.crumbs);
  // Runs last, when the new rows, title and crumbs are in place.
  update_actions();
}

// Rebuilds the breadcrumb row from scratch, records which widgets may fold, and leaves it to
// fit_crumbs to decide what is shown.
void ScanRootsPage::show_crumbs(const std::vector<Crumb>& crumbs) {
  // A crumb may be the sender of the click that led here: taken out now, deleted later.
  while (QLayoutItem* old = crumb_row_->takeAt(0)) {
    if (QWidget* widget = old->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    // takeAt hands the layout item to the caller. Deleting it does not delete the widget it
    // wrapped, which was dealt with above.
    delete old;
  }
  // These pointers refer to the widgets just taken out and must be reset before the row is fitted
  // again.
  folded_crumbs_.clear();
  crumb_fold_ = nullptr;
  last_crumb_ = nullptr;
  last_crumb_text_ = crumbs.empty() ? QString() : crumbs.back().text;
  QStringList whole;
  // Four crumbs A, B, C and D give the row A, ›, the hidden fold mark, B, ›, C, ›, D. The foldable
  // pairs are B and C, each with the separator after it, so folding both leaves A › … › D.
  for (size_t i = 0; i < crumbs.size(); ++i) {
    const Crumb& crumb = crumbs[i];
    whole << crumb.text;
    if (i > 0) {
      auto* separator = new QLabel(QStringLiteral("›"), crumb_host_);
      separator->setProperty("component", "catalog-breadcrumb-separator");
      crumb_row_->addWidget(separator);
      // A middle crumb folds together with the separator after it.
      if (i >= 2) folded_crumbs_.back().second = separator;
    }
    // The fold mark sits where the first middle crumb begins. With one or two crumbs there is no
    // middle, and crumb_fold_ stays null.
    if (i == 1 && crumbs.size() > 2) {
      crumb_fold_ = new QLabel(QStringLiteral("… ›"), crumb_host_);
      crumb_fold_->setProperty("component", "catalog-breadcrumb-separator");
      crumb_fold_->hide();
      crumb_row_->addWidget(crumb_fold_);
    }
    if (crumb.target) {
      auto* button = new QToolButton(crumb_host_);
      button->setText(literal_button_text(crumb.text));
      button->setAutoRaise(true);
      button->setProperty("component", "catalog-breadcrumb");
      // Copied, because a click leads to refresh_rows, which replaces the listing these crumbs
      // come from.
      const auto [location_id, path] = *crumb.target;
      connect(button, &QToolButton::clicked, this, [this, location_id, path] { select_storage(location_id, path); });
      crumb_row_->addWidget(button);
      // The separator is filled in by the next round of the loop. A middle crumb has a crumb after
      // it by definition, so no pair is left with a null separator when fit_crumbs uses them.
      if (i > 0 && i + 1 < crumbs.size()) folded_crumbs_.push_back({button, nullptr});
      if (i + 1 == crumbs.size()) last_crumb_ = button;
    } else {
      auto* label = new QLabel(crumb.text, crumb_host_);
      label->setTextFormat(Qt::PlainText);
      label->setProperty("component", "catalog-breadcrumb-current");
      crumb_row_->addWidget(label);
      if (i > 0 && i + 1 < crumbs.size()) folded_crumbs_.push_back({label, nullptr});
      if (i + 1 == crumbs.size()) last_crumb_ = label;
    }
  }
  crumb_row_->addStretch(1);
  // The tooltip holds the whole path, since crumbs may be folded or cut in the row.
  crumb_host_->setToolTip(kit::plain_tooltip(whole.join(QStringLiteral(" › "))));
  fit_crumbs();
}

void ScanRootsPage::fit_crumbs() {
  // The first crumb says where the path starts and the last where it ends: the ones between
  // fold into "…", first to last, until the rest fits. Only what changes is shown or hidden,
  // so the layout pass this asks for settles at once.
  for (QWidget* child : crumb_host_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->ensurePolished();
  const QMargins margins = crumb_row_->contentsMargins();
  // A bar not on screen has no width to fit yet: everything is shown whole until it is.
  const int room = crumb_host_->isVisible() ? crumb_host_->contentsRect().width() - margins.left() - margins.right()
                                            : std::numeric_limits<int>::max();
  // The last crumb is measured with its whole name, whatever it shows now.
  const auto* last_button = qobject_cast<QToolButton*>(last_crumb_);
  const auto* last_label = qobject_cast<QLabel*>(last_crumb_);
  // What the last crumb shows now may already be cut, so it is kept apart from the whole name,
  // both to work out the padding and to see whether the text has to change.
  const QString shown = last_button ? last_button->text() : last_label ? last_label->text() : QString();
  const QString whole = last_button ? literal_button_text(last_crumb_text_) : last_crumb_text_;
  // The size hint less the width of the shown text leaves the space around it. With a hint of 70
  // and text of 50 that is 20, so a whole name of 130 needs 150.
  const int last_padding = last_crumb_ ? last_crumb_->sizeHint().width() - last_crumb_->fontMetrics().horizontalAdvance(shown) : 0;
  int needed = 0;
  for (int i = 0; i < crumb_row_->count(); ++i) {
    const QWidget* widget = crumb_row_->itemAt(i)->widget();
    // The stretch at the end has no widget. The fold mark takes no room until something folds,
    // when the loop below adds it.
    if (!widget || widget == crumb_fold_) continue;
    needed += widget == last_crumb_ ? last_padding + widget->fontMetrics().horizontalAdvance(whole) : widget->sizeHint().width();
  }
  size_t folded = 0;
  // Needing 500 with room for 380: folding a first pair of 90 and adding a fold mark of 20 gives
  // 430, a second pair of 80 gives 350, and the loop stops with two folded.
  while (needed > room && folded < folded_crumbs_.size()) {
    const auto& [crumb, separator] = folded_crumbs_[folded];
    needed -= crumb->sizeHint().width() + separator->sizeHint().width();
    if (folded == 0 && crumb_fold_) needed += crumb_fold_->sizeHint().width();
    ++folded;
  }
  const auto show = [](QWidget* widget, bool shown) {
    // isHidden tells what was asked of the widget itself; isVisible would also be false for a
    // shown child of a page not on screen. The two flags being equal means the state is wrong and
    // must change.
    if (widget->isHidden() == shown) widget->setVisible(shown);
  };
  for (size_t i = 0; i < folded_crumbs_.size(); ++i) {
    show(folded_crumbs_[i].first, i >= folded);
    show(folded_crumbs_[i].second, i >= folded);
  }
  if (crumb_fold_) show(crumb_fold_, folded > 0);
  // An empty path has no last crumb to shorten.
  if (!last_crumb_) return;
  // With every middle crumb folded the last may still be too long: cut in its middle.
  QString text = whole;
  if (needed > room) {
    // The name gives up exactly the excess: 200 wide and 30 too many leaves 170, and an excess
    // beyond the name's width leaves 0.
    const int width = std::max(0, last_crumb_->fontMetrics().horizontalAdvance(last_crumb_text_) - (needed - room));
    const QString cut = last_crumb_->fontMetrics().elidedText(last_crumb_text_, Qt::ElideMiddle, width);
    // Cut first and doubled afterwards, so the cut cannot split a doubled "&".
    text = last_button ? literal_button_text(cut) : cut;
  }
  // Setting a text asks for a new layout pass, which would come back here through eventFilter;
  // leaving an unchanged text alone ends that round.
  if (text == shown) return;
  if (auto* button = qobject_cast<QToolButton*>(last_crumb_)) button->setText(text);
  if (auto* label = qobject_cast<QLabel*>(last_crumb_)) label->setText(text);
}

void ScanRootsPage::update_actions() { browser_selection_changed(); }

int ScanRootsPage::count() const { return model_->rowCount(); }

// Null for a key that no pill was made for.
QToolButton* ScanRootsPage::pill(const std::string& key) const {
  for (const auto& [name, pill] : pills_) {
    if (name == key) return pill;
  }
  return nullptr;
}

// --- Navigation ---------------------------------------------------------------------------------

void ScanRootsPage::select_storage(int64_t location_id, const std::string& path) {
  // Changing the current item is what refreshes the listing, through the tree's signal. An unknown
  // folder leaves the selection as it is, and selecting the current one again raises no signal.
  if (QTreeWidgetItem* node = storage_node(location_id, path)) {
    tree_->setCurrentItem(node);
    tree_->scrollToItem(node);
  }
}

void ScanRootsPage::up_one_folder() {
  const std::optional<Node> node = current_node();
  // Nothing lies above a volume, whose path is empty, and import sources and headings have no
  // parent folder to go to.
  if (!node || !node->is_storage() || !node->location_id || node->path.empty()) return;
  select_storage(*node->location_id, parent_of(node->path));
}

void ScanRootsPage::activate_row(const QModelIndex& index) {
  // The record stays in scope to the end, as row is read from it while select_storage replaces the
  // rows of the model.
  const std::optional<kit::Record> record = model_->record_at(index.row());
  const BrowserRow* row = record ? record->get_if<BrowserRow>() : nullptr;
  if (row && row->is_folder) {
    select_storage(row->location_id, row->relative_path);
  } else if (row) {
    open_selected();
  }
}

void ScanRootsPage::go_to_path() {
  QInputDialog dialog(this);
  dialog.setWindowTitle(tx("Go to catalogue path"));
  dialog.setLabelText(tx("Absolute folder or file path:"));
  dialog.setInputMode(QInputDialog::TextInput);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  const QString answer = dialog.textValue();
  // Blank input counts as cancelled. Other text is passed on untrimmed, so spaces at its ends are
  // taken as part of the path.
  if (answer.trimmed().isEmpty()) return;
  go_to(answer);
}

// True when a recorded folder or file matches and its folder has been selected; false after a
// message, with the selection unchanged.
bool ScanRootsPage::go_to(const QString& typed) {
  const platform::System system = platform::current_system();
  const std::string path = typed.toStdString();
  if (native_paths::anchor(path, system).empty()) {
    kit::show_message(this, QMessageBox::Information, tx("Absolute path required"),
                      tx("Choose an absolute path so its storage volume is unambiguous."));
    return false;
  }
  const std::vector<std::string> parts = path_parts(path, system);
  // The search does not stop at the first volume whose mount contains the path. With mounts "/mnt"
  // and "/mnt/astro" both fit "/mnt/astro/m31", and a volume without a match passes on to the
  // next. Volumes with no known mount are skipped.
  for (const CatalogLocation& volume : catalogue_->snapshot().locations) {
    if (volume.mount.empty() || !native_paths::within(path, volume.mount, system)) continue;
    // For the mount "/mnt/astro" two parts are skipped, so "/mnt/astro/m31/lights" becomes
    // "m31/lights". The mount itself leaves an empty path, which is the volume's node.
    const size_t skip = path_parts(volume.mount, system).size();
    std::string relative;
    for (size_t i = skip; i < parts.size(); ++i) relative += (relative.empty() ? "" : "/") + parts[i];
    if (storage_node(volume.location_id, relative)) {
      select_storage(volume.location_id, relative);
      return true;
    }
    const std::vector<CatalogItem>& items = catalogue_->snapshot().items;
    for (size_t i : catalogue_->items_of(volume.location_id)) {
      if (items[i].relative_path != relative) continue;
      // Refreshes the listing before it returns if the folder was not current yet, so the loop
      // below looks through the rows of the right folder.
      select_storage(volume.location_id, parent_of(relative));
      for (int row = 0; row < model_->rowCount(); ++row) {
        const BrowserRow* shown = model_->records()[static_cast<size_t>(row)].get_if<BrowserRow>();
        // Compared by value, since the row reaches its item through a pointer of its own.
        if (shown && shown->item && *shown->item == items[i]) {
          table_->setCurrentIndex(model_->index(row, 0));
          table_->scrollTo(model_->index(row, 0));
          break;
        }
      }
      // The file counts as found even when no row shows it, for example because the search text or
      // a pill filters it out.
      return true;
    }
  }
  kit::show_message(this, QMessageBox::Information, tx("Path not in catalogue"),
                    tx("No recorded folder or file matches this path."));
  return false;
}

// --- Stored header and details ------------------------------------------------------------------

void ScanRootsPage::show_header() {
  const CatalogItem* item = selected_frame_item();
  if (!item) return;
  // The id is copied out because the item belongs to a row of the listing, while the read needs
  // nothing but the number.
  const int64_t frame_id = item->record_id;
  const auto detail = db::session_scope(
      [frame_id](db::Session& session) { return import_history::catalog_frame_detail(session, frame_id); });
  // The database is asked at the time of the click and may have moved on since the catalogue was
  // loaded. A frame gone by then triggers a reload, so the listing catches up.
  if (!detail) {
    kit::show_message(this, QMessageBox::Information, tx("Catalogue entry not found"),
                      tx("This frame is no longer present in the catalogue."));
    reload();
    return;
  }
  auto* dialog = new StoredHeaderDialog(from(detail->file_name), detail->raw_header.value_or(Json()), this);
  // show() does not block, so the dialog outlives this call: it is deleted when closed, or with
  // the page that is its parent.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  last_header_ = dialog;
}

StoredHeaderDialog* ScanRootsPage::last_header_dialog() const { return last_header_.data(); }

// A folder is described from the loaded catalogue without a database read, a file from its stored
// record. No content is returned for another table, a row without an item, or a record that has
// gone.
std::optional<kit::InspectorContent> ScanRootsPage::inspector_content(const QAbstractItemView* table,
                                                                      const kit::Record& record) const {
  const BrowserRow* row = record.get_if<BrowserRow>();
  if (table != table_ || !row) return std::nullopt;
  if (row->is_folder) return folder_inspector(*catalogue_, *row);
  if (!row->item) return std::nullopt;
  const CatalogItem item = *row->item;
  return db::session_scope([&item](db::Session& session) -> std::optional<kit::InspectorContent> {
    // Items are frames or processing outputs here: whatever is not a "frame" is looked up as an
    // artifact.
    if (item.kind == "frame") {
      const auto detail = import_history::catalog_frame_detail(session, item.record_id);
      return detail ? std::optional(frame_inspector(*detail)) : std::nullopt;
    }
    const auto detail = import_history::catalog_artifact_detail(session, item.record_id);
    return detail ? std::optional(artifact_inspector(*detail)) : std::nullopt;
  });
}

// --- Selection and scope ------------------------------------------------------------------------

const BrowserRow* ScanRootsPage::current_row() const {
  // Null without a current row. The pointer leads into the model's records, so it must not be kept
  // across a refresh.
  const QModelIndex current = table_->currentIndex();
  if (!current.isValid()) return nullptr;
  const auto& records = model_->records();
  const auto row = static_cast<size_t>(current.row());
  return row < records.size() ? records[row].get_if<BrowserRow>() : nullptr;
}

// Returns the absolute and the relative path. A selected table row goes before the tree node. The
// volume root is written "." as its relative path, an unknown mount leaves the absolute path
// empty, and both are empty when a heading or nothing is selected.
std::pair<QString, QString> ScanRootsPage::selected_paths() const {
  const auto dot = [](const std::string& path) { return path.empty() ? QStringLiteral(".") : from(path); };
  if (const BrowserRow* row = current_row()) return {from(row->absolute_path.value_or("")), dot(row->relative_path)};
  const std::optional<Node> node = current_node();
  if (!node || !(node->is_storage() || node->is_source()) || !node->location_id) return {};
  const auto absolute = catalogue_->absolute_path(*node->location_id, node->path);
  return {from(absolute.value_or("")), dot(node->path)};
}

// Unlike selected_paths this ignores the table, so the answer is the tree node's folder whichever
// row is selected.
QString ScanRootsPage::scope_path() const {
  const std::optional<Node> node = current_node();
  if (!node || !(node->is_storage() || node->is_source()) || !node->location_id) return {};
  return from(catalogue_->absolute_path(*node->location_id, node->path).value_or(""));
}

// Collects the frames of the whole subtree from the catalogue, whatever the search, pills and
// scope leave in the table. At "m31" a frame in "m31/lights" is included and an artifact there is
// not. Import sources give an empty list.
std::vector<int64_t> ScanRootsPage::scope_frame_ids() const {
  std::vector<int64_t> ids;
  const std::optional<Node> node = current_node();
  if (!node || !node->is_storage() || !node->location_id) return ids;
  const std::vector<CatalogItem>& items = catalogue_->snapshot().items;
  for (size_t i : catalogue_->items_of(*node->location_id)) {
    if (items[i].kind == "frame" && in_subtree(items[i].relative_path, node->path)) ids.push_back(items[i].record_id);
  }
  return ids;
}

// Null unless an import source is selected in the tree. The summary comes from the loaded
// catalogue, so look it up anew after a load instead of keeping the pointer.
const ScanRootSummary* ScanRootsPage::selected_source() const {
  const std::optional<Node> node = current_node();
  return node && node->is_source() && node->root_id ? catalogue_->source(*node->root_id) : nullptr;
}

// Null when no row is selected or the row carries no item.
const CatalogItem* ScanRootsPage::selected_catalog_item() const {
  const BrowserRow* row = current_row();
  return row ? row->item.get() : nullptr;
}

const CatalogItem* ScanRootsPage::selected_frame_item() const {
  const CatalogItem* item = selected_catalog_item();
  return item && item->kind == "frame" ? item : nullptr;
}

void ScanRootsPage::request_import() {
  // The button is not the sole guard: a request that arrives while changes are not allowed is
  // dropped here. Without a mutation_ object nothing holds it back.
  if (mutation_ && !mutation_->allowed()) return;
  emit import_requested();
}

// Registers a factory and builds no page yet. A page made by it belongs to the given parent and
// uses the constructor's default query.
void add_file_browser_workspace(window::Workspaces& workspaces) {
  workspaces.add(window::Section::FOLDERS, [](const window::PageContext& context, QWidget* parent) -> window::Page* {
    return new ScanRootsPage(parent, context.runtime, context.show_task);
  });
}

}  // namespace corvane::ui::files
