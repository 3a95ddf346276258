/*
 * Lays out the Settings workspace as a rail of categories beside a stack of pages, where a rail
 * row and its stack index are the same number. The general and task pages are built at once; the
 * three database pages can wait until one of their rows is first selected, with empty widgets
 * holding their places. Row changes pass through on_row_changed, which builds or rereads before it
 * turns the stack. The stored TALIX switch, kept in features_, decides whether the profiles row
 * can be seen. Appearance choices are only emitted as signals here, and set_appearance shows the
 * current ones.
 */
#include "ui/settings/settings_page.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "db/session.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/settings/import_settings.hpp"
#include "ui/settings/profile_library.hpp"
#include "ui/settings/project_visibility_list.hpp"
#include "ui/settings/talix_settings.hpp"
#include "ui/tasks/task_page.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::settings {

namespace {

QString tr_(const char* text) { return QCoreApplication::translate("SettingsPage", text); }

// KEY_ROLE holds the category key that current_category returns. KIND_ROLE holds the icon name, so
// refresh_appearance_icons can fetch the icon again from the item alone.
constexpr int KEY_ROLE = Qt::UserRole;
constexpr int KIND_ROLE = Qt::UserRole + 1;
constexpr int CARD_MAX_WIDTH = 760;
// Zero-based positions in CATEGORIES. They have to be changed together with the table, or
// apply_talix_visibility would hide or select the wrong row.
constexpr int PROFILES_ROW = 4;
constexpr int TALIX_ROW = 3;

struct Category {
  const char* key;
  const char* label;
  const char* icon;
};
// The order sets the rail rows, the stack indexes and the order in which build_database_categories
// places its pages. The labels are only marked for translation here; tr_ translates them when the
// rail is built.
constexpr Category CATEGORIES[] = {
    {"general", QT_TRANSLATE_NOOP("SettingsPage", "General"), "settings"},
    {"tasks", QT_TRANSLATE_NOOP("SettingsPage", "Task management"), "review"},
    {"projects", QT_TRANSLATE_NOOP("SettingsPage", "Projects"), "projects"},
    {"talix", QT_TRANSLATE_NOOP("SettingsPage", "TALIX assessment"), "talix-guide"},
    {"profiles", QT_TRANSLATE_NOOP("SettingsPage", "Analysis profiles"), "planner"},
};

// Selection is the rail's only focus cue.
class RailDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Only the painted option loses the focus flag; the list keeps its keyboard focus and
    // navigation.
    option->state &= ~QStyle::State_HasFocus;
  }
};

// Keeps its content exactly as wide as the viewport, so nothing ever needs a horizontal
// scroll bar; refits when the vertical bar comes or goes.
class FittingScroll : public QScrollArea {
 public:
  explicit FittingScroll(QWidget* content, QWidget* parent = nullptr) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the area stretch its content to the viewport, but not below the content's minimum size;
    // fit covers that case with a fixed width.
    setWidgetResizable(true);
    setWidget(content);
    // A change of the vertical range can show or hide the bar, which changes the width left for
    // the content.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fit(); });
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    fit();
  }

 private:
  // A fixed width overrides the content's own minimum hint: in a viewport of 700 pixels, a page
  // that asks for 760 is still set to 700. The comparison skips the call when the width already
  // fits, so a refit without a change starts no new layout.
  void fit() {
    if (QWidget* content = widget(); content && content->width() != viewport()->width())
      content->setFixedWidth(viewport()->width());
  }
};

QVBoxLayout* category_column(QWidget* page) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, theme::SPACE_LG, theme::SPACE_LG);
  column->setSpacing(theme::SPACE_LG);
  return column;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

PreferenceButton::PreferenceButton(const QString& kind, const QString& text, const QString& description,
                                   QWidget* parent)
    : QToolButton(parent), kind_(kind) {
  setCheckable(true);
  setText(text);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setIconSize(QSize(icons::PREFERENCE_SIZE, icons::PREFERENCE_SIZE));
  setProperty("component", "preference-choice");
  setToolTip(description);
  setAccessibleName(text);
  setAccessibleDescription(description);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  refresh_icon();
}

// Fetches the icon for the stored kind anew. The button does not do this by itself, so
// set_appearance reaches it through refresh_appearance_icons.
void PreferenceButton::refresh_icon() { setIcon(icons::preference_icon(kind_)); }

// ---------------------------------------------------------------------------------------------

const QStringList& SettingsPage::category_keys() {
  // Built once, on the first call, in table order. The index of a key is therefore its rail row,
  // which show_category relies on.
  static const QStringList keys = [] {
    QStringList out;
    for (const Category& category : CATEGORIES) out << QString::fromLatin1(category.key);
    return out;
  }();
  return keys;
}

