// The inspector panel: title, titled sections of name–value rows in plain labels, and the
// empty state; the pane that shows it beside a table for the selected row, behind its remembered
// "Details" switch.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/details_pane.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/side_panel.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/kit_support.hpp"

using namespace corvane;
using namespace corvane::ui::kit;

namespace {

class Inspector : public test::KitTest {};

// Texts of the visible labels of the panel, in layout order.
QStringList visible_texts(InspectorPanel& panel) {
  QStringList out;
  for (QLabel* label : panel.content()->findChildren<QLabel*>())
    // The zero-width break chances of a long name are not text a person reads.
    if (label->isVisibleTo(&panel)) out.append(test::shown_text(*label).remove(QChar(0x200B)));
  return out;
}

}  // namespace

TEST_F(Inspector, InspectorShowsSectionsOfPlainRows) {
  InspectorPanel panel("Select a frame to see its details.");
  panel.resize(320, 400);
  panel.show();
  EXPECT_EQ(visible_texts(panel), QStringList({"Select a frame to see its details."}));
  EXPECT_EQ(panel.frameShape(), QFrame::NoFrame);
  EXPECT_TRUE(panel.widgetResizable());

  panel.show_content({test::HOSTILE,
                      {{"", {{"Path", "/archive/M31 <b>/a.fits"}, {"Filter", ""}}},
                       {"Capture", {{"Exposure", "300 s"}, {"Camera", test::HOSTILE}}}}});
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(visible_texts(panel), QStringList({test::HOSTILE, "Path", "/archive/M31 <b>/a.fits", "Filter", "\u2013",
                                               "Capture", "Exposure", "300 s", "Camera", test::HOSTILE}));
  // Only the titled section draws a header.
  EXPECT_EQ(panel.content()->findChildren<SectionHeader*>().size(), 1);
  auto* value = panel.content()->findChildren<QLabel*>()[2];
  EXPECT_TRUE(value->wordWrap());
  EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
  auto* name = panel.content()->findChildren<QLabel*>()[1];
  EXPECT_FALSE(name->isEnabled());

  panel.show_content({"Second", {{"", {{"Only", "row"}}}}});
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(visible_texts(panel), QStringList({"Second", "Only", "row"}));
  EXPECT_EQ(panel.content()->findChildren<QGridLayout*>().size(), 1);

  panel.clear();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(visible_texts(panel), QStringList({"Select a frame to see its details."}));
}

// --- the pane beside a table, and its remembered switch ----------------------------------------

namespace {

struct Row {
  QString name;
  bool described = true;
  bool operator==(const Row&) const = default;
};

class Pane : public test::KitTest {
 protected:
  static RecordTableModel* rows_model(std::vector<Row> rows) {
    std::vector<Column> columns{{.heading = "Name", .value = on<Row>([](const Row& r) { return Value(r.name); })}};
    return new RecordTableModel(std::move(columns), records(rows));
  }
  // The texts the panel shows now, after the event loop removed what it replaced.
  static QStringList shown(InspectorPane& pane) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return visible_texts(*pane.panel);
  }
};

TEST_F(Pane, TheSwitchShowsThePanelWithTheSelectedRowAndIsRemembered) {
  RecordTableModel* model = rows_model({{"Alpha"}, {"Beta"}, {"Gamma", false}});
  RecordTableView* table = make_table(model, {.selection_mode = QAbstractItemView::SingleSelection, .sortable = false});
  model->setParent(table);
  int reads = 0;
  InspectorPane pane(
      table, "Pick a row.", "kit/details",
      [&](const QAbstractItemView* asked, const Record& record) -> std::optional<InspectorContent> {
        ++reads;
        EXPECT_EQ(asked, table);
        const Row& row = record.as<Row>();
        if (!row.described) return std::nullopt;
        return InspectorContent{row.name, {{"", {{"Name", row.name}}}}};
      },
      [&]() -> const QAbstractItemView* { return table; });
  pane.watch(table);
  pane.resize(900, 400);
  pane.show();

  // Off when nothing was stored: the panel is hidden and reads nothing.
  EXPECT_EQ(pane.toggle->text(), "Details");
  EXPECT_TRUE(pane.toggle->isCheckable());
  EXPECT_FALSE(pane.toggle->isChecked());
  EXPECT_TRUE(pane.panel_frame->isHidden());
  table->selectRow(1);
  EXPECT_EQ(reads, 0);

  // On: the selected row at once, then every new selection; a row the page cannot describe,
  // no selection and a reset show the empty text.
  pane.toggle->click();
  EXPECT_FALSE(pane.panel_frame->isHidden());
  EXPECT_EQ(shown(pane), QStringList({"Beta", "Name", "Beta"}));
  table->selectRow(0);
  EXPECT_EQ(shown(pane), QStringList({"Alpha", "Name", "Alpha"}));
  EXPECT_EQ(reads, 2);
  table->selectRow(2);
  EXPECT_EQ(shown(pane), QStringList({"Pick a row."}));
  table->clearSelection();
  EXPECT_EQ(shown(pane), QStringList({"Pick a row."}));
  table->selectRow(0);
  model->set_records(records(std::vector<Row>{{"Delta"}}));
  EXPECT_EQ(shown(pane), QStringList({"Pick a row."}));

  // The state is kept in the settings: a new switch under the same key starts on, another key off.
  EXPECT_TRUE(DetailsToggle("kit/details").isChecked());
  EXPECT_FALSE(DetailsToggle("kit/other").isChecked());
  pane.toggle->click();
  EXPECT_TRUE(pane.panel_frame->isHidden());
  EXPECT_FALSE(DetailsToggle("kit/details").isChecked());
}

TEST_F(Pane, OnlyTheActiveTableIsFollowed) {
  RecordTableModel* first_model = rows_model({{"One"}});
  RecordTableModel* second_model = rows_model({{"Two"}});
  RecordTableView* first = make_table(first_model, {.selection_mode = QAbstractItemView::SingleSelection});
  RecordTableView* second = make_table(second_model, {.selection_mode = QAbstractItemView::SingleSelection});
  first_model->setParent(first);
  second_model->setParent(second);
  auto* host = new QWidget;
  auto* column = new QVBoxLayout(host);
  column->addWidget(first);
  column->addWidget(second);
  const QAbstractItemView* active = first;
  InspectorPane pane(
      host, "Nothing chosen.", "kit/tabs",
      [](const QAbstractItemView*, const Record& record) -> std::optional<InspectorContent> {
        return InspectorContent{record.as<Row>().name, {}};
      },
      [&] { return active; });
  pane.watch(first);
  pane.watch(second);
  pane.toggle->setChecked(true);
  first->selectRow(0);
  second->selectRow(0);
  EXPECT_EQ(shown(pane), QStringList({"One"}));
  active = second;
  pane.refresh();
  EXPECT_EQ(shown(pane), QStringList({"Two"}));
  active = nullptr;
  pane.refresh();
  EXPECT_EQ(shown(pane), QStringList({"Nothing chosen."}));
}

}  // namespace
