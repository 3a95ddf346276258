// The Calibration workspace over a catalogue built at test time: navigator, figures, the three
// tabs, confirming and withdrawing a suspect series, revealing a frame and the inspector texts.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>

#include "ui/busy_catalogue.hpp"
#include "ui/calibration/calibration_checks_text.hpp"
#include "ui/calibration/calibration_page.hpp"
#include "ui/calibration_support.hpp"
#include "ui/details_pane_support.hpp"
#include "ui/kit/details_pane.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/table_views.hpp"

using namespace corvane;
using namespace corvane::ui::calibration;
using corvane::ui::kit::Chip;
using corvane::ui::kit::Record;

namespace {

using Page = test::CalibrationPageTest;

// Expected texts and navigator keys are compared as QString, so the fixture's UTF-8 camera name is
// converted once here and then joined into whole expected sentences.
const QString ZWO = QString::fromUtf8(test::CAMERA);

// Reads go through the model's data() by role, the way a view asks for them. A value that is
// absent comes back as an empty string, so an empty result alone does not prove that the row
// exists; tests check the row number or the row count first.
QString cell(const ui::kit::RecordTableModel& model, int row, int column, int role = Qt::DisplayRole) {
  return model.data(model.index(row, column), role).toString();
}

// Chips travel as a typed list under their own role, apart from the display text. Comparing whole
// lists checks number, order, wording and tone at once; a variant holding another type would come
// back as an empty list.
QList<Chip> chips(const ui::kit::RecordTableModel& model, int row, int column) {
  return model.data(model.index(row, column), ui::kit::CHIPS_ROLE).value<QList<Chip>>();
}

// The first row whose first column reads `text`, or -1.
int row_of(const ui::kit::RecordTableModel& model, const QString& text, int column = 0) {
  // Rows are looked up by their text so that the tests do not depend on the sort order. The
  // comparison is exact and the topmost match wins.
  for (int row = 0; row < model.rowCount(); ++row) {
    if (cell(model, row, column) == text) return row;
  }
  return -1;
}

// Flattens the strip to caption, value, caption, value, so one list comparison covers the
// captions, the figures and their order.
QStringList metric_texts(const QWidget& strip) {
  QStringList texts;
  for (const QLabel* label : strip.findChildren<QLabel*>()) texts << label->text();
  return texts;
}

// The figures are not item data but a label inside the widget set on the list item, found by
// object name. The row must exist and the label must keep that name, because both lookups are
// dereferenced directly.
QString meta_of(const CalibrationPage& page, int row) {
  const QWidget* widget = page.camera_list->itemWidget(page.camera_list->item(row));
  return widget->findChild<QLabel*>(QStringLiteral("calibrationCameraMeta"))->text();
}

// selectedRows() reports a row only when it is selected across its columns, which is how these
// tables select; -1 stands for no selection.
int selected_row(const ui::kit::RecordTableView& table) {
  const QModelIndexList rows = table.selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

using test::BusyCatalogue;

TEST_F(Page, TheEmptyCatalogueShowsZeroFiguresAndTheEmptyTexts) {
  // The page is given its current day as a function. A fixed day keeps the renewal states, which
  // depend on today's date, the same on every run.
  CalibrationPage page(nullptr, [] { return test::TODAY; });
  // The constructor reads nothing and already shows the zero figures.
  EXPECT_EQ(metric_texts(*page.metrics), (QStringList{"LIGHTS", "0", "EXPOSURE", "0.0 h", "PROJECTS", "0",
                                                      "PROJECTS WITHOUT DARKS", "0"}));
  page.reload();
  EXPECT_EQ(page.camera_list->count(), 0);
  EXPECT_EQ(page.camera_summary->text(), "0 cameras in the light archive");
  EXPECT_EQ(metric_texts(*page.metrics), (QStringList{"LIGHTS", "0", "EXPOSURE", "0.0 h", "PROJECTS", "0",
                                                      "PROJECTS WITHOUT DARKS", "0"}));
  EXPECT_EQ(page.count(), 0);
  EXPECT_EQ(page.coverage_table->empty_text(), "No projects with light frames for this camera.");
  EXPECT_EQ(page.dark_table->empty_text(), "No dark sets for this camera.");
  EXPECT_EQ(page.checks_table->empty_text(), "No questionable calibration series found.");
  // Row counts cannot be negative, so a sum of zero proves that both models are empty.
  EXPECT_EQ(page.dark_model->rowCount() + page.checks_model->rowCount(), 0);
  EXPECT_EQ(page.splitter->objectName(), "calibrationWorkspace");
  EXPECT_EQ(page.tabs->tabText(0), "Project coverage");
  EXPECT_EQ(page.tabs->tabText(1), "Dark library");
  EXPECT_EQ(page.tabs->tabText(2), "Checks");
  // Both buttons stay enabled even with nothing to act on. The handlers therefore have to cope
  // with a missing selection themselves, which the confirming test exercises.
  EXPECT_TRUE(page.confirm_button->isEnabled());
  EXPECT_TRUE(page.count_again_button->isEnabled());
}

// Follows the navigator from its list of cameras to the tables and figures that the chosen camera
// fills, then checks what a reload does to that choice.
TEST_F(Page, NavigatorListsCamerasOfTheLightArchiveWithTheirFigures) {
  archive();
  CalibrationPage page(nullptr, [] { return test::TODAY; });
  page.reload();
  // No camera first; the camera with darks only is not listed.
  EXPECT_EQ(camera_keys(page), (QStringList{"", test::QHY, ZWO}));
  EXPECT_EQ(page.camera_summary->text(), "3 cameras in the light archive");
  EXPECT_EQ(page.camera_list->item(0)->data(Qt::AccessibleTextRole).toString(), "Unknown camera");
  // The noun follows the total and not the covered count: one of one reads "project", one of four
  // reads "projects".
  EXPECT_EQ(meta_of(page, 1), "1/1 project covered · 2 h 05 min");
  EXPECT_EQ(meta_of(page, 2), "1/4 projects covered · 1 h 18 min");
  EXPECT_EQ(test::shown_tooltip(page.camera_list->item(2)->toolTip()),
            ZWO + "\n4 projects · 4 capture configurations · 1 h 18 min");
  // The first camera is chosen: exactly the rows and dark sets without a camera.
  EXPECT_EQ(page.current_camera(), "");
  ASSERT_EQ(page.coverage_model->rowCount(), 1);
  EXPECT_EQ(cell(*page.coverage_model, 0, 0), "Unassigned");
  // Cells are addressed by logical column, which stays fixed although the header shows the columns
  // in another order. Column 6 holds the number of lights.
  EXPECT_EQ(cell(*page.coverage_model, 0, 6), "2");
  ASSERT_EQ(page.dark_model->rowCount(), 1);
  EXPECT_EQ(cell(*page.dark_model, 0, 2), "3");
  // count() follows the coverage rows of the chosen camera: one here, four once the ZWO is chosen
  // below.
  EXPECT_EQ(page.count(), 1);

  ASSERT_TRUE(choose(page, ZWO));
  // The same capture time is worded in two ways: 78 minutes is "1 h 18 min" in the navigator and
  // 78 / 60 = 1.3 h in the strip.
  EXPECT_EQ(metric_texts(*page.metrics), (QStringList{"LIGHTS", "22", "EXPOSURE", "1.3 h", "PROJECTS", "4",
                                                      "PROJECTS WITHOUT DARKS", "0"}));
  EXPECT_EQ(page.count(), 4);
  // The Atik's darks are nowhere, whatever camera is chosen.
  for (const QString& key : camera_keys(page)) {
    // Choosing a camera refills the dark model, so the rows have to be read again for each key.
    // The tooltip is searched because it spells out the camera, which the visible label leaves
    // out.
    ASSERT_TRUE(choose(page, key));
    for (int row = 0; row < page.dark_model->rowCount(); ++row)
      EXPECT_FALSE(cell(*page.dark_model, row, 0, Qt::ToolTipRole).contains(test::ATIK));
  }

  // A reload keeps the chosen camera; when it is gone the first is chosen.
  ASSERT_TRUE(choose(page, test::QHY));
  // The choice survives by camera key and not by row number, since a reload rebuilds the list.
  page.reload();
  EXPECT_EQ(page.current_camera(), test::QHY);
  // The rows are deleted behind the page's back, so it learns of the loss only through the reload
  // that follows.
  write([](db::Session& s) { s.exec("DELETE FROM frame WHERE instrument = 'QHY268M'"); });
  page.reload();
  EXPECT_EQ(camera_keys(page), (QStringList{"", ZWO}));
  EXPECT_EQ(page.current_camera(), "");
}

TEST_F(Page, CoverageRowsShowCountsAsChipsInTheirTones) {
  archive();
  CalibrationPage page(nullptr, [] { return test::TODAY; });
  page.reload();
  ASSERT_TRUE(choose(page, ZWO));
  const auto& model = *page.coverage_model;
  // The project's row is found by name and asserted before use, since every check below would
  // otherwise read from row -1.
  const int m31 = row_of(model, "M31");
  ASSERT_GE(m31, 0);
  EXPECT_EQ(cell(model, m31, 0, Qt::ToolTipRole), "M31\n300 s · gain 100 · offset 50 · -10 °C · bin 1");
  EXPECT_EQ(cell(model, m31, 1), "300 s");
  EXPECT_EQ(cell(model, m31, 2), "—");
  EXPECT_EQ(cell(model, m31, 3), "100");
  EXPECT_EQ(cell(model, m31, 5), "-10 °C");
  EXPECT_EQ(cell(model, m31, 6), "10");
  EXPECT_EQ(cell(model, m31, 7), "L");
  EXPECT_EQ(cell(model, m31, 8), "1");
  // 25 darks and 15 flats are enough for the matcher, and painted so, as on the Analysis tab.
  EXPECT_EQ(chips(model, m31, 9), (QList<Chip>{{"25", "good"}}));
  EXPECT_EQ(chips(model, m31, 10), (QList<Chip>{{"15", "good"}}));
  // Flats matched: both routes, two chips with two tones, never one sum.
  EXPECT_EQ(chips(model, m31, 11), (QList<Chip>{{"Bias 40", "good"}, {"Darkflats 0", "danger"}}));
  // The plain text carries the same two counts as the chips, joined by a dot, so a reader of the
  // display role gets the full answer too.
  EXPECT_EQ(cell(model, m31, 11), "Bias 40 · Darkflats 0");
  EXPECT_EQ(cell(model, m31, 11, Qt::ToolTipRole),
            "Either route calibrates these lights: 40 matching bias frames, 0 matching dark flats.");
  // No flats matched: the bias chip alone.
  const int ngc = row_of(model, "NGC 7000");
  ASSERT_GE(ngc, 0);
  EXPECT_EQ(chips(model, ngc, 11), (QList<Chip>{{"Bias 40", "good"}}));
  EXPECT_EQ(cell(model, ngc, 11, Qt::ToolTipRole),
            "40 matching bias frames. No flats matched, so dark flats are not needed.");
  // The project column starts at a set width but stays Interactive, so the user can still drag it;
  // a stretching or content-sized mode would take that away.
  EXPECT_EQ(page.coverage_table->horizontalHeader()->sectionSize(0), PROJECT_COLUMN_WIDTH);
  EXPECT_EQ(page.coverage_table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

// The columns that answer the page's question stand beside the project and are in view at a
// 1600 px window, whatever the configuration columns hold.
TEST_F(Page, DarksFlatsAndBiasStandBesideTheProjectAndInView) {
  archive();
  CalibrationPage page(nullptr, [] { return test::TODAY; });
  page.resize(1600 - 220, 900);  // the window less its navigation rail
  // Section positions and the viewport width mean something only once the page is laid out, so it
  // is shown before anything is measured.
  page.show();
  page.reload();
  ASSERT_TRUE(choose(page, ZWO));
  // Layout and resize work is queued as events; without this the checks would measure the geometry
  // from before the camera was chosen.
  QCoreApplication::processEvents();
  const QHeaderView& header = *page.coverage_table->horizontalHeader();
  EXPECT_EQ(header.logicalIndex(0), 0);
  const QStringList expected = {"Darks", "Flats", "Bias / Darkflats"};
  for (int i = 0; i < expected.size(); ++i) {
    // logicalIndex() turns a place on screen into a model column. Places 1 to 3 must be the three
    // correction columns, although their model columns are 9 to 11.
    const int logical = header.logicalIndex(1 + i);
    EXPECT_EQ(page.coverage_model->headerData(logical, Qt::Horizontal).toString(), expected[i]);
    // Left edge plus width gives the right edge in viewport coordinates. Keeping it within the
    // viewport means that the whole column is visible without scrolling, not just its start.
    EXPECT_LE(header.sectionViewportPosition(logical) + header.sectionSize(logical),
              page.coverage_table->viewport()->width())
        << expected[i].toStdString();
  }
  // The header never stops short of the table, with and without the details beside it, on a
  // window where the columns overflow and on one with width to spare; the project column keeps
  // its width.
  EXPECT_EQ(page.coverage_model->headerData(FILTERS_COLUMN, Qt::Horizontal).toString(), "Filters");
  // 1380 px is the width where the columns overflow, 2600 px the one with room to spare. The same
  // page is resized, so the second round starts with the details still open from the first.
  for (const int width : {1600 - 220, 2600}) {
    page.resize(width, 900);
    for (const bool details : {false, true}) {
      SCOPED_TRACE(testing::Message() << width << (details ? " with details" : " without details"));
      // A click flips the toggle, so it is pressed only when its state differs from the wanted
      // one. This also makes the loop independent of the state the page starts in.
      if (page.inspector->toggle->isChecked() != details) page.inspector->toggle->click();
      QCoreApplication::processEvents();
      // length() is the sum of all section widths. If it fell below the viewport width, an empty
      // strip would show to the right of the last column.
      EXPECT_GE(header.length(), page.coverage_table->viewport()->width());
      EXPECT_EQ(header.sectionSize(0), PROJECT_COLUMN_WIDTH);
    }
  }
}

TEST_F(Page, DarkLibraryShowsRenewalAndUse) {
  archive();
  CalibrationPage page(nullptr, [] { return test::TODAY; });
  page.reload();
  ASSERT_TRUE(choose(page, ZWO));
  const auto& model = *page.dark_model;
  // One line of the dark library as the user reads it, plus the tone of its renewal cell. An empty
  // used_by or users means that this column is not checked for the row.
  struct Expected {
    const char* label;
    const char* captured;
    const char* frames;
    const char* used_by;
    const char* users;
    const char* renewal;
    const char* tone;
  };
  // Renewal falls one calendar year after capture, not 365 days: 2024-02-28 becomes 2025-02-28,
  // which is 366 days later because of the leap day. The fixed day must lie after 2025-01-29 and
  // before 2025-09-03 for these states to hold. A set without a date can be neither due nor
  // current and gets the neutral tone.
  const Expected expected[] = {
      {"40 s · -10 °C · Gain 100", "2024-09-03", "5", "0 projects", "Not currently used", "Current until 2025-09-03",
       "good"},
      {"300 s · -10 °C · Gain 100", "2024-02-28", "25", "2 projects", "IC 1805, M31", "Due 2025-02-28", "warning"},
      {"20 s · -10 °C · Gain 100", "2024-01-29", "5", "1 project", "NGC 7000", "Renew now", "danger"},
      {"120 s · -10 °C · Gain 100", "Unknown", "22", "", "", "Date unknown", "neutral"},
  };
  // The loop below only proves that the expected sets are present; this count proves that there
  // are no others.
  ASSERT_EQ(model.rowCount(), 4);
  for (const Expected& e : expected) {
    const int row = row_of(model, e.label);
    ASSERT_GE(row, 0) << e.label;
    EXPECT_EQ(cell(model, row, 1), e.captured) << e.label;
    EXPECT_EQ(cell(model, row, 2), e.frames) << e.label;
    // The first character of an empty C string is its terminator, so the condition is false and
    // the check is skipped.
    if (*e.used_by) {
      EXPECT_EQ(cell(model, row, 3), e.used_by) << e.label;
    }
    if (*e.users) {
      EXPECT_EQ(cell(model, row, 3, Qt::ToolTipRole), e.users) << e.label;
    }
    EXPECT_EQ(cell(model, row, 4), e.renewal) << e.label;
    // The tone is read under its own role, so wording and colour are checked separately and cannot
    // drift apart unnoticed.
    EXPECT_EQ(cell(model, row, 4, ui::kit::TONE_ROLE), e.tone) << e.label;
  }
  EXPECT_EQ(cell(model, row_of(model, "300 s · -10 °C · Gain 100"), 0, Qt::ToolTipRole),
            "Camera: " + ZWO + "\nExposure: 300 s\nGain: 100\nOffset: 50\nTemperature: -10 °C\nBinning: 1×1\nRead mode: —");
}

// Answers every question box with `button`, noting what it asked.
struct Answers {
  // The installed function captures `this`, so the object must stay where it is while any dialog
  // can open. There is a single answerer for the whole process, which is why the tests keep each
  // Answers in a block of its own and never nest two.
  explicit Answers(QString button) : press(std::move(button)) {
    ui::kit::set_dialog_answerer([this](QDialog& dialog) {
      // Casting to a reference throws std::bad_cast when the dialog is no message box, so an
      // unexpected kind of dialog ends the test instead of being answered.
      auto& box = dynamic_cast<QMessageBox&>(dialog);
      titles << box.windowTitle();
      texts << box.text();
      formats << box.textFormat();
      // A box may have no default button; that is noted as an empty string to keep all four lists
      // the same length.
      defaults << (box.defaultButton() ? box.defaultButton()->text() : QString());
      // A wrong button text fails the test here, where the cause is plain, and not later through a
      // missing effect.
      EXPECT_TRUE(ui::kit::press_button(dialog, press));
      return true;
    });
  }
  // Taking the answerer out again keeps later dialogs from calling into an object that is gone.
  ~Answers() { ui::kit::set_dialog_answerer({}); }
  QString press;
  QStringList titles, texts, defaults;
  QList<Qt::TextFormat> formats;
};

// The tab words each finding from its figures; in English that wording is the reason the domain
// stores, for every test and for a series caught by both.
TEST(CheckTexts, EnglishFindingsReadAsTheStoredReasons) {
  // Only exposure, level and spread vary between the series; camera, gain and temperature are
  // shared so that the series can be compared with one another. The two capture times lie on
  // different days to exercise the range text.
  const auto dark = [](double exposure, double level, double spread) {
    return exclusions::Series{.frame_type = "dark", .instrument = test::CAMERA, .gain = 100.0, .set_temp_c = -10.0,
                              .exposure_seconds = exposure, .frames = 5, .level = level, .spread = spread,
                              .first_captured = "2024-02-02T21:10:00+00:00",
                              .last_captured = "2024-02-03T01:40:00+00:00"};
  };
  // Dark signal grows with exposure, so a shorter series that is brighter than a longer one is
  // suspect. In the first chain 20 s reads 600 against 520 at 40 s. In the second the levels are
  // equal and only the spread of 123 against 5 stands out. In the third the 20 s series is
  // brighter than both longer ones and scatters as well.
  const std::vector<std::vector<exclusions::Series>> chains = {
      {dark(20.0, 600.0, 3.0), dark(40.0, 520.0, 3.0)},                             // brighter
      {dark(20.0, 1000.0, 5.0), dark(40.0, 1000.0, 5.0), dark(60.0, 1000.0, 123.0)},  // scatter
      {dark(20.0, 1200.0, 150.0), dark(40.0, 1000.0, 5.0), dark(60.0, 1000.0, 5.0)},  // both, twice brighter
  };
  size_t findings = 0;
  for (const auto& chain : chains) {
    for (const exclusions::Suspect& suspect : exclusions::suspects(chain)) {
      QStringList reasons;
      for (const std::string& reason : suspect.reasons) reasons << QString::fromStdString(reason);
      // Two independent wordings are compared: the page builds its text from the figures of each
      // finding, the domain supplies finished English sentences.
      EXPECT_EQ(findings_text(suspect, "; "), reasons.join("; "));
      findings += suspect.findings.size();
    }
  }
  // One finding from the first chain, one from the second and three from the third. Without this
  // total the loop would also pass if no series were suspected at all.
  EXPECT_EQ(findings, 5u);
  const exclusions::Series across = dark(20.0, 600.0, 3.0);
  EXPECT_EQ(series_text(across), "Darks · " + ZWO + " · 20 s · gain 100 · -10 °C");
  // Stored times are cut to the minute, and their zero offset is shown as UTC. Both dates appear
  // because the series runs past midnight.
  EXPECT_EQ(taken_text(across), "2024-02-02 21:10 to 2024-02-03 01:40 UTC");
  // The details line is put together from the other two texts, so a change to either must show up
  // here as well. Level and spread are given with two decimals.
  EXPECT_EQ(series_details(across), series_text(across) + " — 600.00 ± 3.00 ADU from 5 frames, taken " +
                                        taken_text(across));
}

// Takes one series through the whole cycle: no selection, refused, confirmed, confirmed again,
// withdrawn, withdrawn again. After each step the table, the signal count or the stored exclusions
// show whether anything really changed.
TEST_F(Page, ConfirmingAndWithdrawingASuspectSeries) {
  archive();
  CalibrationPage page(nullptr, [] { return test::TODAY; });
  page.reload();
  ASSERT_TRUE(choose(page, ZWO));
  QSignalSpy changed(&page, &CalibrationPage::changed);
  // The reference is held across all later updates, which works because the page refills this
  // model and does not replace it.
  const auto& checks = *page.checks_model;
  ASSERT_EQ(checks.rowCount(), 1);
  EXPECT_EQ(cell(checks, 0, 0), "Darks · " + ZWO + " · 20 s · gain 100 · -10 °C");
  EXPECT_EQ(cell(checks, 0, 1), "5");
  EXPECT_EQ(cell(checks, 0, 2), "-");  // no capture times recorded
  EXPECT_EQ(cell(checks, 0, 3), "Counted");
  // Only the beginning is compared, since the measured figures follow it.
  EXPECT_TRUE(cell(checks, 0, 4).startsWith("brighter than its own 40 s series")) << cell(checks, 0, 4).toStdString();
  const int ngc = row_of(*page.coverage_model, "NGC 7000");
  // These five darks are the suspect 20 s series itself. Five is above zero but below the 20 a
  // dark match needs, hence the warning tone; excluding the series must bring the chip down to 0.
  EXPECT_EQ(chips(*page.coverage_model, ngc, 9), (QList<Chip>{{"5", "warning"}}));

  // Without a selection nothing is asked.
  {
    Answers yes(QStringLiteral("&Yes"));
    page.confirm_button->click();
    // An empty list proves that no box was opened, not merely that its answer had no effect.
    EXPECT_TRUE(yes.titles.isEmpty());
  }
  page.tabs->setCurrentIndex(CHECKS_TAB);
  page.checks_table->selectRow(0);
  {
    Answers no(QStringLiteral("No"));
    page.confirm_button->click();
    // This is an assertion because the checks below index the first entry of each list, which
    // exists only if exactly one box was shown.
    ASSERT_EQ(no.titles, QStringList{"Confirm as unusable"});
    EXPECT_TRUE(no.texts[0].contains("\n\n• brighter than its own 40 s series")) << no.texts[0].toStdString();
    EXPECT_TRUE(no.texts[0].endsWith("\n\nThis series will stop counting as calibration. No file is moved or "
                                     "deleted, and this can be taken back."));
    EXPECT_TRUE(no.texts[0].startsWith("Darks · " + ZWO + " · 20 s · gain 100 · -10 °C — 600.00 ± 1.48 ADU from 5 frames"))
        << no.texts[0].toStdString();
    // The box quotes the camera name, which comes from the frames. Plain text keeps any markup in
    // it from being rendered.
    EXPECT_EQ(no.formats[0], Qt::PlainText);
    // The mnemonic marker is removed before comparing because Qt may add it to button texts. With
    // "No" as the default, pressing Enter by reflex excludes nothing.
    EXPECT_EQ(no.defaults[0].remove('&'), "No");
  }
  EXPECT_EQ(cell(checks, 0, 3), "Counted");
  // The signal stands for a stored change, so a refused question must not emit it.
  EXPECT_EQ(changed.count(), 0);

  {
    Answers yes(QStringLiteral("Yes"));
    page.confirm_button->click();
    EXPECT_EQ(yes.titles.size(), 1);
  }
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(checks.rowCount(), 1);
  // An excluded series stays in the table with a new state; if the row vanished, the user could
  // not take the decision back.
  EXPECT_EQ(cell(checks, 0, 3), "Excluded");
  // The series' darks leave the counts and the dark library.
  EXPECT_EQ(page.current_camera(), ZWO);
  EXPECT_EQ(chips(*page.coverage_model, row_of(*page.coverage_model, "NGC 7000"), 9), (QList<Chip>{{"0", "danger"}}));
  EXPECT_EQ(row_of(*page.dark_model, "20 s · -10 °C · Gain 100"), -1);
  // Reads the exclusion from the catalogue itself, so the test does not rely on the page's own
  // display of it.
  const auto stored = write([](db::Session& s) { return exclusions::exclusions(s); });
  ASSERT_EQ(stored.size(), 1u);
  // The stored reason is the wording the user saw when confirming. The two match here because the
  // page runs in English.
  EXPECT_EQ(QString::fromStdString(stored.begin()->second.reason.value_or("")), cell(checks, 0, 4));

  // Confirming an excluded series asks nothing and changes nothing.
  page.checks_table->selectRow(0);
  {
    Answers yes(QStringLiteral("Yes"));
    page.confirm_button->click();
    EXPECT_TRUE(yes.titles.isEmpty());
  }
  // The count is still one from the first confirmation: a step without effect must not make
  // listeners refresh.
  EXPECT_EQ(changed.count(), 1);

  // Counting it again asks nothing.
  page.count_again_button->click();
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(cell(checks, 0, 3), "Counted");
  EXPECT_EQ(chips(*page.coverage_model, row_of(*page.coverage_model, "NGC 7000"), 9), (QList<Chip>{{"5", "warning"}}));
  page.checks_table->selectRow(0);
  page.count_again_button->click();  // already counted
  EXPECT_EQ(changed.count(), 2);
  // Withdrawing removes the stored exclusion altogether, so the catalogue ends as it began.
  EXPECT_TRUE(write([](db::Session& s) { return exclusions::exclusions(s); }).empty());
}

TEST_F(Page, ARefusedExclusionWriteChangesNothing) {
  archive();
  CalibrationPage page(nullptr, [] { return test::TODAY; });
  page.reload();
  QSignalSpy changed(&page, &CalibrationPage::changed);
  // No ZWO is chosen here, yet the row is there: the checks table lists suspect series whatever
  // camera the navigator stands on.
  page.checks_table->selectRow(0);
  {
    Answers yes(QStringLiteral("Yes"));
    // Keeps the catalogue busy until the end of the block. It has to be gone before the checks
    // below, which open the catalogue again.
    BusyCatalogue busy;
    // The method is called directly and not through the button, since Qt does not support
    // exceptions passing through its signal and event handling.
    EXPECT_THROW(page.confirm_selected(), db::CatalogueBusy);
  }
  // State, signal and stored data are checked in turn, because a failed write must leave no trace
  // in any of them.
  EXPECT_EQ(cell(*page.checks_model, 0, 3), "Counted");
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(write([](db::Session& s) { return exclusions::exclusions(s); }).empty());
}

TEST_F(Page, ShowFrameRevealsTheCameraAndTheProjectRow) {
  // The fixture returns the ids of single frames, so the test can ask for a light by identity.
  const Archive frames = archive();
  CalibrationPage page(nullptr, [] { return test::TODAY; });
  page.reload();
  page.tabs->setCurrentIndex(CHECKS_TAB);
  // A deleted frame changes nothing.
  page.show_frame(999999);
  EXPECT_EQ(page.tabs->currentIndex(), CHECKS_TAB);
  EXPECT_EQ(page.current_camera(), "");

  // Three things must happen together: the camera changes from the unknown one to the frame's own,
  // the coverage tab comes to the front, and the project's row is selected.
  page.show_frame(frames.ic1805_light);
  EXPECT_EQ(page.current_camera(), ZWO);
  EXPECT_EQ(page.tabs->currentIndex(), COVERAGE_TAB);
  ASSERT_GE(selected_row(*page.coverage_table), 0);
  EXPECT_EQ(cell(*page.coverage_model, selected_row(*page.coverage_table), 0), "IC 1805");

  page.show_frame(frames.unassigned_light);
  EXPECT_EQ(cell(*page.coverage_model, selected_row(*page.coverage_table), 0), "Unassigned");
  // Both the ZWO and the unknown camera have an "Unassigned" row, so the row text alone would not
  // show that the right camera was kept.
  EXPECT_EQ(page.current_camera(), ZWO);

  page.show_frame(frames.unknown_camera_light);
  EXPECT_EQ(page.current_camera(), "");
  // Row 0 is the only coverage row of the unknown camera.
  EXPECT_EQ(selected_row(*page.coverage_table), 0);
}

TEST_F(Page, TheDetailsPanelShowsTheSelectedRowOfTheTabOnShow) {
  archive();
  CalibrationPage page(nullptr, [] { return test::TODAY; });
  page.resize(1400, 900);
  page.show();
  page.reload();
  ASSERT_TRUE(choose(page, ZWO));
  ui::kit::InspectorPane& pane = *page.inspector;
  EXPECT_EQ(page.tabs->cornerWidget(Qt::TopRightCorner), pane.toggle);
  EXPECT_FALSE(pane.toggle->isChecked());
  // isHidden() reports the panel's own state, whereas isVisible() would also depend on its parents
  // being on screen.
  EXPECT_TRUE(pane.panel_frame->isHidden());

  pane.toggle->click();
  EXPECT_FALSE(pane.panel_frame->isHidden());
  EXPECT_EQ(test::panel_texts(pane), (QStringList{"Select a project row or a dark set to see its details."}));
  const int m31 = row_of(*page.coverage_model, "M31");
  ASSERT_GE(m31, 0);
  page.coverage_table->selectRow(m31);
  const QStringList coverage = test::panel_texts(pane);
  ASSERT_GE(coverage.size(), 4);
  // The panel is read as a flat list: title, section heading, then label and value in turn. The
  // size is asserted first so that a short list fails clearly.
  EXPECT_EQ(coverage.mid(0, 4), (QStringList{"M31", "Light capture", "Camera", ZWO}));
  EXPECT_TRUE(coverage.contains("Correction frames"));

  // The dark library shows its own selection; the Checks tab has nothing to describe.
  page.tabs->setCurrentIndex(LIBRARY_TAB);
  EXPECT_EQ(test::panel_texts(pane), (QStringList{"Select a project row or a dark set to see its details."}));
  ASSERT_GT(page.dark_model->rowCount(), 0);
  page.dark_table->selectRow(0);
  // The title is skipped because it depends on which dark set happens to sort first; heading and
  // first label are the same for any set.
  EXPECT_EQ(test::panel_texts(pane).mid(1, 2), (QStringList{"Dark set", "Camera"}));
  page.tabs->setCurrentIndex(CHECKS_TAB);
  EXPECT_EQ(test::panel_texts(pane), (QStringList{"Select a project row or a dark set to see its details."}));
  page.tabs->setCurrentIndex(COVERAGE_TAB);
  // The coverage selection outlived two tab changes, so the panel can describe it again without a
  // new click.
  EXPECT_EQ(test::panel_texts(pane).first(), "M31");

  // The choice is kept for the next start.
  CalibrationPage next(nullptr, [] { return test::TODAY; });
  EXPECT_TRUE(next.inspector->toggle->isChecked());
  EXPECT_FALSE(next.inspector->panel_frame->isHidden());
}

TEST_F(Page, CameraNamesAreShownLiterally) {
  // A single camera with a name full of trouble for a label, so that row 0 is certain to be the
  // one under test.
  add({.count = 2, .block = night("2024-05-01"), .instrument = test::HOSTILE.toStdString()});
  CalibrationPage page(nullptr, [] { return test::TODAY; });
  page.reload();
  ASSERT_EQ(page.camera_list->count(), 1);
  const QWidget* row = page.camera_list->itemWidget(page.camera_list->item(0));
  const auto* name = row->findChild<QLabel*>(QStringLiteral("calibrationCameraName"));
  // The format is checked along with the text: a label left on automatic detection would return
  // the same text() and still render it as markup.
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  EXPECT_EQ(name->text(), test::HOSTILE);
  // Qt has no format setting for tooltips and guesses from the content, so the comparison is made
  // on the text as it would be shown.
  EXPECT_TRUE(test::shown_tooltip(page.camera_list->item(0)->toolTip()).startsWith(test::HOSTILE + "\n"));
}

TEST_F(Page, InspectorTexts) {
  using ui::kit::InspectorContent;
  using ui::kit::InspectorSection;
  CalibrationPage page(nullptr, [] { return test::TODAY; });
  // Built by hand so that one record covers many wordings: the light groups add up to 12, one has
  // neither filter nor exposure, offset and read mode are unset, and only one binning axis is
  // known.
  coverage::ProjectCoverage row{.instrument = test::CAMERA,
                                .project = "M31",
                                .exposure_seconds = 300.0,
                                .gain = 100.0,
                                .set_temp_c = -10.0,
                                .binning = 2,
                                .nights = {"2024-09-01", "2024-09-02"},
                                .lights = 12,
                                .seconds = 3600.0,
                                .usable_lights = 1,
                                .usable_seconds = 300.0,
                                .filters = {"L"},
                                .light_details = {{.filter = "L", .exposure_seconds = 300.0, .frames = 10},
                                                  {.frames = 2}},
                                .dark_frames = 0,
                                .flat_frames = 1,
                                .bias_frames = 30,
                                .dark_status = "missing",
                                .flat_status = "short",
                                .bias_status = "ok",
                                .dark_flat_status = "not needed",
                                .mismatches = {"gain", "set_temp_c"}};
  // The table says which kind of content is wanted and the record carries the data; the result is
  // empty when the two do not fit.
  const auto content = page.inspector_content(page.coverage_table, Record(row));
  ASSERT_TRUE(content);
  const InspectorContent expected{
      .title = "M31",
      .sections = {
          {"Light capture",
           {{"Camera", ZWO},
            {"Nights", "2024-09-01, 2024-09-02"},
            {"Lights", "12"},
            {"Captured", "1 h 00 min"},
            {"Usable after review", "1 light · 5 min"},
            {"Exposures", "10× 300 s L · 2× unknown exposure no filter"},
            {"Filters", "L"}}},
          {"Capture configuration",
           {{"Exposure", "300 s"},
            {"Read mode", "—"},
            {"Gain", "100"},
            {"Offset", "—"},
            {"Temperature", "-10 °C"},
            {"Binning", "2×—"}}},
          {"Correction frames",
           {{"Darks", "0 frames · Missing · Available darks differ in: gain, temperature."},
            {"Flats", "1 frame · Too few"},
            {"Bias", "30 frames · Complete"},
            {"Darkflats", "Not needed"}}},
      }};
  EXPECT_EQ(*content, expected);
  // A camera mismatch is no list of differing settings but means that there are no darks to
  // compare, so it gets a sentence of its own.
  row.mismatches = {"camera"};
  row.project.reset();
  const auto alone = page.inspector_content(page.coverage_table, Record(row));
  EXPECT_EQ(alone->title, "Unassigned");
  EXPECT_EQ(alone->sections[2].rows[0].second, "0 frames · Missing · No darks for this camera.");

  // Most fields are left unset. The title drops what is unknown and shrinks to "60 s", while the
  // rows below keep each label and show a dash.
  const coverage::DarkLibrarySet set{.instrument = test::CAMERA, .frames = 5, .exposure_seconds = 60.0};
  const auto dark = page.inspector_content(page.dark_table, Record(set));
  ASSERT_TRUE(dark);
  EXPECT_EQ(dark->title, "60 s");
  EXPECT_EQ(dark->sections[0],
            (InspectorSection{"Dark set",
                              {{"Camera", ZWO},
                               {"Exposure", "60 s"},
                               {"Gain", "—"},
                               {"Offset", "—"},
                               {"Temperature", "—"},
                               {"Binning", "—×—"},
                               {"Read mode", "—"}}}));
  EXPECT_EQ(dark->sections[1], (InspectorSection{"Retention",
                                                 {{"Captured", "Unknown"},
                                                  {"Renewal", "Date unknown"},
                                                  {"Used by", "Not currently used"}}}));
  // The checks table has no inspector content at all, and the dark table refuses a coverage
  // record, so a mix-up of the two yields nothing instead of a half-filled panel.
  EXPECT_FALSE(page.inspector_content(page.checks_table, Record(set)));
  EXPECT_FALSE(page.inspector_content(page.dark_table, Record(row)));
}

}  // namespace