// The order matters at the end: the first row is selected before currentRowChanged is connected,
// so construction does not run on_row_changed. With defer_database set, the closing reload returns
// at once because no database page exists yet.
SettingsPage::SettingsPage(QWidget* parent, task_controller::TaskController* runtime, bool defer_database,
                           bool talix_enabled)
    : PageOf(parent), defer_database_(defer_database) {
  // Until the database pages are built, the caller's value decides whether the profiles row is
  // visible; build_database_categories then replaces it with the stored one.
  features_.talix = talix_enabled;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(theme::SPACE_XL, theme::SPACE_LG, theme::SPACE_XL, theme::SPACE_LG);
  outer->setSpacing(theme::SPACE_LG);
  outer->addWidget(new kit::PageHeader(tr_("Settings"),
                                       tr_("Choose how CORVANE looks and speaks, and manage the reusable rules used "
                                           "by the exposure assessment."),
                                       this, tr_("Application")));

  auto* body = new QHBoxLayout;
  body->setSpacing(theme::SPACE_LG);
  categories = new QListWidget(this);
  categories->setAccessibleName(tr_("Settings categories"));
  categories->setProperty("component", "settings-categories");
  categories->setIconSize(QSize(20, 20));
  categories->setMinimumWidth(190);
  categories->setMaximumWidth(220);
  categories->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  categories->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  categories->setItemDelegate(new RailDelegate(categories));
  for (const Category& category : CATEGORIES) {
    auto* item = new QListWidgetItem(tr_(category.label), categories);
    item->setData(KEY_ROLE, QString::fromLatin1(category.key));
    item->setData(KIND_ROLE, QString::fromLatin1(category.icon));
    item->setIcon(icons::navigation_icon(QString::fromLatin1(category.icon)));
  }
  body->addWidget(categories);
  stack = new QStackedWidget(this);
  body->addWidget(stack, 1);
  outer->addLayout(body, 1);

  stack->addWidget(new FittingScroll(build_general()));
  tasks = new TaskPage(runtime);
  connect(tasks, &TaskPage::area_requested, this, &Page::task_area_requested);
  stack->addWidget(new FittingScroll(tasks));
  // One empty widget per database row keeps stack indexes equal to rail rows. That holds only
  // while FIRST_DATABASE_ROW equals the number of pages added above, which is two.
  for (int row = FIRST_DATABASE_ROW; row < static_cast<int>(std::size(CATEGORIES)); ++row) stack->addWidget(new QWidget);
  if (!defer_database_) build_database_categories();

  categories->setCurrentRow(0);
  stack->setCurrentIndex(0);
  connect(categories, &QListWidget::currentRowChanged, this, &SettingsPage::on_row_changed);
  apply_talix_visibility();
  reload();
}

