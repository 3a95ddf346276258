#pragma once
// Shared by the Sessions tests: the Overview fixture's catalogue and row helpers, a tiny
// deep-sky catalogue written at test time, dialogs answered by the test, what the page's work
// reporter said, and reads of the stored rows.

#include <QDialog>
#include <QSignalSpy>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "domain/reference/catalog.hpp"
#include "domain/reference/reference_fixture.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/overview_support.hpp"

namespace corvane::test {

// What a page's work reporter said, in order.
class WorkLog : public QObject {
 public:
  explicit WorkLog(ui::kit::WorkReporter* work) {
    connect(work, &ui::kit::WorkReporter::finished, this, [this](const QString& text) { finished.append(text); });
    connect(work, &ui::kit::WorkReporter::failed, this, [this](const QString& title, const QString& detail) {
      failed.append(title);
      details.append(detail);
    });
  }
  QStringList finished;
  QStringList failed;
  QStringList details;
};

class SessionsTest : public OverviewTest {
 protected:
  void SetUp() override {
    OverviewTest::SetUp();
    const std::filesystem::path sky = root() / "sky";
    write_gzip(sky / catalog::CATALOG_FILES[0],
               std::string(OBJECT_HEADER) +
                   "object\tM 42\tOrion Nebula\tNGC 1976\tHII\t83.82\t-5.39\t4\t85\t60\t\tOri\tOpenNGC\t1\n"
                   "object\tNGC 1977\t\t\tRfN\t83.85\t-4.85\t7\t20\t10\t\tOri\tOpenNGC\t2\n");
    write_gzip(sky / catalog::CATALOG_FILES[1], OBJECT_HEADER);
    catalog::set_data_folder(sky);
  }
  void TearDown() override {
    ui::kit::set_dialog_answerer({});
    catalog::set_data_folder(std::nullopt);
    OverviewTest::TearDown();
  }

  // Every modal dialog goes to `answer` until the test ends; one it neither accepts nor
  // answers counts as cancelled.
  void answer_with(std::function<void(QDialog&)> answer) {
    ui::kit::set_dialog_answerer([answer = std::move(answer)](QDialog& dialog) {
      answer(dialog);
      return true;
    });
  }

  db::ObservingSession stored(int64_t session_id) {
    return edit([&](db::Session& s) { return *db::get<db::ObservingSession>(s, session_id); });
  }
  // (purpose, purpose source) of every raw light of a block, by frame id.
  std::vector<std::pair<std::string, std::string>> purposes(int64_t session_id) {
    return edit([&](db::Session& s) {
      std::vector<std::pair<std::string, std::string>> out;
      for (const auto& row : s.query("SELECT capture_purpose, capture_purpose_source FROM frame"
                                     " WHERE session_id = ? AND frame_type = 'light' ORDER BY id",
                                     {session_id}))
        out.emplace_back(row.opt_text(0).value_or(""), row.opt_text(1).value_or(""));
      return out;
    });
  }
  // A statement that every block row reads back in full, to compare before and after.
  std::vector<db::ObservingSession> blocks() {
    return edit([](db::Session& s) { return db::select<db::ObservingSession>(s, "ORDER BY id"); });
  }
};

}  // namespace corvane::test
