// Renders the house looks in both themes to PNG files in the build tree (gallery/theme-dark.png,
// gallery/theme-light.png, gallery/icons-*.png), for people to look at after a change, and checks
// that the sheet renders them without a toolkit complaint.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/gallery_support.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/palette.hpp"
#include "ui/theme_support.hpp"

using namespace corvane;
namespace theme = corvane::ui::theme;
namespace icons = corvane::ui::icons;

namespace {

// These names become the "component" property that the sheet's selectors match, so a name changed
// in the sheet has to change here too or its button silently falls back to the plain look.
const char* const PUSH_COMPONENTS[] = {"primary-action", "quiet-action", "guide-dismiss", "planner-calendar-action",
                                       "catalog-secondary-action", "catalog-action"};
// "quiet-action" and "catalog-action" also stand in the push list, because a selector can be tied
// to the widget class and so each class needs its own sample.
const char* const TOOL_COMPONENTS[] = {"quiet-action",        "preference-choice",     "interval-step",
                                       "planner-mode",        "catalog-nav-button",    "catalog-action",
                                       "catalog-menu-button", "catalog-breadcrumb",    "context-toggle",
                                       "status-pill",         "profile-label",         "analysis-profile-pill",
                                       "catalog-filter-pill", "analysis-scope-pill"};
const char* const TONES[] = {"neutral", "good", "warning", "danger", "accent"};

// The label starts without a parent; the layout it is added to hands it to the page, which then
// deletes it.
QLabel* heading(const QString& text) {
  auto* label = new QLabel(text);
  label->setProperty("role", "eyebrow");
  return label;
}

QWidget* row(std::initializer_list<QWidget*> widgets) {
  auto* host = new QWidget;
  auto* layout = new QHBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(theme::SPACE_SM);
  for (QWidget* w : widgets) layout->addWidget(w);
  // The stretch takes up the spare width, so the widgets stay at the left instead of being spread
  // across the page.
  layout->addStretch();
  return host;
}

// Fills a grid row by row: with 5 columns, index 7 lands in row 1, column 2. The column count must
// be above zero, as it is the divisor.
QWidget* flow(const QList<QWidget*>& widgets, int columns) {
  auto* host = new QWidget;
  auto* grid = new QGridLayout(host);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(theme::SPACE_SM);
  for (int i = 0; i < widgets.size(); ++i) grid->addWidget(widgets[i], i / columns, i % columns, Qt::AlignLeft);
  // This column lies one past the last one used, so it holds no widget and only absorbs the spare
  // width.
  grid->setColumnStretch(columns, 1);
  return host;
}

QPushButton* push(const char* component, bool enabled = true) {
  auto* button = new QPushButton(QString(component) + (enabled ? "" : " (off)"));
  // The property is set before the widget is first shown. Qt does not restyle a widget by itself
  // when a dynamic property changes later.
  button->setProperty("component", component);
  button->setEnabled(enabled);
  return button;
}

QToolButton* tool(const char* component, bool checked,
                  std::initializer_list<std::pair<const char*, const char*>> extra = {}) {
  auto* button = new QToolButton;
  button->setText(QString(component) + (checked ? " ✓" : ""));
  button->setProperty("component", component);
  // Each extra pair is set as a property and its value is added to the caption, so the picture
  // tells which variant it shows.
  for (const auto& [name, value] : extra) {
    button->setProperty(name, value);
    button->setText(button->text() + " " + value);
  }
  // Checkable has to come first, since Qt ignores setChecked() on a button that is not checkable.
  button->setCheckable(true);
  button->setChecked(checked);
  return button;
}

// Builds the gallery page for the active theme.
std::unique_ptr<QWidget> build_gallery(QTableWidget** table_out, QWidget** checks_out, QWidget** fields_out) {
  // The page ends up owning everything built here through its layouts, so the three returned
  // pointers are valid only as long as the page lives. All three are written unconditionally and
  // must not be null.
  auto page = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(page.get());
  layout->setContentsMargins(theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG);
  layout->setSpacing(theme::SPACE_SM);

  // The title, spacing and icons are read from the theme during the build, so the theme has to be
  // applied before this function runs.
  auto* title = new QLabel(QString("Theme gallery: ") + theme::active_mode());
  title->setProperty("role", "title");
  layout->addWidget(title);

  layout->addWidget(heading("PUSH BUTTONS"));
  // Ten buttons result, two full rows of five. The disabled ones are created separately because
  // the loop over the components makes enabled buttons only.
  QList<QWidget*> pushes = {new QPushButton("Plain"), push("primary-action", false)};
  auto* plain_off = new QPushButton("Plain (off)");
  plain_off->setEnabled(false);
  pushes.append(plain_off);
  for (const char* component : PUSH_COMPONENTS) pushes.append(push(component));
  pushes.append(push("quiet-action", false));
  layout->addWidget(flow(pushes, 5));

  layout->addWidget(heading("TOOL BUTTONS"));
  QList<QWidget*> tools;
  for (const char* component : TOOL_COMPONENTS) tools.append(tool(component, false));
  // The loop above shows the unchecked state; the calls from here on add checked states and the
  // variants that depend on a second property.
  tools.append(tool("preference-choice", true));
  tools.append(tool("planner-mode", true));
  tools.append(tool("catalog-menu-button", false, {{"variant", "accent"}}));
  tools.append(tool("status-pill", true, {{"status", "active"}}));
  tools.append(tool("status-pill", true, {{"status", "inactive"}}));
  tools.append(tool("status-pill", true, {{"status", "completed"}}));
  tools.append(tool("analysis-profile-pill", true));
  tools.append(tool("analysis-scope-pill", true));
  auto* with_icon = tool("preference-choice", true);
  with_icon->setIcon(icons::preference_icon("dark"));
  with_icon->setIconSize(QSize(icons::PREFERENCE_SIZE, icons::PREFERENCE_SIZE));
  with_icon->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tools.append(with_icon);
  layout->addWidget(flow(tools, 5));

  layout->addWidget(heading("CHIPS, ROLES AND TONES"));
  QList<QWidget*> chips;
  for (const char* tone : TONES) {
    auto* chip = new QLabel(tone);
    chip->setProperty("chip", tone);
    chips.append(chip);
  }
  layout->addWidget(flow(chips, 6));
  QList<QWidget*> labels;
  // An empty tone means that the property is not set at all, which a selector can tell apart from
  // an empty value. The check on *tone looks at the first character only.
  for (const auto& [role, tone] : {std::pair{"caption", ""}, std::pair{"label", ""}, std::pair{"body", ""},
                                   std::pair{"strong", ""}, std::pair{"lead", ""}, std::pair{"caption", "good"},
                                   std::pair{"body", "danger"}, std::pair{"blocker", "good"}}) {
    auto* label = new QLabel(QString(role) + (*tone ? QString(" + ") + tone : QString()));
    label->setProperty("role", role);
    if (*tone) label->setProperty("tone", tone);
    labels.append(label);
  }
  layout->addWidget(flow(labels, 8));

  layout->addWidget(heading("CHECK BOXES AND RADIO BUTTONS"));
  QList<QWidget*> checks;
  // Each pair gives a check box and a radio button, so the four columns show the enabled states in
  // the first row and the disabled ones in the second.
  for (const auto& [checked, enabled] : {std::pair{false, true}, std::pair{true, true}, std::pair{false, false},
                                         std::pair{true, false}}) {
    const QString text = QString(checked ? "checked" : "unchecked") + (enabled ? "" : ", disabled");
    auto* box = new QCheckBox(text);
    box->setChecked(checked);
    box->setEnabled(enabled);
    checks.append(box);
    auto* radio = new QRadioButton(text);
    radio->setChecked(checked);
    radio->setEnabled(enabled);
    // Radio buttons with the same parent normally exclude each other. As flow() puts them all
    // under one host, the two checked ones could not both stay checked without this.
    radio->setAutoExclusive(false);
    checks.append(radio);
  }
  *checks_out = flow(checks, 4);
  layout->addWidget(*checks_out);

  layout->addWidget(heading("FIELDS"));
  auto* edit = new QLineEdit;
  edit->setPlaceholderText("Search the archive");
  auto* combo = new QComboBox;
  combo->addItems({"All frames", "Lights"});
  auto* spin = new QSpinBox;
  // The value lies within the default range of 0 to 99, so it is not clamped. Like the date below,
  // it is fixed so that pictures from different runs can be compared.
  spin->setValue(42);
  auto* date = new QDateEdit(QDate(2024, 3, 9));
  auto* progress = new QProgressBar;
  progress->setProperty("component", "backup-progress");
  progress->setValue(60);
  *fields_out = row({edit, combo, spin, date, progress});
  layout->addWidget(*fields_out);

  layout->addWidget(heading("TABLE WITH FOCUS"));
  auto* table = new QTableWidget(4, 3);
  table->setHorizontalHeaderLabels({"Target", "Filter", "Frames"});
  table->verticalHeader()->hide();
  const char* targets[] = {"M 31", "NGC 7000", "IC 1396", "M 42"};
  for (int r = 0; r < 4; ++r) {
    auto* item = new QTableWidgetItem(targets[r]);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(r % 2 ? Qt::Unchecked : Qt::Checked);
    // setFlags() replaces the whole set, so the item loses enabled and selectable but keeps the
    // check state given to it just before.
    if (r == 2) item->setFlags(Qt::ItemIsUserCheckable);  // a disabled, checked row
    table->setItem(r, 0, item);
    table->setItem(r, 1, new QTableWidgetItem(r % 2 ? "Ha" : "OIII"));
    table->setItem(r, 2, new QTableWidgetItem(QString::number(12 * (r + 1))));
  }
  table->selectRow(1);
  table->setFixedHeight(170);
  layout->addWidget(table);
  *table_out = table;

  layout->addWidget(heading("CARDS AND STATES"));
  auto* card = new QFrame;
  // These properties and the object names below are what the sheet's selectors look for; without
  // them the frames would be drawn plain.
  card->setProperty("card", true);
  card->setMinimumSize(120, 50);
  auto* block = new QFrame;
  block->setProperty("component", "session-block");
  block->setProperty("selected", true);
  block->setProperty("complete", false);
  block->setMinimumSize(120, 50);
  auto* tile = new QFrame;
  tile->setObjectName("dashboardTask");
  tile->setProperty("state", "attention");
  tile->setMinimumSize(120, 50);
  auto* tile_layout = new QVBoxLayout(tile);
  auto* count = new QLabel("7");
  count->setObjectName("dashboardTaskCount");
  tile_layout->addWidget(count);
  layout->addWidget(row({card, block, tile}));

  layout->addWidget(heading("ICONS"));
  QList<QWidget*> glyphs;
  for (const QString& kind : icons::navigation_kinds()) {
    auto* label = new QLabel;
    label->setPixmap(icons::navigation_icon(kind).pixmap(icons::NAVIGATION_SIZE, icons::NAVIGATION_SIZE));
    label->setToolTip(kind);
    glyphs.append(label);
  }
  for (const QString& kind : icons::preference_kinds()) {
    auto* label = new QLabel;
    label->setPixmap(icons::preference_icon(kind).pixmap(icons::PREFERENCE_SIZE, icons::PREFERENCE_SIZE));
    glyphs.append(label);
  }
  layout->addWidget(flow(glyphs, 24));
  layout->addStretch();
  return page;
}

// Every icon, eight times enlarged on a grid, so that the drawings can be judged.
QImage icon_sheet() {
  const int scale = 8;
  const QStringList& nav = icons::navigation_kinds();
  const QStringList& pref = icons::preference_kinds();
  // A cell is one enlarged preference icon plus 4 pixels on each side. Navigation icons use the
  // same cells, so they must not be larger than preference icons or they would run into the next
  // cell.
  const int cell = icons::PREFERENCE_SIZE * scale + 8;
  const int columns = 6;
  const int count = int(nav.size() + pref.size());
  // The row count is rounded up: 13 icons in 6 columns give (13 + 5) / 6 = 3 rows.
  QImage sheet(columns * cell, ((count + columns - 1) / columns) * cell, QImage::Format_ARGB32);
  sheet.fill(theme::BACKGROUND);
  QPainter painter(&sheet);
  for (int i = 0; i < count; ++i) {
    // Navigation icons come first. From nav.size() on, the index is reduced by that amount to
    // count through the preference icons.
    const bool is_nav = i < nav.size();
    const int size = is_nav ? icons::NAVIGATION_SIZE : icons::PREFERENCE_SIZE;
    const QPixmap pixmap = is_nav ? icons::navigation_icon(nav[i]).pixmap(size, size)
                                  : icons::preference_icon(pref[i - nav.size()]).pixmap(size, size);
    const QRect target((i % columns) * cell + 4, (i / columns) * cell + 4, size * scale, size * scale);
    painter.fillRect(target, theme::SURFACE);
    painter.drawPixmap(target, pixmap);
    painter.setPen(theme::TEXT_MUTED);
    painter.drawText(target.adjusted(4, 4, 0, 0), is_nav ? nav[i] : pref[i - nav.size()]);
  }
  return sheet;
}

}  // namespace