// The returned page has no parent yet; the FittingScroll it is put into takes ownership.
QWidget* SettingsPage::build_general() {
  auto* page = new QWidget;
  QVBoxLayout* column = category_column(page);
  column->addWidget(new kit::SectionHeader(tr_("Appearance and language"), page,
                                           tr_("These choices apply to the whole application. The design changes "
                                               "immediately; a language change is used after the next start.")));

  struct Tile {
    const char* kind;
    const char* text;
    const char* description;
  };
  // Builds one card with a title, a note and a row of tiles. The tiles' texts arrive untranslated
  // and are passed through tr_ here.
  const auto card = [&](const QString& caption, const QString& note, std::initializer_list<Tile> choices) {
    auto* frame = new kit::Card(QStringLiteral("true"), page, theme::SPACE_LG);
    frame->setMaximumWidth(CARD_MAX_WIDTH);
    auto* title = frame->add(new QLabel(caption, frame));
    title->setTextFormat(Qt::PlainText);
    title->setProperty("role", "strong");
    auto* text = frame->add(new kit::WrappingLabel(note, frame));
    text->setProperty("role", "muted");
    auto* row = new QHBoxLayout;
    row->setSpacing(theme::SPACE_SM);
    // Each card has its own exclusive group, so picking a language leaves the design choice
    // checked.
    auto* group = new QButtonGroup(frame);
    group->setExclusive(true);
    for (const Tile& choice : choices) {
      auto* button = new PreferenceButton(QString::fromLatin1(choice.kind), tr_(choice.text), tr_(choice.description),
                                          frame);
      group->addButton(button);
      row->addWidget(button);
      // Both cards share this map, so a kind has to be unique across them; a repeated one would
      // replace the earlier button in tile lookups.
      tiles_[button->kind()] = button;
      connect(button, &QToolButton::clicked, this, [this, button] { on_tile_clicked(button); });
    }
    row->addStretch(1);
    frame->body->addLayout(row);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(frame);
    return frame;
  };
  kit::Card* design = card(tr_("Design"),
                           tr_("Dark reduces glare during night work. Light gives stronger contrast in a bright room. "
                               "The choice changes only the interface, never images or data."),
                           {{"dark", QT_TRANSLATE_NOOP("SettingsPage", "Dark"),
                             QT_TRANSLATE_NOOP("SettingsPage", "Use the low-glare dark interface.")},
                            {"light", QT_TRANSLATE_NOOP("SettingsPage", "Light"),
                             QT_TRANSLATE_NOOP("SettingsPage", "Use the bright interface with dark text.")}});
  kit::Card* language =
      card(tr_("Language"),
           tr_("System follows the operating-system language. A fixed choice keeps CORVANE in German or English; it "
               "takes effect after the next start."),
           {{"system", QT_TRANSLATE_NOOP("SettingsPage", "System"),
             QT_TRANSLATE_NOOP("SettingsPage", "Follow the language selected in the operating system.")},
            {"de", QT_TRANSLATE_NOOP("SettingsPage", "German"),
             QT_TRANSLATE_NOOP("SettingsPage", "Always start CORVANE in German.")},
            {"en", QT_TRANSLATE_NOOP("SettingsPage", "English"),
             QT_TRANSLATE_NOOP("SettingsPage", "Always start CORVANE in English.")}});
  column->addWidget(new kit::SectionHeader(tr_("Imports"), page, tr_("What CORVANE does once a folder was imported.")));
  auto* after_import = new ImportSettingsCard(page);
  after_import->setMaximumWidth(CARD_MAX_WIDTH);
  column->addWidget(after_import);
  column->addStretch(1);

  // The tiles of both cards get the same minimum width. Hints of 96, 110 and 132 pixels would give
  // every tile at least 132.
  int widest = 0;
  for (const auto& [kind, button] : tiles_) widest = std::max(widest, button->sizeHint().width());
  for (const auto& [kind, button] : tiles_) button->setMinimumWidth(widest);
  // Taken once the cards are filled, so the size hint covers title, note and tiles.
  for (kit::Card* frame : {design, language}) frame->setMinimumHeight(frame->sizeHint().height());
  return page;
}

// Creates the three database pages, takes over the stored features and swaps the pages in for the
// placeholders. It must run once only: the constructor calls it when nothing is deferred,
// otherwise on_row_changed does so while loaded_ is false. The caller has to apply the TALIX
// visibility and reload afterwards, because neither happens here.
void SettingsPage::build_database_categories() {
  projects_ = new ProjectVisibilityList;
  talix_ = new TalixSettings;
  profiles_ = new ProfileLibrary;
  features_ = talix_->stored_features();
  int index = FIRST_DATABASE_ROW;
  // The pages have to stand in the order of their rows in CATEGORIES.
  for (QWidget* page : std::initializer_list<QWidget*>{projects_, talix_, profiles_}) {
    QWidget* placeholder = stack->widget(index);
    // The new page goes in front of the placeholder, which moves up by one and is then taken out,
    // so later indexes stay as they were. removeWidget does not delete the widget, hence the
    // explicit delete.
    stack->insertWidget(index, new FittingScroll(page));
    stack->removeWidget(placeholder);
    delete placeholder;
    ++index;
  }
  loaded_ = true;
  connect(projects_, &ProjectVisibilityList::changed, this, &Page::changed);
  connect(profiles_, &ProfileLibrary::changed, this, &Page::changed);
  // Connected after the page is constructed, so a toggle during its construction is not saved back
  // as a choice.
  connect(talix_->talix_switch, &QCheckBox::toggled, this, &SettingsPage::on_talix_toggled);
}

// The first visit to a database row builds the pages. In deferred mode later visits read the data
// again; without deferral a row change only turns the stack.
void SettingsPage::on_row_changed(int row) {
  if (row < 0) return;
  if (row >= FIRST_DATABASE_ROW && !loaded_) {
    build_database_categories();
    apply_talix_visibility();
    reload();
  } else if (row >= FIRST_DATABASE_ROW && defer_database_) {
    reload();
  }
  // Building can move the selection (the stored switch may hide "profiles").
  stack->setCurrentIndex(categories->currentRow());
}

