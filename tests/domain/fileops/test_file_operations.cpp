// The file-operations lock across threads and processes, and the catalogue flush of a run, on a
// real catalogue.

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <thread>

#include "db/engine.hpp"
#include "db/errors.hpp"
#include "db/ownership.hpp"
#include "db/session.hpp"
#include "db/sqlite.hpp"
#include "domain/fileops/file_operations.hpp"
#include "support/process.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::file_operations;
namespace fs = std::filesystem;

namespace {

class FileOperations : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    engine_ = db::create_db_engine(catalogue());
    session_.emplace(engine_);
  }
  void TearDown() override {
    session_.reset();
    engine_->dispose();
    ProfileTest::TearDown();
  }
  fs::path catalogue() const { return data_dir() / "corvane.sqlite3"; }
  db::Session& session() { return *session_; }
  std::shared_ptr<db::Engine> engine() { return engine_; }
  void put(const std::string& key) {
    session().exec("INSERT INTO app_setting (key, value) VALUES (?, ?)", {key, std::string("1")});
  }
  int64_t settings() { return std::get<int64_t>(*session().scalar("SELECT count(*) FROM app_setting")); }

 private:
  std::shared_ptr<db::Engine> engine_;
  std::optional<db::Session> session_;
};

// The refusal nested in a FileOperationsBusy raised by `action`, by kind; empty when nothing was
// raised.
template <class Action>
std::string refused_by(Action action) {
  try {
    action();
  } catch (const FileOperationsBusy& busy) {
    EXPECT_EQ(std::string(busy.what()), "another file operation, or the check of an interrupted one, is already running");
    EXPECT_EQ(recorded_text(busy), "FileOperationsBusy: another file operation, or the check of an interrupted one, "
                                   "is already running");
    try {
      std::rethrow_if_nested(busy);
    } catch (const std::exception& cause) {
      return kind_of(cause);
    }
    return "no cause";
  }
  return "";
}

}  // namespace

TEST_F(FileOperations, ASecondRunIsRefusedAtOnceWhereverItStarts) {
  {
    const Held held = hold(session());
    // The same thread: the activity is its own, the lock file is not.
    EXPECT_EQ(refused_by([&] { (void)hold(session()); }), "BackupBusy");
    // Another thread: its catalogue activity is refused first.
    EXPECT_EQ(std::async(std::launch::async, [&] { return refused_by([&] { (void)hold(); }); }).get(), "CatalogueBusy");
    // Another process.
    test::Helper other({"hold-lock", QString::fromStdString(data_dir().string()), LOCK_KEY});
    EXPECT_EQ(other.first_line(), "busy");
    // Another writer of this process meets the held activity.
    EXPECT_THROW(std::async(std::launch::async,
                            [&] {
                              db::Session writer(engine());
                              writer.exec("INSERT INTO app_setting (key, value) VALUES ('x', '1')");
                            })
                     .get(),
                 db::CatalogueBusy);
  }
  // Released in full: another thread may now run.
  std::async(std::launch::async, [&] { (void)hold(); }).get();
}

TEST_F(FileOperations, ALockHeldByAnotherProcessIsRefusedUntilItEnds) {
  test::Helper other({"hold-lock", QString::fromStdString(data_dir().string()), LOCK_KEY});
  ASSERT_EQ(other.first_line(), "held");
  EXPECT_EQ(refused_by([&] { (void)hold(session()); }), "BackupBusy");
  // The refused hold left the catalogue free.
  put("after refusal");
  session().commit();
  other.kill();  // nothing is cleaned up after a killed run
  const Held held = hold(session());
}

TEST_F(FileOperations, InsideARuntimeTaskTheActivityIsShared) {
  std::latch entered(1);
  std::latch done(1);
  std::thread task([&] {
    const auto share = db::ownership::task_activity(catalogue());
    entered.count_down();
    done.wait();
  });
  entered.wait();
  EXPECT_EQ(refused_by([&] { (void)hold(session()); }), "CatalogueBusy");
  {
    const auto share = db::ownership::task_activity(catalogue());
    const Held held = hold(session());
  }
  done.count_down();
  task.join();
}

TEST_F(FileOperations, CheckpointFoldsTheLogIntoTheCatalogueUnlessAReaderHoldsAnOlderView) {
  put("a");
  EXPECT_TRUE(checkpoint(session()));
  EXPECT_FALSE(session().in_transaction());
  EXPECT_EQ(settings(), 1);

  auto reader = db::Connection::open(catalogue(), db::OpenMode::ReadOnly);
  reader->exec_script("BEGIN");
  (void)reader->query_one("SELECT count(*) FROM app_setting");
  put("b");
  EXPECT_FALSE(checkpoint(session()));  // committed, not yet in the file itself; nothing raised
  EXPECT_FALSE(session().in_transaction());
  reader->exec_script("COMMIT");
  EXPECT_EQ(settings(), 2);
  EXPECT_TRUE(checkpoint(session()));
}

TEST_F(FileOperations, AQuietRollbackUndoesTheWrite) {
  put("a");
  ASSERT_TRUE(session().in_transaction());
  rollback_quietly(session());
  EXPECT_FALSE(session().in_transaction());
  EXPECT_EQ(settings(), 0);
  rollback_quietly(session());  // nothing to roll back
  put("b");
  session().commit();
  EXPECT_EQ(settings(), 1);
}