class Gallery : public test::ThemeTest {};

TEST_F(Gallery, RendersBothThemesToPng) {
  // mkpath() also succeeds when the folder already exists, so repeated runs simply write over the
  // earlier pictures.
  ASSERT_TRUE(QDir().mkpath(test::GALLERY));
  for (const char* mode : {"dark", "light"}) {
    // The theme comes before the collector and the page: the page reads its colours and sizes
    // while it is built, and the collector then covers only the building, showing and rendering of
    // this mode.
    apply(mode);
    test::WarningCollector warnings;
    QTableWidget* table = nullptr;
    QWidget* checks = nullptr;
    QWidget* fields = nullptr;
    auto page = build_gallery(&table, &checks, &fields);
    page->resize(1180, page->sizeHint().height());
    page->show();
    // A widget has keyboard focus only in the active window, so without this wait setFocus() might
    // not take effect and the focus frame checked below would be missing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    table->setFocus();
    ASSERT_TRUE(table->hasFocus());
    const QImage image = test::render(*page);
    const QString file = test::GALLERY + "/theme-" + mode + ".png";
    ASSERT_TRUE(image.save(file)) << file.toStdString();
    ASSERT_TRUE(icon_sheet().save(test::GALLERY + "/icons-" + mode + ".png"));
    // Indicators and steppers are small: three-fold enlargements show their marks and arrows.
    for (const auto& [part, widget] : {std::pair{"checks", checks}, std::pair{"fields", fields}}) {
      // The host widgets are rendered by themselves. scaled() uses the fast transformation by
      // default, which repeats pixels instead of smoothing them, so small marks stay sharp.
      const QImage enlarged = test::render(*widget);
      ASSERT_TRUE(enlarged.scaled(enlarged.size() * 3).save(test::GALLERY + "/" + part + "-" + mode + ".png"));
    }

    // This point lies inside the page's outer margin, where no child widget covers the background.
    EXPECT_EQ(test::rgb_at(image, 2, 2), theme::BACKGROUND) << mode;
    // The middle of the table's left edge, converted to page coordinates, lies on the frame, which
    // has to take the accent colour while the table has focus.
    const QPoint edge = table->mapTo(page.get(), QPoint(0, table->height() / 2));
    EXPECT_EQ(test::rgb_at(image, edge.x(), edge.y()), theme::ACCENT) << mode;
    EXPECT_TRUE(test::complaints(warnings).isEmpty()) << test::complaints(warnings).join("\n").toStdString();
  }
}
