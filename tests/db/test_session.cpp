/*
 * Drives sessions, savepoints and lock handling against a real SQLite file. Each test starts with
 * an engine opened without migrations and one table, item, whose single column is unique. Writes
 * go through session_scope or a Session held by hand; names() then opens a scope of its own, so
 * what it returns is what was committed. The lock tests add a second Connection on the same file
 * as a rival writer, and capture() keeps thrown errors for is_locked() and describe() to judge.
 */
#include <gtest/gtest.h>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::db;

namespace {

class Sessions : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    engine = Engine::open_unmigrated(data_dir() / "corvane.sqlite3");
    session_scope(engine, [](Session& s) { s.exec("CREATE TABLE item (name VARCHAR NOT NULL UNIQUE)"); });
  }
  void TearDown() override {
    engine->dispose();
    engine.reset();
    ProfileTest::TearDown();
  }
  // Sorted by name, so expected lists are alphabetical and not in insertion order: 'after' comes
  // ahead of 'before'.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    session_scope(engine, [&](Session& s) {
      for (const auto& r : s.query("SELECT name FROM item ORDER BY name")) out.push_back(r.text(0));
    });
    return out;
  }
  std::shared_ptr<Engine> engine;
};

// Turns a throw into a value that can be classified later. Null means fn returned normally, so a
// caller that relies on a failure has to assert the pointer first.
std::exception_ptr capture(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace

TEST_F(Sessions, ScopeCommitsOnReturnAndRollsBackOnError) {
  session_scope(engine, [](Session& s) { s.exec("INSERT INTO item VALUES ('kept')"); });
  EXPECT_THROW(session_scope(engine,
                             [](Session& s) {
                               s.exec("INSERT INTO item VALUES ('lost')");
                               throw ValueError("boom");
                             }),
               ValueError);
  EXPECT_EQ(names(), (std::vector<std::string>{"kept"}));
  const int n = session_scope(engine, [](Session& s) { return static_cast<int>(s.query("SELECT * FROM item").size()); });
  EXPECT_EQ(n, 1);
}

TEST_F(Sessions, SavepointAsFirstStatementStaysUncommittedUntilTheOwnerCommits) {
  {
    Session s(engine);
    // In SQLite a SAVEPOINT outside a transaction starts one, and releasing that outermost
    // savepoint commits it. The open transaction checked next, and the rollback that removes the
    // row, show that savepoint() leaves the commit to the session's owner.
    savepoint(s, [&] { s.exec("INSERT INTO item VALUES ('inside')"); });
    EXPECT_TRUE(s.in_transaction());
    s.rollback();
  }
  EXPECT_TRUE(names().empty());
  session_scope(engine, [](Session& s) { savepoint(s, [&] { s.exec("INSERT INTO item VALUES ('inside')"); }); });
  EXPECT_EQ(names(), (std::vector<std::string>{"inside"}));
}

TEST_F(Sessions, CaughtSavepointErrorKeepsTheEarlierWork) {
  session_scope(engine, [](Session& s) {
    s.exec("INSERT INTO item VALUES ('before')");
    // The duplicate fails against the row written ahead of the savepoint, so 'partial' is undone
    // with it while 'before' stays in the outer transaction, which must still accept the next
    // savepoint.
    EXPECT_THROW(savepoint(s,
                           [&] {
                             s.exec("INSERT INTO item VALUES ('partial')");
                             s.exec("INSERT INTO item VALUES ('before')");  // unique violation
                           }),
                 IntegrityError);
    const int answer = savepoint(s, [&] {
      s.exec("INSERT INTO item VALUES ('after')");
      return 42;
    });
    EXPECT_EQ(answer, 42);
  });
  EXPECT_EQ(names(), (std::vector<std::string>{"after", "before"}));
}

TEST_F(Sessions, LockedErrorsAreDescribedWithTheBusyText) {
  const auto locked = capture([] { throw_sqlite(SQLITE_BUSY, "Database Is Locked"); });
  // Puts the busy error two levels down, under "worker failed" and "job failed". The outer
  // exceptions carry no SQLite code, so is_locked() and describe() have to walk the nested chain.
  const auto wrapped = capture([&] {
    try {
      try {
        std::rethrow_exception(locked);
      } catch (...) {
        std::throw_with_nested(RuntimeError("worker failed"));
      }
    } catch (...) {
      std::throw_with_nested(RuntimeError("job failed"));
    }
  });
  const auto table = capture([] { throw_sqlite(SQLITE_LOCKED, "database table is locked: item"); });
  const auto malformed = capture([] { throw_sqlite(SQLITE_CORRUPT, "database disk image is malformed"); });
  const auto full = capture([] { throw_sqlite(SQLITE_FULL, "database or disk is full"); });
  // The words match a lock message, so a check of the text alone would take it for one.
  const auto plain = capture([] { throw ValueError("database is locked"); });  // not an SQLite error

  EXPECT_TRUE(is_locked(locked));
  EXPECT_TRUE(is_locked(wrapped));
  EXPECT_TRUE(is_locked(table));
  EXPECT_FALSE(is_locked(malformed));
  EXPECT_FALSE(is_locked(full));
  EXPECT_FALSE(is_locked(plain));
  EXPECT_EQ(describe(wrapped), locked_text());
  EXPECT_EQ(describe(full), "database or disk is full");
  EXPECT_NE(locked_text().find("The catalogue is busy"), std::string::npos);
}

TEST_F(Sessions, AnotherConnectionsWriteLockSurfacesAsLockedAfterTheTimeout) {
  // A writer outside the program holds SQLite's own lock; our write gives up with "locked".
  auto outside = Connection::open(engine->path());
  // BEGIN IMMEDIATE takes the write lock without writing; a plain BEGIN would hold nothing and the
  // insert below would go through.
  outside->exec_script("BEGIN IMMEDIATE");
  Session s(engine);
  s.connection().set_busy_timeout(50);
  const auto error = capture([&] { s.exec("INSERT INTO item VALUES ('x')"); });
  ASSERT_TRUE(error);
  EXPECT_TRUE(is_locked(error));
  s.rollback();
  outside->exec_script("ROLLBACK");
}

// A write begun before its reads takes the activity and SQLite's write lock at once, so another
// writer is kept out from the first read on; the reads and the write commit together, and a
// second begin inside the open transaction changes nothing.
TEST_F(Sessions, AWriteBegunBeforeItsReadsHoldsTheLockFromTheStart) {
  session_scope(engine, [](Session& s) { s.exec("INSERT INTO item VALUES ('first')"); });
  auto outside = Connection::open(engine->path());
  // With no timeout the rival fails at once instead of waiting for a lock held by this same
  // thread.
  outside->set_busy_timeout(0);
  {
    Session s(engine);
    s.begin_write();
    EXPECT_TRUE(s.in_transaction());
    EXPECT_TRUE(s.holds_activity());
    const auto locked = capture([&] { outside->exec_script("BEGIN IMMEDIATE"); });
    ASSERT_TRUE(locked);
    EXPECT_TRUE(is_locked(locked));
    EXPECT_EQ(std::get<int64_t>(*s.scalar("SELECT count(*) FROM item")), 1);
    s.begin_write();
    s.exec("INSERT INTO item VALUES ('second')");
    s.commit();
    EXPECT_FALSE(s.in_transaction());
    EXPECT_FALSE(s.holds_activity());
    s.begin_write();
    s.exec("INSERT INTO item VALUES ('dropped')");
    s.rollback();
  }
  outside->exec_script("BEGIN IMMEDIATE");
  outside->exec_script("ROLLBACK");
  EXPECT_EQ(names(), (std::vector<std::string>{"first", "second"}));
}

// Reads in place must answer what a built row answers, for every storage class.
TEST_F(Sessions, InPlaceReadsAgreeWithBuiltRows) {
  session_scope(engine, [](Session& s) {
    const char* sql = "SELECT 'Ha', 42, 2.5, NULL, CAST('ab' AS BLOB), '17', ''";
    std::vector<Row> rows = s.query(sql);
    ASSERT_EQ(rows.size(), 1u);
    const Row& built = rows[0];
    // Counts callbacks, since checks inside a callback that never ran would pass unnoticed.
    int seen = 0;
    s.each_step(sql, {}, [&](const Statement& row) {
      ++seen;
      std::string scratch;
      for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row.is_null(i), built.is_null(static_cast<size_t>(i)));
        if (!row.is_null(i)) {
          EXPECT_EQ(row.text(i, scratch), built.text(static_cast<size_t>(i)));
        }
      }
      // Columns 1, 2 and 5 hold 42, 2.5 and the text '17', so a real and a numeric text must
      // convert alike on both paths; 'Ha' in column 0 has no number and throws.
      for (int i : {1, 2, 5}) EXPECT_EQ(row.integer(i), built.integer(static_cast<size_t>(i)));
      EXPECT_THROW(row.integer(0), ValueError);
    });
    EXPECT_EQ(seen, 1);
  });
}
