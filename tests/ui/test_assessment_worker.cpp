// The assessment worker, with the test as its owner: a thread of the kit, queued signals, and
// `stop_thread` on every outcome.

#include <gtest/gtest.h>

#include <QEventLoop>

#include "db/errors.hpp"
#include "db/sqlite.hpp"
#include "domain/assessment/assessment_fixture.hpp"
#include "ui/assessment/assessment_worker.hpp"
#include "ui/kit/workers.hpp"

namespace corvane::test {
namespace {

using corvane::assessment::AssessmentResult;
using ui::assessment::AssessmentWorker;

// Runs the worker on a real second thread against a small catalogue and collects what it reports
// in an Outcome. SetUp commits three nights with one light each; run_worker then starts the
// thread, waits in a local event loop for `finished` or `failed`, and stops the thread. The tests
// compare the signals with what a separate read-only connection sees, which tells committed
// verdicts from pending ones. The calling thread must hold no open write, or the worker fails, as
// the last test shows.
struct Outcome {
  std::vector<std::tuple<int, int, QString>> progress;
  std::optional<AssessmentResult> result;
  std::optional<QString> failure;
  QString thread_name;
  // Window verdicts another connection read when `finished` arrived.
  int64_t verdicts_seen = -1;
};

class AssessmentWorkerTest : public AssessmentTest {
 protected:
  void SetUp() override {
    AssessmentTest::SetUp();
    const int64_t backyard = site("Backyard", 21.3);
    describe("Ha", "narrowband", Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}}}));
    // One block and one light per night, so blocks, lights and verdicts all come to three.
    for (const char* night : {"2025-02-04", "2025-02-05", "2025-02-06"}) {
      const int64_t b = block({.session_date = std::string(night), .site_id = backyard});
      blocks_.push_back(b);
      lights_.push_back(light(b, std::string(night) + "T19:00:00+00:00", 300, "Ha"));
    }
    // Ends this thread's write, so the worker can take the catalogue and the other connection can
    // see the rows.
    db().commit();
  }

  int64_t window_verdicts_elsewhere() {
    // A connection of its own, outside the catalogue's pool.
    const auto other = db::Connection::open(db().engine().path(), db::OpenMode::ReadOnly);
    auto stmt = other->cached("SELECT count(*) FROM frame WHERE analysis_status_source = 'talix_window'");
    stmt->step();
    return stmt->row().integer(0);
  }

  // Plays the owner: the kit's thread, queued signals, a local loop until the one outcome.
  Outcome run_worker(std::optional<std::vector<int64_t>> session_ids) {
    Outcome out;
    // Lives in the test's thread. As the context object of the queued connections it makes the
    // handlers run here, inside loop.exec(), where they can fill the locals without a lock.
    QObject owner;
    ui::workers::ThreadRef thread = ui::workers::create_thread(&owner, ui::assessment::THREAD_NAME);
    auto* worker = new AssessmentWorker(settings::AssessmentSettings(), std::move(session_ids), db().engine_ptr());
    QEventLoop loop;
    QObject::connect(
        worker, &AssessmentWorker::progress, &owner,
        [&](int current, int total, const QString& night) { out.progress.emplace_back(current, total, night); },
        Qt::QueuedConnection);
    QObject::connect(
        worker, &AssessmentWorker::finished, &owner,
        [&](const AssessmentResult& result) {
          out.result = result;
          // Read inside the handler, so a count of 3 shows that the verdicts were committed by the
          // time `finished` arrived.
          out.verdicts_seen = window_verdicts_elsewhere();
          loop.quit();
        },
        Qt::QueuedConnection);
    QObject::connect(
        worker, &AssessmentWorker::failed, &owner,
        [&](const QString& error) {
          out.failure = error;
          loop.quit();
        },
        Qt::QueuedConnection);
    out.thread_name = thread->objectName();
    ui::workers::start_worker(thread.get(), worker, &AssessmentWorker::run);
    // A quit cannot be lost before this point, because the queued handlers run only once the loop
    // does.
    loop.exec();
    // Comes before deleteLater on either outcome, since destroying a QThread that still runs ends
    // the program.
    ui::workers::stop_thread(thread);
    thread->deleteLater();
    return out;
  }

  std::vector<int64_t> blocks_;
  std::vector<int64_t> lights_;
};

TEST_F(AssessmentWorkerTest, ReportsEachBlockThenTheCommittedResult) {
  const struct {
    const char* name;
    std::optional<std::vector<int64_t>> ids;
  } cases[] = {{"chosen blocks", blocks_}, {"the whole archive", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = run_worker(c.ids);
    ASSERT_FALSE(out.failure.has_value()) << out.failure->toStdString();
    EXPECT_EQ(out.thread_name, "night-assessment");
    EXPECT_EQ(out.progress, (std::vector<std::tuple<int, int, QString>>{
                                {1, 3, "2025-02-04"}, {2, 3, "2025-02-05"}, {3, 3, "2025-02-06"}}));
    ASSERT_TRUE(out.result.has_value());
    EXPECT_EQ(out.result->sessions, 3);
    // Only the sum is fixed; how the lights split is left open.
    EXPECT_EQ(out.result->included + out.result->excluded, 3);
    EXPECT_EQ(out.verdicts_seen, 3);
  }
}

// An empty list means no blocks, while nullopt means the whole archive. `finished` still arrives,
// so the count is 0 and not the initial -1.
TEST_F(AssessmentWorkerTest, AnEmptyListJudgesNothing) {
  const Outcome out = run_worker(std::vector<int64_t>{});
  EXPECT_TRUE(out.progress.empty());
  ASSERT_TRUE(out.result.has_value());
  EXPECT_EQ(*out.result, AssessmentResult{});
  EXPECT_EQ(out.verdicts_seen, 0);
}

TEST_F(AssessmentWorkerTest, ACatalogueOwnedElsewhereFailsAtOnceAndWritesNothing) {
  // This thread writes, so it owns the catalogue until it rolls back.
  db().exec("UPDATE frame SET gain = 100 WHERE id = ?", {lights_.front()});

  const Outcome out = run_worker(blocks_);

  // Placed before the checks, so an ASSERT that returns early cannot leave the write open.
  db().rollback();
  EXPECT_FALSE(out.result.has_value());
  ASSERT_TRUE(out.failure.has_value());
  EXPECT_EQ(out.failure->toStdString(), db::CatalogueBusy().message());
  EXPECT_TRUE(out.progress.empty());
  EXPECT_EQ(window_verdicts_elsewhere(), 0);
}

}  // namespace
}  // namespace corvane::test
