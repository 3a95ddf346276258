#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "db/engine.hpp"
#include "db/ownership.hpp"
#include "db/session.hpp"
#include "support/process.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::db;
namespace fs = std::filesystem;

namespace {

// Runs `fn` on a fresh thread and reports whether it was refused with CatalogueBusy.
bool refused_on_other_thread(const std::function<void()>& fn) {
  auto result = std::async(std::launch::async, [&] {
    try {
      fn();
      return false;
    } catch (const CatalogueBusy&) {
      return true;
    }
  });
  return result.get();
}

// A thread that takes something and holds it until released.
class Holder {
 public:
  explicit Holder(std::function<void(std::function<void()>)> take) {
    thread_ = std::thread([this, take] {
      take([this] {
        ready_.set_value();
        release_.get_future().wait();
      });
    });
    ready_.get_future().wait();
  }
  ~Holder() {
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> ready_, release_;
  std::thread thread_;
};

class Ownership : public test::ProfileTest {
 protected:
  fs::path catalogue() { return data_dir() / "corvane.sqlite3"; }
};

}  // namespace

TEST_F(Ownership, ActivityRulesBetweenThreads) {
  const auto path = catalogue();
  auto exclusive = [&] { auto l = ownership::activity(path, true); };
  auto plain = [&] { auto l = ownership::activity(path); };
  auto shared = [&] { auto s = ownership::task_activity(path); };

  struct Case {
    const char* held;
    std::function<void(std::function<void()>)> take;
    bool exclusive_refused, plain_refused, shared_refused;
  };
  const Case cases[] = {
      {"nothing", [](auto hold) { hold(); }, false, false, false},
      {"exclusive",
       [&](auto hold) {
         auto l = ownership::activity(path, true);
         hold();
       },
       true, true, true},
      {"shared",
       [&](auto hold) {
         auto s = ownership::backup_activity(path);
         hold();
       },
       true, true, false},
  };
  for (const auto& c : cases) {
    Holder holder(c.take);
    EXPECT_EQ(refused_on_other_thread(exclusive), c.exclusive_refused) << c.held;
    EXPECT_EQ(refused_on_other_thread(plain), c.plain_refused) << c.held;
    EXPECT_EQ(refused_on_other_thread(shared), c.shared_refused) << c.held;
  }
}

TEST_F(Ownership, AThreadNeverRefusesItselfUnlessItWouldOvertakeASharer) {
  const auto path = catalogue();
  {
    auto outer = ownership::activity(path, true);
    auto inner = ownership::activity(path, true);
    auto scope = ownership::task_activity(path);
  }
  {
    auto scope = ownership::task_activity(path);
    auto alone = ownership::activity(path, true);  // the only sharer may turn exclusive
  }
  Holder other([&](auto hold) {
    auto s = ownership::task_activity(path);
    hold();
  });
  auto scope = ownership::task_activity(path);
  EXPECT_THROW(ownership::activity(path, true), CatalogueBusy);
  auto more = ownership::activity(path);  // still shared while the depth is above zero
}

TEST_F(Ownership, ReleasedActivitiesFreeTheCatalogue) {
  const auto path = catalogue();
  { auto l = ownership::activity(path, true); }
  EXPECT_FALSE(refused_on_other_thread([&] { auto l = ownership::activity(path, true); }));
  auto lease = ownership::activity(path, true);
  lease.release();
  EXPECT_FALSE(refused_on_other_thread([&] { auto l = ownership::activity(path, true); }));
}

TEST_F(Ownership, ProcessOwnershipCountsLeasesAndRefusesASecondProcess) {
  const auto path = catalogue();
  {
    auto first = ownership::hold(path);
    auto second = ownership::hold(path);
    first.release();
    test::Helper other({"hold-catalogue", QString::fromStdString(path.string())});
    EXPECT_EQ(other.first_line(), "busy");
  }
  EXPECT_EQ(test::read_file(ownership::lock_file_of(path)), "0");
  test::Helper other({"hold-catalogue", QString::fromStdString(path.string())});
  EXPECT_EQ(other.first_line(), "held");
  EXPECT_THROW(ownership::hold(path), CatalogueBusy);
  try {
    auto l = ownership::activity(path);
    FAIL();
  } catch (const CatalogueBusy& e) {
    // The refusal carries the system's error as its cause and leaves no activity behind.
    EXPECT_NE(trace_text(std::current_exception()).find("BlockingIOError"), std::string::npos);
  }
  other.kill();  // a killed owner leaves the lock file; the next hold needs no clean-up
  auto mine = ownership::hold(path);
  EXPECT_TRUE(mine.held());
}

TEST_F(Ownership, SymbolicLinkPathsShareOneCatalogueAndHardLinksAreRefused) {
  const auto path = catalogue();
  fs::create_directories(path.parent_path());
  test::write_file(path, "");
  const auto link = root() / "link.sqlite3";
  fs::create_symlink(path, link);
  EXPECT_EQ(ownership::target(link), ownership::target(path));
  Holder holder([&](auto hold) {
    auto l = ownership::activity(link, true);
    hold();
  });
  EXPECT_TRUE(refused_on_other_thread([&] { auto l = ownership::activity(path); }));

  const auto hard = root() / "hard.sqlite3";
  fs::create_hard_link(path, hard);
  for (const auto& p : {path, hard}) {
    try {
      ownership::target(p);
      FAIL() << p;
    } catch (const CatalogueUnsafe& e) {
      EXPECT_NE(std::string(e.what()).find("hard-linked file names"), std::string::npos);
    }
  }
}

TEST_F(Ownership, MaintenanceBarrierRefusesOpenConnectionsAndRetiresTheClosedEngine) {
  const auto path = catalogue();
  auto engine = Engine::open_unmigrated(path);
  auto other_file = Engine::open_unmigrated(root() / "other.sqlite3");
  {
    auto reader = engine->checkout();  // a reading session's connection
    EXPECT_THROW(ownership::maintenance(path, engine.get()), CatalogueBusy);
  }
  EXPECT_THROW(ownership::maintenance(path, other_file.get()), CatalogueBusy);
  EXPECT_THROW(ownership::maintenance(path, nullptr), CatalogueBusy);  // a live engine it may not close
  EXPECT_FALSE(engine->guard().retired());
  {
    auto barrier = ownership::maintenance(path, engine.get());
    EXPECT_TRUE(engine->guard().retired());
    // Other threads can neither own nor open the file while the mark is set.
    EXPECT_TRUE(refused_on_other_thread([&] { auto l = ownership::hold(path); }));
    // The marking thread may open a new engine and its connections.
    auto fresh = Engine::open_unmigrated(path);
    { auto c = fresh->checkout(); }
    fresh->dispose();
    auto nested = ownership::maintenance(path, nullptr);
  }
  EXPECT_THROW(engine->checkout(), CatalogueBusy);
  // The lock stays owned by the process while the barrier held it; afterwards it is free.
  test::Helper other({"hold-catalogue", QString::fromStdString(path.string())});
  EXPECT_EQ(other.first_line(), "held");
}

TEST_F(Ownership, EngineOwnsFromCreationUntilDisposedAndLastConnectionReturned) {
  const auto path = catalogue();
  auto engine = Engine::open_unmigrated(path);
  EXPECT_TRUE(engine->guard().holds_lease());
  auto connection = std::make_optional(engine->checkout());
  engine->dispose();
  EXPECT_TRUE(engine->guard().holds_lease());  // a checked-out connection keeps ownership
  connection.reset();
  EXPECT_FALSE(engine->guard().holds_lease());
  { auto again = engine->checkout(); }  // a later checkout takes ownership again
  EXPECT_TRUE(engine->guard().holds_lease());
  engine->dispose();
  EXPECT_FALSE(engine->guard().holds_lease());
}

TEST_F(Ownership, SessionsTakeAnActivityAtTheirFirstWriteOnly) {
  const auto path = catalogue();
  auto engine = Engine::open_unmigrated(path);
  session_scope(engine, [](Session& s) { s.exec("CREATE TABLE note (text VARCHAR)"); });

  Session reader(engine);
  reader.query("SELECT * FROM note");
  EXPECT_FALSE(reader.holds_activity());
  EXPECT_FALSE(reader.in_transaction());
  reader.close();

  // While an admitted task shares the catalogue, a write on another thread is refused at once
  // and nothing of it is stored.
  {
    Holder task([&](auto hold) {
      auto s = ownership::task_activity(path);
      hold();
    });
    EXPECT_THROW(session_scope(engine, [](Session& s) { s.exec("INSERT INTO note VALUES ('form')"); }), CatalogueBusy);
    // The schedule-stop marker writes without an activity.
    session_scope(engine, [](Session& s) {
      s.set_schedule_stop(true);
      s.exec("INSERT INTO note VALUES ('stop')");
      EXPECT_FALSE(s.holds_activity());
    });
  }
  // A session returns its activity when its outermost transaction ends.
  Session writer(engine);
  writer.exec("INSERT INTO note VALUES ('a')");
  EXPECT_TRUE(writer.holds_activity());
  EXPECT_TRUE(refused_on_other_thread([&] { auto l = ownership::activity(path); }));
  writer.commit();
  EXPECT_FALSE(writer.holds_activity());
  EXPECT_FALSE(refused_on_other_thread([&] { auto l = ownership::activity(path); }));
  writer.close();
  const auto rows = session_scope(engine, [](Session& s) { return s.query("SELECT text FROM note ORDER BY text"); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text(0), "a");
  EXPECT_EQ(rows[1].text(0), "stop");
  engine->dispose();
}

TEST_F(Ownership, CoordinatedHoldsOneActivityForTheWholeCall) {
  const auto path = catalogue();
  auto engine = Engine::open_unmigrated(path);
  session_scope(engine, [](Session& s) { s.exec("CREATE TABLE n (x INTEGER)"); });
  Session s(engine);
  const int added = ownership::coordinated(s, [&](Session& session, int n) {
    EXPECT_TRUE(refused_on_other_thread([&] { auto l = ownership::activity(path); }));
    for (int i = 0; i < n; ++i) session.exec("INSERT INTO n VALUES (?)", {int64_t{i}});  // never refused by itself
    return n;
  }, 3);
  s.commit();
  EXPECT_EQ(added, 3);
}
