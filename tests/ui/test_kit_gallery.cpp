// Renders the widget kit in both themes to PNG files in the build tree (gallery/kit-*.png) for
// people to look at after a change, and checks what can be checked by machine: every visible
// wrapped label has at least the height its lines need, and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "ui/gallery_support.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/figures.hpp"
#include "ui/kit/side_panel.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/kit_support.hpp"

using namespace corvane;
using namespace corvane::ui::kit;

namespace {

// One row of the sample table. The functions in target_model read these fields on request, so a
// cell's text, bar and chips come from the same object. The defaulted comparison works field by
// field, which lets two records with equal targets count as equal.
struct Target {
  QString name;
  qint64 frames;
  double hours;
  // Empty means that there is no ratio to report, which differs from a share of 0.0. The Frames
  // column passes it on unchanged.
  std::optional<double> share;
  QList<Chip> chips;
  bool retired;
  bool operator==(const Target&) const = default;
};

const std::vector<Target> TARGETS = {
    {"M 31 Andromeda", 412, 34.5, 1.0, {{"Verified", "good"}, {"Offsite", "accent"}}, false},
    {test::HOSTILE, 96, 8.0, 0.23, {{"Missing copy", "warning"}}, false},
    {"NGC 7000 North America", 230, 19.2, 0.56, {{"Unchecked", "neutral"}}, false},
    {"IC 1396 Elephant's Trunk", 12, 1.0, 0.03, {{"Damaged", "danger"}, {"Quarantined", "warning"}}, true},
    {"Sh2-129 Flying Bat", 0, 0.0, std::nullopt, {}, false},
};

// The order of the columns is a contract with build_page, which sets its delegates by number: 0
// Target, 1 Frames, 2 Hours, 3 Copies. Hours are scaled to a full bar at 40, so 34.5 gives about
// 0.86, and the row with 0 hours yields a ratio of 0.0 while its missing share yields none. The
// last function marks retired rows as muted.
std::unique_ptr<RecordTableModel> target_model() {
  return std::make_unique<RecordTableModel>(
      std::vector<Column>{
          {.heading = "Target", .value = on<Target>([](const Target& t) { return Value(t.name); }),
           .tooltip = on<Target>([](const Target& t) { return t.name; })},
          {.heading = "Frames", .value = on<Target>([](const Target& t) { return Value(t.frames); }),
           .align = Qt::AlignRight | Qt::AlignVCenter,
           .ratio = on<Target>([](const Target& t) { return t.share; })},
          {.heading = "Hours", .value = on<Target>([](const Target& t) { return Value(t.hours); }),
           .align = Qt::AlignRight | Qt::AlignVCenter,
           .ratio = on<Target>([](const Target& t) { return std::optional<double>(t.hours / 40.0); })},
          {.heading = "Copies", .value = on<Target>([](const Target& t) { return Value(int(t.chips.size())); }),
           .chips = on<Target>([](const Target& t) { return t.chips; })},
      },
      records(TARGETS), on<Target>([](const Target& t) { return t.retired; }));
}

// The widgets arrive without a parent; adding them to a layout that is installed on the host makes
// the host their parent. The host itself has none yet, so the caller must put it into a layout or
// tab to have it deleted.
QWidget* column_of(std::initializer_list<QWidget*> widgets, int spacing = 12) {
  auto* host = new QWidget;
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  for (QWidget* w : widgets) column->addWidget(w);
  return host;
}

QWidget* row_of(std::initializer_list<QWidget*> widgets) {
  auto* host = new QWidget;
  auto* row = new QHBoxLayout(host);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  for (QWidget* w : widgets) row->addWidget(w);
  // The stretch takes the spare width at the end, so the widgets stay together on the left instead
  // of spreading over the row.
  row->addStretch();
  return host;
}

// Returns the dialog hidden and without a chosen size; the test resizes and shows it. The children
// are created without a parent and are owned by the dialog once they sit in its layout.
std::unique_ptr<FittedDialog> build_dialog() {
  auto dialog = std::make_unique<FittedDialog>();
  dialog->setWindowTitle("Review the copy plan");
  auto* column = new QVBoxLayout(dialog.get());
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  auto* header = new PageHeader("Copy plan for " + test::HOSTILE,
                                "Every frame of the project is copied to the destination and verified before "
                                "anything else happens.",
                                nullptr, "Backup");
  header->add_title_widget(new StatusChip("Ready", "good"));
  column->addWidget(header);
  column->addWidget(label("The destination holds 1.2 TB of free space. The copy needs 840 GB, so about a third "
                          "of the volume stays free after the run. Frames that already have an identical copy "
                          "there are skipped and counted as verified.",
                          "body"));
  column->addWidget(label("Project folder: /archive/projects/" + test::HOSTILE + "/lights", "caption"));
  column->addWidget(new Choice({"Copy everything", "Only new frames", "Verify only"}, 1));

  // The pages differ in length on purpose of the layout check: the first has a text that wraps
  // over several lines, the other two hold one short sentence.
  auto* tabs = new PageTabs;
  tabs->addTab(column_of({label("Copies are written next to each other under a dated folder; the original "
                                "layout of nights and filters is kept so that a restore finds every frame "
                                "where it was."),
                          label("Nothing on the source is changed.", "caption")},
                         8),
               "Layout");
  tabs->addTab(column_of({label("Checksums are compared after every file.")}), "Verification");
  tabs->addTab(column_of({label("Three older runs.")}), "History");
  column->addWidget(tabs);

  auto* details = new Disclosure("Why some frames are skipped", nullptr, true);
  details->add(label("A frame whose checksum matches a copy already on the destination is not written again. "
                     "The run history lists those frames under “already present”.",
                     "muted"));
  column->addWidget(details);
  column->addWidget(new Disclosure("Advanced options"));

  // Both entries have empty handlers, since the gallery draws the menu button but triggers
  // nothing.
  auto* more = new MoreButton(test::HOSTILE);
  more->add("Export the plan", [] {}, "Write the plan to a text file");
  more->add("Forget this destination", [] {}, "Only while no run is active", false);
  auto* start = new QPushButton("Start copying");
  // Set before the button is first shown, because Qt does not evaluate a style sheet selector on a
  // dynamic property again by itself once a widget is polished.
  start->setProperty("component", "primary-action");
  auto* blocked = new BlockedAction(start);
  blocked->set_blocked("Connect the destination drive first.");
  auto* actions = new QHBoxLayout;
  actions->addWidget(more);
  // The stretch factor gives the spare width of the row to the blocked action, whose reason is a
  // whole sentence, and leaves the menu button at its own size.
  actions->addWidget(blocked, 1);
  column->addLayout(actions);
  return dialog;
}

// Both models stay with the caller and must outlive the page, whose tables keep reading from them.
// The first fills the main table, the second has no rows and leads to the empty state.
std::unique_ptr<QWidget> build_page(RecordTableModel& model, RecordTableModel& empty_model) {
  auto page = std::make_unique<QWidget>();
  auto* column = new QVBoxLayout(page.get());
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  column->addWidget(new PageHeader("Targets", "All targets of the archive with their frames and copies.", nullptr,
                                   "Library"));
  auto* strip = new MetricStrip(nullptr, true);
  // The first two figures are the sums over TARGETS: 412 + 96 + 230 + 12 + 0 = 750 frames, and
  // 34.5 + 8.0 + 19.2 + 1.0 + 0.0 = 62.7 hours, which is 62 h 42 min.
  strip->set_metrics({{"Frames", "750"}, {"Integration", "62 h 42 min"}, {"Size with all calibration frames", "1.4 TB"}});
  column->addWidget(strip);
  column->addWidget(new WorkflowRail(1, {{"Choose", "Pick the frames to tidy"},
                                         {"Plan", "See what would move and why, before anything happens"},
                                         {"Apply", "Move the files"},
                                         {"Review", "Check the result"}}));
  column->addWidget(new SectionHeader("Frames by target", nullptr, "Bars show each target's share."));

  RecordTableView* table = make_table(&model, {.flex_column = 0, .accessible_name = "Targets"});
  // The numbers follow the column order in target_model: 1 and 2 supply a ratio for a bar, 3
  // supplies chips. A view does not take ownership of its delegates, so the table is passed as
  // their parent to have them deleted with it.
  table->setItemDelegateForColumn(1, new BarDelegate("ACCENT", table));
  table->setItemDelegateForColumn(2, new BarDelegate("WARNING", table));
  table->setItemDelegateForColumn(3, new ChipDelegate(table));
  table->selectRow(2);
  // A scrolling table can be squeezed far below its content. This floor also counts towards the
  // page's minimum height, from which the test derives the final size of the picture.
  table->setMinimumHeight(200);
  column->addWidget(new TableStack(table));

  auto* chips = row_of({new StatusChip("neutral"), new StatusChip("good", "good"), new StatusChip("warning", "warning"),
                        new StatusChip("danger", "danger"), new StatusChip("accent", "accent"),
                        new HelpDot("SQM"), new StarRating, new ColorButton("#d39b27")});
  column->addWidget(chips);

  auto* empty_table = make_table(&empty_model, {.empty_text = "No frames"});
  auto* empty = new EmptyState("No calibration frames yet",
                               "Import darks, flats and biases, or point a scan at the folder that holds them. "
                               "Frames already in the archive are found again without copying.",
                               nullptr, "✦");
  empty->set_action("Import frames", [] {});
  // The stack receives the table together with the empty state, so the model without rows puts the
  // second into the picture.
  auto* stack = new TableStack(empty_table, empty);
  stack->setMinimumHeight(220);

  auto* card = new Card;
  card->add(new SectionHeader("Copy coverage", nullptr, "", "sub"));
  auto* ring = new CoverageRing;
  ring->set_counts(8, 6, 2);
  card->add(ring);
  auto* usage_text = label("Destination storage", "caption");
  card->add(usage_text);
  card->add(new UsageBar(1000, 80));
  card->add(label("Copies", "caption"));
  card->add(new CoverageBar(10, 4, 20));
  auto* paragraph = label("Copies on another volume protect against a failing disk; copies on the same volume only "
                          "against mistakes.",
                          "muted");
  card->add(paragraph);
  // Forces the muted paragraph to wrap in a narrow space. At a page width of 1000 the margins
  // leave 968, so the stack beside the card gets 708 less the gap between them.
  card->setFixedWidth(260);

  auto* lower = new QHBoxLayout;
  lower->addWidget(stack, 1);
  // Without the alignment the layout would stretch the card to the height of the row; with it the
  // card keeps the height it asks for.
  lower->addWidget(card, 0, Qt::AlignTop);
  column->addLayout(lower);
  return page;
}

// Adds nothing to the theme fixture; it gives the suite its own name.
class Gallery : public test::ThemeTest {};

}  // namespace

