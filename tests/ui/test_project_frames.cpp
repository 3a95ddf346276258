// The Frames tab over the test's catalogue, on its own and in the dossier: stored header values
// and their order, the collapsed columns and the context line, the selection caption, hand
// verdicts with their prompt, withdrawals handed to the night assessment, and writes refused
// while a real night assessment holds the catalogue. The dossier's goal saving rides along.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <condition_variable>
#include <mutex>

#include "db/errors.hpp"
#include "db/fault_points.hpp"
#include "domain/assessment/hand_verdicts.hpp"
#include "domain/projects/capture_goals.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/overview/activity_heatmap.hpp"
#include "ui/projects/project_analysis.hpp"
#include "ui/projects/project_capture.hpp"
#include "ui/projects/project_detail.hpp"
#include "ui/projects/project_frames.hpp"
#include "ui/projects/project_goals.hpp"
#include "ui/projects/project_nights.hpp"
#include "ui/projects_workspace_support.hpp"

using namespace corvane;
using namespace corvane::ui::projects;
using subframe_rows::LightRow;

namespace {

// Checks how single values are written out, then how a whole stored header is split into keyword
// and value.
TEST(StoredHeader, ValuesAsShownAndKeywordsInStoredOrder) {
  struct Case {
    Json value;
    QString text;
  };
  // Numbers keep their kind: 300.0 does not shrink to 300. Booleans are capitalised and null
  // becomes a dash. Text is bare on its own but quoted inside an object, and an object's keys stay
  // in stored order, "b" before "a".
  const std::vector<Case> cases = {
      {Json(nullptr), QStringLiteral("\u2013")},
      {Json::array({1, 2}), QStringLiteral("[1, 2]")},
      {Json(300.0), QStringLiteral("300.0")},
      {Json(1e-05), QStringLiteral("1e-05")},
      {Json(true), QStringLiteral("True")},
      {Json(false), QStringLiteral("False")},
      {Json(-7), QStringLiteral("-7")},
      {Json("Ménière"), QStringLiteral("Ménière")},
      {Json::parse(R"({"b": 1, "a": "é", "c": [0.5]})"), QStringLiteral("{\"b\": 1, \"a\": \"é\", \"c\": [0.5]}")},
  };
  for (const Case& c : cases) EXPECT_EQ(header_value_text(c.value), c.text) << c.value.dump();

  // The keywords are not in alphabetical order here, so a parser that sorts its keys would fail. A
  // null value keeps its line and shows the dash.
  const auto lines = header_lines(R"({"SIMPLE": true, "EXPTIME": 300.0, "OBJECT": "M 42", "BAYERPAT": null})");
  EXPECT_EQ(lines, (std::vector<HeaderLine>{{"SIMPLE", "True"}, {"EXPTIME", "300.0"}, {"OBJECT", "M 42"},
                                            {"BAYERPAT", "\u2013"}}));
  // Valid JSON that is not an object gives no lines, and neither does text that cannot be parsed.
  // None of them may throw.
  for (const char* stored : {"[1, 2]", "\"text\"", "not json {", ""}) EXPECT_TRUE(header_lines(stored).empty()) << stored;
}

// Serves two kinds of test: those that call open() and work on the panel inside a dossier, and
// those that build a bare ProjectFramesPanel and feed it rows by hand. In the second kind page
// stays null, so frames() and the helpers based on it must not be used.
class FramesTab : public test::ProjectsUiTest {
 protected:
  void SetUp() override {
    ProjectsUiTest::SetUp();
    // Starts without a dialog answer, so one set by an earlier test cannot reply here.
    ui::kit::set_dialog_answerer({});
  }
  void TearDown() override {
    // The hook goes first. By now the test's local variables are gone, and a hook may have
    // captured them by reference, so it must not be reached while the page shuts down.
    db::fault_points::clear();
    if (page) page->shutdown();
    page.reset();
    ProjectsUiTest::TearDown();
  }
  ProjectDetailPage& open(int64_t project_id) {
    page = std::make_unique<ProjectDetailPage>(nullptr, engine);
    // Switched on before the project is shown, so the first fill already has the verdict columns
    // and buttons.
    page->set_talix_enabled(true);
    page->resize(1200, 900);
    page->show_project(project_id);
    return *page;
  }
  ProjectFramesPanel& frames() { return *page->frames_tab(); }
  // Selects the first count rows and nothing else. Select without Clear lets the rows add up
  // across the loop, and Rows widens each cell to its whole row. The current index is not moved.
  void select_rows(int count) {
    auto* selection = frames().table()->selectionModel();
    selection->clearSelection();
    for (int row = 0; row < count; ++row)
      selection->select(frames().model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Reads from the model in its present row order, so tests can check sorting with it too.
  QStringList column_texts(int column) {
    QStringList texts;
    for (int row = 0; row < frames().model()->rowCount(); ++row)
      texts << frames().model()->index(row, column).data().toString();
    return texts;
  }
  // No value stores SQL NULL. The page is not told about the write, so headers are set before
  // open() or need a reload.
  void set_header(int64_t frame_id, const std::optional<std::string>& stored) {
    edit([&](db::Session& s) {
      s.exec("UPDATE frame SET raw_header = ? WHERE id = ?",
             {stored ? db::Value(*stored) : db::Value(), db::Value(frame_id)});
    });
  }
  // Returns status, source and reason for each frame, a missing reason as empty text. Sorting by
  // id keeps an index on the same frame from one call to the next, whatever the table's sorting.
  std::vector<std::array<std::string, 3>> verdicts(int64_t project_id) {
    return edit([&](db::Session& s) {
      std::vector<std::array<std::string, 3>> out;
      for (const auto& row : s.query("SELECT analysis_status, analysis_status_source, "
                                     "COALESCE(analysis_status_reason, '') FROM frame WHERE project_id = ? ORDER BY id",
                                     {project_id}))
        out.push_back({row.text(0), row.text(1), row.text(2)});
      return out;
    });
  }
  // Answers the reason prompt: records its title and label, then types `reason` and accepts, or
  // cancels for none.
  void answer_reason(std::optional<QString> reason) {
    // The lambda runs later, when a dialog opens, so it keeps its own copy of the reason.
    ui::kit::set_dialog_answerer([this, reason](QDialog& d) {
      auto& input = dynamic_cast<QInputDialog&>(d);
      prompts_ << input.windowTitle() + QStringLiteral(" | ") + input.labelText();
      if (!reason) {
        input.reject();
        return true;
      }
      input.setTextValue(*reason);
      input.accept();
      return true;
    });
  }
  std::unique_ptr<ProjectDetailPage> page;
  // Prompts pile up over the whole test and are not cleared between answers.
  QStringList prompts_;
};

TEST_F(FramesTab, TheSelectedRowsStoredHeaderIsShown) {
  const int64_t p = named("M 42");
  const int64_t b = night(p, "2025-02-04", 3);
  // Fetches the ids in ascending order so that each frame can be given a different header: an
  // object, a JSON array and text that is not JSON.
  const std::vector<int64_t> ids = edit([&](db::Session& s) {
    std::vector<int64_t> out;
    for (const auto& row : s.query("SELECT id FROM frame WHERE session_id = ? ORDER BY id", {b}))
      out.push_back(row.integer(0));
    return out;
  });
  set_header(ids[0], R"({"SIMPLE": true, "OBJECT": "M 42", "EXPTIME": 300.0, "XPIXSZ": 3.76, "HISTORY": [1, 2]})");
  set_header(ids[1], "[1, 2]");
  set_header(ids[2], "not json {");
  open(p);
  // The first row is current and selected after every refresh, and its header is shown.
  EXPECT_EQ(frames().table()->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(frames().table()->currentIndex().row(), 0);
  // Joins keyword and value to one text per line, so a single comparison covers content and order.
  QStringList header;
  for (int row = 0; row < frames().header_model->rowCount(); ++row)
    header << frames().header_model->index(row, 0).data().toString() + "=" +
                  frames().header_model->index(row, 1).data().toString();
  EXPECT_EQ(header, (QStringList{"SIMPLE=True", "OBJECT=M 42", "EXPTIME=300.0", "XPIXSZ=3.76", "HISTORY=[1, 2]"}));
  // A header that is no JSON object, or none at all, shows an empty table and no error.
  for (int row : {1, 2}) {
    // Moving the current row is enough to replace the header table; no click or reload is needed.
    frames().table()->setCurrentIndex(frames().model()->index(row, 0));
    EXPECT_EQ(frames().header_model->rowCount(), 0) << row;
  }
  // Back to the row with five header lines first, so that the zero expected below is a real change
  // and not left over from the loop.
  frames().table()->setCurrentIndex(frames().model()->index(0, 0));
  EXPECT_EQ(frames().header_model->rowCount(), 5);
  // The frame is deleted behind the panel's back and no reload follows. Making its row current
  // must empty the header table instead of failing or keeping the lines of row 0.
  edit([&](db::Session& s) { s.exec("DELETE FROM frame WHERE id = ?", {ids[1]}); });
  frames().table()->setCurrentIndex(frames().model()->index(1, 0));
  EXPECT_EQ(frames().header_model->rowCount(), 0);
}

TEST_F(FramesTab, UniformColumnsFoldIntoTheContextLine) {
  // A bare panel without a dossier: rows and the assessment switch are handed over directly, and
  // nothing needs to be in the catalogue.
  ProjectFramesPanel panel(nullptr, engine);
  const auto row = [](int64_t id, std::optional<std::string> filter, double exposure) {
    return LightRow{.frame_id = id, .file_name = "f" + std::to_string(id) + ".fits", .night = "2025-02-04",
                    .captured_at = "2025-02-04T22:00:00+00:00", .filter_name = std::move(filter),
                    .exposure_seconds = exposure, .status = "excluded", .source = "talix_window", .lines = "Ha"};
  };
  // Lists hidden columns in ascending order, the order in which the cases below write them.
  const auto hidden = [&] {
    std::vector<int> columns;
    for (int c = 0; c < panel.model()->columnCount(); ++c)
      if (panel.table()->isColumnHidden(c)) columns.push_back(c);
    return columns;
  };
  struct Case {
    std::vector<LightRow> rows;
    bool talix;
    std::vector<int> hidden;
    QString context;
  };
  // A column folds when two or more rows agree on its value. In the first case both filters are
  // Ha, so column 2 folds into "Filter: Ha", while exposures of 300 and 600 keep column 3. One row
  // alone folds nothing. Filters missing from both rows leave column 2 in view, without an entry
  // in the line. The Verdict column, 4, stays even when uniform. With the assessment off, columns
  // 4 to 6 are hidden anyway and the line does not mention them.
  const std::vector<Case> cases = {
      // Without a pixel measurement the four quality columns (7 to 10) stay hidden too.
      {{row(1, "Ha", 300.0), row(2, "Ha", 600.0)}, true, {2, 5, 6, 7, 8, 9, 10},
       "2 subframes \u00b7 Filter: Ha \u00b7 Decided by: night model \u00b7 Lines: Ha"},
      {{row(1, "Ha", 300.0)}, true, {7, 8, 9, 10}, "1 subframe"},
      {{row(1, std::nullopt, 300.0), row(2, std::nullopt, 300.0)}, true, {3, 5, 6, 7, 8, 9, 10},
       "2 subframes \u00b7 Exposure: 300 s \u00b7 Decided by: night model \u00b7 Lines: Ha"},
      {{row(1, "Ha", 300.0), row(2, "Ha", 600.0)}, false, {2, 4, 5, 6, 7, 8, 9, 10}, "2 subframes \u00b7 Filter: Ha"},
      {{row(1, "Ha", 300.0)}, false, {4, 5, 6, 7, 8, 9, 10}, "1 subframe"},
  };
  for (const Case& c : cases) {
    // The same panel runs through the cases, so this also checks that columns hidden by one case
    // come back in the next.
    panel.set_talix_enabled(c.talix);
    panel.set_records(c.rows);
    EXPECT_EQ(hidden(), c.hidden) << c.context.toStdString();
    EXPECT_EQ(panel.context_line->text(), c.context);
    EXPECT_FALSE(panel.context_line->isHidden());
    // The keep button and the hint belong to the assessment and follow its switch, whatever the
    // rows are.
    EXPECT_EQ(panel.keep_button->isHidden(), !c.talix);
    EXPECT_EQ(panel.hint->isHidden(), !c.talix);
  }
  // Switching the assessment on shows the Verdict column at once.
  panel.set_talix_enabled(true);
  // The last case left the switch off with one row in place. The rows are not set again, so the
  // switch alone must bring the column back.
  EXPECT_FALSE(panel.table()->isColumnHidden(FRAMES_VERDICT_COLUMN));
  panel.set_records({});
  EXPECT_TRUE(panel.context_line->isHidden());
  EXPECT_EQ(panel.model()->index(0, 0).isValid(), false);
}

// A light nobody decided carries the stored default "included": it reads "not assessed", never
// "kept", in the same words as its "Decided by".
TEST_F(FramesTab, OnlyADecisionIsShownAsAVerdict) {
  ProjectFramesPanel panel(nullptr, engine);
  struct Case {
    std::string status;
    std::string source;
    QString verdict;
    QString tone;
    QString decided_by;
  };
  // The source decides whether the status counts. With "auto" the status "included" is just the
  // default and gets a neutral tone; the same status from the night model or by hand reads "kept".
  const std::vector<Case> cases = {
      {"included", "auto", "not assessed", "neutral", "not assessed"},
      {"included", "", "not assessed", "neutral", "not assessed"},
      {"included", "talix_window", "kept", "good", "night model"},
      {"excluded", "talix_window", "excluded", "danger", "night model"},
      {"included", "manual", "kept", "good", "by hand"},
      {"excluded", "manual", "excluded", "danger", "by hand"},
  };
  std::vector<LightRow> rows;
  for (size_t i = 0; i < cases.size(); ++i) {
    // The file name carries the case's index, because the panel may show the rows in another order
    // than they were handed over.
    rows.push_back(LightRow{.frame_id = static_cast<int64_t>(i + 1), .file_name = "f" + std::to_string(i) + ".fits",
                            .night = "2025-02-04",
                            .captured_at = "2025-02-04T22:0" + std::to_string(i) + ":00+00:00",
                            .filter_name = "L", .exposure_seconds = 300.0, .status = cases[i].status,
                            .source = cases[i].source});
  }
  panel.set_records(rows);
  for (int r = 0; r < panel.model()->rowCount(); ++r) {
    const QString file = panel.model()->index(r, FRAMES_FILE_COLUMN).data().toString();
    // Recovers the case from the file name: in "f3.fits" the dot is at position 2, so one
    // character is taken from position 1, giving 3. at() throws if the name does not lead to a
    // case.
    const Case& c = cases.at(static_cast<size_t>(file.mid(1, file.indexOf('.') - 1).toInt()));
    const QModelIndex verdict = panel.model()->index(r, FRAMES_VERDICT_COLUMN);
    EXPECT_EQ(verdict.data().toString(), c.verdict) << c.status << " " << c.source;
    EXPECT_EQ(verdict.data(ui::kit::TONE_ROLE).toString(), c.tone) << c.status << " " << c.source;
    EXPECT_EQ(panel.model()->index(r, FRAMES_SOURCE_COLUMN).data().toString(), c.decided_by);
  }
}

// Capture times read as the Nights tab reads them: local at the site, UTC said where no site is
// known.
TEST_F(FramesTab, CaptureTimesAreLocalAtTheSiteOrSayUtc) {
  ProjectFramesPanel panel(nullptr, engine);
  const auto row = [](int64_t id, std::optional<std::string> at, std::optional<std::string> zone) {
    return LightRow{.frame_id = id, .file_name = "f" + std::to_string(id) + ".fits", .night = "2025-02-04",
                    .captured_at = std::move(at), .filter_name = "L", .exposure_seconds = 300.0,
                    .status = "included", .source = "auto", .timezone = std::move(zone)};
  };
  // Berlin is one hour ahead of UTC in February, so 22:00:05 becomes 23:00:05. A missing zone and
  // an unknown zone name both fall back to the stored time marked UTC. Without a time there is a
  // dash, and hour 24 cannot be read as a time, so its text is kept.
  panel.set_records({row(1, "2025-02-04T22:00:05+00:00", "Europe/Berlin"),
                     row(2, "2025-02-04T22:10:00", std::nullopt),
                     row(3, "2025-02-04T22:20:00+00:00", "Mars/Olympus"),
                     row(4, std::nullopt, "Europe/Berlin"),
                     row(5, "2025-02-04T24:10:00", "Europe/Berlin")});  // unreadable: shown as stored
  EXPECT_EQ(panel.model()->headerData(1, Qt::Horizontal).toString(), "Taken (local time)");
  QStringList shown;
  for (int r = 0; r < panel.model()->rowCount(); ++r) shown << panel.model()->index(r, 1).data().toString();
  // The row order is not the subject here. Sorted as text, the dash comes before the digits.
  shown.sort();
  EXPECT_EQ(shown, (QStringList{"-", "22:10:00 UTC", "22:20:00 UTC", "23:00:05", "24:10:00 UTC"}));
}

TEST_F(FramesTab, MeasuredRowsShowTheirScoreAndFlagTheOutlier) {
  ProjectFramesPanel panel(nullptr, engine);
  // Without a background the row gets no measurement at all: the z and outlier arguments are then
  // ignored.
  const auto row = [](int64_t id, std::optional<double> background, double z, bool outlier) {
    LightRow r{.frame_id = id, .file_name = "f" + std::to_string(id) + ".fits", .night = "2025-02-04",
               .captured_at = "2025-02-04T22:0" + std::to_string(id) + ":00+00:00", .filter_name = "L",
               .exposure_seconds = 300.0, .status = "included", .source = "auto"};
    if (background) {
      r.background = background;
      r.noise = 3.25;
      r.background_z = z;
      r.outlier = outlier;
      r.reference = "session median";
    }
    return r;
  };
  panel.set_records({row(1, 812.04, -0.43, false), row(2, 1290.5, 3.38, true), row(3, std::nullopt, 0.0, false)});
  // One measured row is enough to show the quality columns; the third row, without a measurement,
  // does not hide them.
  for (int column : FRAMES_QUALITY_COLUMNS) EXPECT_FALSE(panel.table()->isColumnHidden(column)) << column;
  const auto text = [&](int r, int c, int role = Qt::DisplayRole) {
    return panel.model()->index(r, c).data(role).toString();
  };
  EXPECT_EQ(panel.model()->headerData(FRAMES_BACKGROUND_COLUMN, Qt::Horizontal).toString(), "Background");
  // Background and score are rounded to one decimal, and noise is shown here with two. The score
  // carries its sign in both directions: -0.43 reads "-0.4" and 3.38 reads "+3.4".
  EXPECT_EQ(text(0, FRAMES_BACKGROUND_COLUMN), "812.0");
  EXPECT_EQ(text(0, FRAMES_NOISE_COLUMN), "3.25");
  EXPECT_EQ(text(0, FRAMES_SCORE_COLUMN), "-0.4");
  EXPECT_EQ(text(1, FRAMES_SCORE_COLUMN), "+3.4");
  EXPECT_EQ(text(0, FRAMES_OUTLIER_COLUMN), "");
  EXPECT_EQ(text(1, FRAMES_OUTLIER_COLUMN), "outlier");
  EXPECT_EQ(text(2, FRAMES_BACKGROUND_COLUMN), "-");
  // Every cell of a row carries its summary.
  EXPECT_EQ(text(0, FRAMES_FILE_COLUMN, Qt::ToolTipRole), "ordinary");
  // Read from column 0, which is not a quality column, to show that the summary is on the row's
  // other cells as well. The 3.4 is the rounded z value of 3.38.
  EXPECT_EQ(text(1, 0, Qt::ToolTipRole), "sky 3.4\u03c3 brighter than the rest of its night");
  EXPECT_EQ(text(2, 0, Qt::ToolTipRole), "No pixel measurement yet.");
  // Sorting by background puts the outlier last.
  panel.table()->sortByColumn(FRAMES_BACKGROUND_COLUMN, Qt::AscendingOrder);
  // Row 1 is the last measured row, not the last of the table: 812.04 comes first, then 1290.5,
  // and the light without a background follows after both.
  EXPECT_EQ(text(1, FRAMES_OUTLIER_COLUMN), "outlier");
}

TEST_F(FramesTab, CaptionsOfTheNightsAndAllNights) {
  const int64_t p = named("M 42");
  const int64_t empty = named("Nothing yet");
  for (const char* date : {"2025-02-03", "2025-02-04", "2025-02-05"}) night(p, date, 2);
  // The project without nights is opened first, so the switch to a filled one also has to bring
  // back the calendar and the button.
  open(empty);
  EXPECT_EQ(frames().caption->text(), QStringLiteral("This project has no observing nights yet."));
  EXPECT_FALSE(frames().all_nights_button->isEnabled());
  EXPECT_TRUE(frames().calendar->isHidden());
  EXPECT_EQ(frames().model()->rowCount(), 0);

  page->show_project(p);
  // Nothing was chosen, so the newest of the three nights is shown.
  EXPECT_EQ(frames().selected_night(), QStringLiteral("2025-02-05"));
  // Two lights of 300 seconds make the 10 minutes.
  EXPECT_EQ(frames().caption->text(), QStringLiteral("Wednesday, February 5, 2025 \u00b7 2 lights \u00b7 10 min"));
  EXPECT_TRUE(frames().all_nights_button->isEnabled());
  EXPECT_FALSE(frames().calendar->isHidden());
  EXPECT_EQ(frames().model()->rowCount(), 2);
  // Each night here has one block. An unknown night gives no ids, and neither does the all-nights
  // choice, which names no single night.
  EXPECT_EQ(frames().session_ids_for("2025-02-05").size(), 1u);
  EXPECT_TRUE(frames().session_ids_for("2024-01-01").empty());
  EXPECT_TRUE(frames().session_ids_for(ALL_NIGHTS).empty());

  std::vector<QString> asked;
  QObject::connect(&frames(), &ProjectFramesPanel::night_requested, [&](const QString& n) { asked.push_back(n); });
  // The panel asks for the night by signal and the dossier answers by refilling it, so request and
  // result can both be checked after the click. The button is then disabled, as its view is
  // already shown.
  frames().all_nights_button->click();
  EXPECT_EQ(asked, std::vector<QString>{ALL_NIGHTS});
  EXPECT_EQ(frames().caption->text(), QStringLiteral("Every night of this project, 3 in total."));
  EXPECT_FALSE(frames().all_nights_button->isEnabled());
  // Three nights of two lights each.
  EXPECT_EQ(frames().model()->rowCount(), 6);
  // Newest night first, capture order within a night.
  EXPECT_EQ(column_texts(0).front(), QStringLiteral("2025-02-05"));
  EXPECT_EQ(column_texts(0).back(), QStringLiteral("2025-02-03"));

  page->show_frames_night(QStringLiteral("2024-01-01"));
  EXPECT_EQ(frames().caption->text(), QStringLiteral("That night is no longer part of this project."));
  EXPECT_EQ(frames().model()->rowCount(), 0);
}

TEST_F(FramesTab, HandVerdictsAndTheirWithdrawal) {
  const int64_t p = named("M 42");
  // Three of the four lights will be judged; the fourth stays untouched for comparison.
  const int64_t b = night(p, "2025-02-04", 4);
  open(p);
  QSignalSpy changed(page.get(), &ProjectDetailPage::changed);
  // Taken before the first click, so that a cancelled prompt can be shown to write nothing at all.
  const auto before = dump();

  // Nothing selected: nothing asked, nothing written.
  frames().table()->selectionModel()->clearSelection();
  frames().exclude_button->click();
  EXPECT_TRUE(prompts_.isEmpty());

  select_rows(3);
  // Cancelling the prompt cancels the verdict too; it does not mean "without a reason".
  answer_reason(std::nullopt);
  frames().exclude_button->click();
  EXPECT_EQ(prompts_, QStringList{"Decide by hand | Why? (optional, kept with the verdict for 3 subframes)"});
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(changed.count(), 0);

  // A reason of blanks counts as none: the verdict is written, and its stored text ends after
  // "excluded".
  answer_reason(QStringLiteral("   "));
  frames().exclude_button->click();
  // Three frames are judged in one go, and that is announced once.
  EXPECT_EQ(changed.count(), 1);
  const auto judged = verdicts(p);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(judged[i], (std::array<std::string, 3>{"excluded", "manual", "decided by hand: excluded"})) << i;
  EXPECT_EQ(judged[3][1], "auto");
  // The dossier reloaded: the rows read as decided by hand, the first row selected again.
  EXPECT_EQ(column_texts(FRAMES_VERDICT_COLUMN), (QStringList{"excluded", "excluded", "excluded", "not assessed"}));
  EXPECT_EQ(column_texts(FRAMES_SOURCE_COLUMN), (QStringList{"by hand", "by hand", "by hand", "not assessed"}));

  answer_reason(QStringLiteral(" clouds "));
  select_rows(1);
  frames().keep_button->click();
  // The blanks around the reason are trimmed. The text begins with the new verdict, then the
  // reason, then what it replaced, so the earlier decision can still be read.
  EXPECT_EQ(verdicts(p)[0][2], "decided by hand: included; clouds; replaced: decided by hand: excluded");

  // Withdrawing hand verdicts asks for the blocks to be assessed again; others are overruled.
  std::vector<std::vector<int64_t>> reassess;
  int overruled = 0;
  QObject::connect(&frames(), &ProjectFramesPanel::reassessment_requested,
                   [&](const std::vector<int64_t>& ids) { reassess.push_back(ids); });
  QObject::connect(&frames(), &ProjectFramesPanel::overruled, [&] { ++overruled; });
  // Row 0 was selected by the reload after the last verdict. Adding row 3 gives a mixed selection:
  // one light decided by hand and one that was not.
  frames().table()->selectionModel()->select(frames().model()->index(3, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Hold the assessment the withdrawal starts, so the test reads the withdrawal alone.
  db::fault_points::install([](std::string_view point) {
    if (point == "assessment-block-judged") throw std::runtime_error("not now");
  });
  frames().automatic_button->click();
  // The block is requested once although both selected lights belong to it. One hand verdict in
  // the selection is enough to make this a withdrawal, so overruled is not emitted.
  EXPECT_EQ(reassess, (std::vector<std::vector<int64_t>>{{b}}));
  EXPECT_EQ(overruled, 0);
  // Shuts the page's work down before the verdicts are read, so the assessment just started cannot
  // interfere with the checks.
  page->shutdown();
  EXPECT_EQ(verdicts(p)[0][1], "auto");
  // Without the hand verdict the frame returns to the stored default, automatic and included.
  EXPECT_EQ(verdicts(p)[0][0], "included");

  page->reload();
  select_rows(1);
  const int changes = changed.count();
  // Row 0 is automatic by now, so there is nothing to withdraw. The click takes the other path:
  // overruled is emitted, no further block is requested, and the dossier announces one more
  // change.
  frames().automatic_button->click();
  EXPECT_EQ(overruled, 1);
  EXPECT_EQ(reassess.size(), 1u);
  EXPECT_EQ(changed.count(), changes + 1);
}

TEST_F(FramesTab, WritesAreRefusedWhileANightAssessmentHoldsTheCatalogue) {
  const int64_t p = named("M 42");
  const int64_t b = night(p, "2025-02-04", 2);
  open(p);
  // One verdict by hand gives the withdrawal below something to withdraw, and one goal gives the
  // refused save something it could have damaged.
  edit([&](db::Session& s) {
    hand_verdicts::set_by_hand(s, {s.query_one("SELECT MIN(id) FROM frame")->integer(0)}, "excluded");
    capture_goals::replace(s, p, {{"filter", "Ha", 7200.0, 5}});
  });
  const auto goals = edit([&](db::Session& s) { return capture_goals::records(s, p); });
  page->reload();
  std::mutex mutex;
  std::condition_variable wake;
  bool inside = false, go = false;
  // Parks the assessment at this fault point, while it holds the catalogue. Setting the flag under
  // the mutex and waiting with a condition means that neither an early notification nor a spurious
  // wake-up can break the handshake.
  db::fault_points::install([&](std::string_view point) {
    if (point != "assessment-block-judged") return;
    std::unique_lock lock(mutex);
    inside = true;
    wake.notify_all();
    wake.wait(lock, [&] { return go; });
  });
  // Returns while the assessment is still running, so the test has to wait for the flag. Without
  // that wait the writes below could come before the catalogue is held.
  page->assess_sessions({b});
  {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return inside; });
  }
  const auto before = verdicts(p);
  // Both signals share one counter, since neither may be emitted by a refused write.
  int emitted = 0;
  QObject::connect(&frames(), &ProjectFramesPanel::overruled, [&] { ++emitted; });
  QObject::connect(&frames(), &ProjectFramesPanel::reassessment_requested, [&](const auto&) { ++emitted; });
  answer_reason(QStringLiteral("why not"));
  select_rows(2);
  // The slots are called directly, so the exception reaches the check from the call itself. The
  // prompt answer set above serves both verdicts that ask for a reason.
  EXPECT_THROW(frames().exclude_by_hand(), db::CatalogueBusy);
  EXPECT_THROW(frames().keep_by_hand(), db::CatalogueBusy);
  EXPECT_THROW(frames().back_to_automatic(), db::CatalogueBusy);
  // A goal save is refused the same way and leaves every stored goal as it was.
  EXPECT_THROW(page->save_capture_goals({{"filter", "Ha", 3600.0, {}}}), db::CatalogueBusy);
  {
    std::lock_guard lock(mutex);
    // The parked assessment has to be let go before shutdown(), because it waits until this flag
    // is set.
    go = true;
  }
  wake.notify_all();
  page->shutdown();
  EXPECT_EQ(emitted, 0);
  // Only the frame decided by hand is compared. The released assessment may still finish its
  // block, so the other light is not a fixed point.
  EXPECT_EQ(verdicts(p)[0], before[0]);
  EXPECT_EQ(edit([&](db::Session& s) { return capture_goals::records(s, p); }), goals);
}

TEST_F(FramesTab, TheDossierSavesGoalsAsTheEditorHandsThemOver) {
  const int64_t p = named("M 42");
  night(p, "2025-02-04", 2);
  // The first goal is 2000 hours, or 7,200,000 seconds, large enough to show whether the editor
  // clips or rounds a stored target on its way through.
  edit([&](db::Session& s) {
    capture_goals::replace(s, p, {{"filter", "Ha", 2000.0 * 3600.0, 50}, {"filter", "Gone", 3600.0, {}}});
  });
  open(p);
  ProjectCapturePanel& capture = *page->capture_tab();
  EXPECT_EQ(capture.plan->goal_action->text(), QStringLiteral("Edit goals"));
  capture.plan->goal_action->click();
  const auto& rows = capture.plan->editor->rows();
  // Asserted, because the next line reaches for the second row. The rows are expected in the order
  // of the stored goals.
  ASSERT_EQ(rows.size(), 2u);
  // Unticking a row leaves its goal out of what is saved. Saving replaces the whole set, so the
  // goal disappears from the catalogue.
  rows[1].include->setChecked(false);
  QSignalSpy changed(page.get(), &ProjectDetailPage::changed);
  capture.plan->editor->save_button->click();
  // The complete set is written in one step, with one signal for it.
  EXPECT_EQ(changed.count(), 1);
  const auto stored = edit([&](db::Session& s) { return capture_goals::records(s, p); });
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].label, "Ha");
  // The goal that was not edited comes back with the same seconds and frame count.
  EXPECT_DOUBLE_EQ(stored[0].target_seconds, 2000.0 * 3600.0);
  EXPECT_EQ(stored[0].target_frames, 50);
  // A successful save closes the editor.
  EXPECT_FALSE(capture.plan->editor_open());
  // The Analysis tab shows the same plan after the reload.
  EXPECT_EQ(page->analysis_tab()->plan->goal_rows().size(), 1u);
}

}  // namespace