// Does nothing before the database pages exist. In deferred mode it also skips the read while a
// general or task row is selected, since on_row_changed reads again when a database row is
// entered.
void SettingsPage::reload() {
  if (!loaded_) return;
  if (defer_database_ && categories->currentRow() < FIRST_DATABASE_ROW) return;
  projects_->reload();
  profiles_->reload();
}

void SettingsPage::on_talix_toggled(bool enabled) {
  // Starts from a copy so that the other feature flags are saved with their present values.
  // features_ itself changes only when the save has returned.
  db::features::Features next = features_;
  next.talix = enabled;
  try {
    features_ = db::session_scope([&next](db::Session& session) { return db::features::save(session, next); });
  } catch (...) {
    // The stored switch stays authoritative: show it again, quietly, and let the hook report.
    const QSignalBlocker quiet(talix_->talix_switch);
    talix_->talix_switch->setChecked(features_.talix);
    throw;
  }
  apply_talix_visibility();
  emit talix_changed(enabled);
}

// Both pointers are tested because this also runs in the constructor while the database pages may
// still be missing.
void SettingsPage::apply_talix_visibility() {
  const bool on = features_.talix;
  if (talix_) talix_->set_area_visible(on);
  if (profiles_) profiles_->set_area_visible(on);
  categories->item(PROFILES_ROW)->setHidden(!on);
  // Hiding an item does not move the selection, so a selected profiles row hands over to the TALIX
  // row, which holds the switch. This triggers on_row_changed again.
  if (!on && categories->currentRow() == PROFILES_ROW) categories->setCurrentRow(TALIX_ROW);
}

// An unknown key gives row -1 and is ignored, as is a category hidden at the moment. Otherwise the
// row change does the rest, including the first build of the database pages.
void SettingsPage::show_category(const QString& key) {
  const int row = static_cast<int>(category_keys().indexOf(key));
  if (row < 0 || categories->item(row)->isHidden()) return;
  categories->setCurrentRow(row);
}

QString SettingsPage::current_category() const {
  const QListWidgetItem* item = categories->currentItem();
  return item ? item->data(KEY_ROLE).toString() : QString();
}

// Returns null for a kind without a tile.
PreferenceButton* SettingsPage::tile(const QString& kind) const {
  const auto found = tiles_.find(kind);
  return found == tiles_.end() ? nullptr : found->second;
}

void SettingsPage::bind_tasks(task_controller::TaskController* runtime, const window::ShowTask&) {
  // A null runtime is ignored and the task page keeps what it had.
  if (runtime) tasks->bind(runtime);
}

// Passes the id on without changing the category; selecting "tasks" is a separate call to
// show_category.
void SettingsPage::focus_task(const QString& task_id) { tasks->focus_task(task_id); }

// Unknown values fall back: a mode other than "light" checks the dark tile, and a language other
// than "de" or "en" checks "system". So "auto" with "fr" shows Dark and System. The lookups are
// used without a null test because build_general has registered these five kinds.
void SettingsPage::set_appearance(const QString& mode, const QString& language) {
  syncing_ = true;
  tile(mode == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark"))->setChecked(true);
  const bool known = language == QLatin1String("de") || language == QLatin1String("en");
  tile(known ? language : QStringLiteral("system"))->setChecked(true);
  refresh_appearance_icons();
  syncing_ = false;
}

void SettingsPage::refresh_appearance_icons() {
  for (const auto& [kind, button] : tiles_) button->refresh_icon();
  for (int row = 0; row < categories->count(); ++row) {
    QListWidgetItem* item = categories->item(row);
    item->setIcon(icons::navigation_icon(item->data(KIND_ROLE).toString()));
  }
}

// Serves both cards and tells them apart by the kind: "light" emits theme_selected(true), "dark"
// emits it with false, and another kind is emitted as a language. A new tile that is neither needs
// its own branch. Clicking the tile that is already checked emits again.
void SettingsPage::on_tile_clicked(const PreferenceButton* tile) {
  // Nothing is emitted while set_appearance is updating the tiles.
  if (syncing_) return;
  const QString& kind = tile->kind();
  if (kind == QLatin1String("dark") || kind == QLatin1String("light")) emit theme_selected(kind == QLatin1String("light"));
  else emit language_selected(kind);
}

void add_settings_workspace(window::Workspaces& workspaces) {
  workspaces.add(window::Section::SETTINGS, [](const window::PageContext& context, QWidget* parent) -> window::Page* {
    // The true asks for deferral, so the database pages are built when one of their rows is first
    // selected and not when the workspace is created.
    return new SettingsPage(parent, context.runtime, true, context.talix_enabled);
  });
}

}  // namespace corvane::ui::settings