// Runs one full round per theme with freshly built widgets. A failed ASSERT leaves the whole test,
// so a failure in the dark round also skips the light one.
TEST_F(Gallery, RendersTheKitInBothThemes) {
  ASSERT_TRUE(QDir().mkpath(test::GALLERY));
  for (const char* mode : {"dark", "light"}) {
    // The theme is applied before the widgets are built, so they start out in it.
    apply(mode);
    // Created ahead of the widgets to catch messages from building and showing them as well, and
    // new in each round so that complaints of the dark theme are not counted again for the light
    // one.
    test::WarningCollector warnings;

    auto dialog = build_dialog();
    dialog->resize(520, 200);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    ASSERT_TRUE(test::shot(*dialog, QStringLiteral("kit-dialog-") + mode, test::squeezed_wrapped_labels));
    // The margins of 24 on both sides leave 332 for the text instead of 472, so it wraps onto more
    // lines, and the label check runs again on the window that is already open.
    dialog->resize(380, dialog->height());
    ASSERT_TRUE(test::shot(*dialog, QStringLiteral("kit-dialog-narrow-") + mode, test::squeezed_wrapped_labels));

    auto model = target_model();
    // Has a heading but no records. Like the other model it is declared before the page, so the
    // page is destroyed first and its tables do not outlive what they read.
    RecordTableModel empty_model({{.heading = "Frame", .value = on<Target>([](const Target& t) { return Value(t.name); })}});
    auto page = build_page(*model, empty_model);
    page->resize(1000, 900);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    test::settle();
    // The height that wrapped labels need depends on their width, so the page is first shown at
    // its final width and settled; only then is its minimum height taken, with 40 to spare.
    page->resize(1000, page->minimumSizeHint().height() + 40);
    ASSERT_TRUE(test::shot(*page, QStringLiteral("kit-page-") + mode, test::squeezed_wrapped_labels));

    InspectorPanel inspector("Select a frame to see its details.");
    // The sample mixes awkward content: a path with markup characters and blanks, an empty filter,
    // a first group without a title, a hostile camera name and a sentence long enough to wrap.
    inspector.show_content(
        {"M31_Light_300s_0042.fits",
         {{"", {{"Path", "/archive/2024-10-03/M 31 <b>Andromeda</b>/lights/M31_Light_300s_0042.fits"}, {"Filter", ""}}},
          {"Capture", {{"Exposure", "300 s"}, {"Camera", test::HOSTILE}, {"Captured", "03.10.24 · 23:41"}}},
          {"Copies", {{"Verified", "2 of 2 destinations hold an identical copy; the last check ran yesterday."}}}}});
    inspector.resize(300, 520);
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    ASSERT_TRUE(test::shot(inspector, QStringLiteral("kit-inspector-") + mode, test::squeezed_wrapped_labels));

    // A path without blanks in a narrow panel.
    inspector.show_content({"Frame", {{"", {{"Path", "/archive/2024-10-03/NGC7000_NorthAmerica_Ha_600s/lights/"
                                                     "NGC7000_Light_Ha_600s_bin1_gain139_0042.fits"},
                                            {"Note", "Taken through thin cloud; kept for the mosaic edge."}}}}});
    // At this width the path cannot fit on one line and offers no blank to break at, while the
    // note below it wraps at its blanks. The panel is already exposed, so no further wait is
    // needed.
    inspector.resize(240, 300);
    ASSERT_TRUE(test::shot(inspector, QStringLiteral("kit-inspector-path-") + mode, test::squeezed_wrapped_labels));

    // Checked last so that it covers the dialog, the page and the inspector. Being an EXPECT, it
    // lets the round for the other theme go on.
    EXPECT_TRUE(test::complaints(warnings).isEmpty()) << test::complaints(warnings).join("\n").toStdString();
  }
}
