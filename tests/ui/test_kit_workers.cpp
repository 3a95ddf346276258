// Worker threads: stopping waits as long as the worker takes and says so in the log, with one
// stack dump once the wait passes 6 s; pages are stopped one by one even when one fails.
// Waits run on an injected clock: the worker is held on a gate that the fake sleeper opens
// at a chosen moment, so no test depends on real time.

#include <gtest/gtest.h>

#include <QPointer>
#include <QThread>
#include <atomic>
#include <semaphore>
#include <string>
#include <vector>

#include "support/profile.hpp"
#include "ui/kit/workers.hpp"
#include "util/log.hpp"
#include "util/thread_name.hpp"
#include "util/time_text.hpp"

using namespace corvane;
namespace workers = corvane::ui::workers;

namespace {

const std::string LOGGER = "corvane.ui.kit.workers: ";

// A worker whose run blocks until the gate opens.
class GatedWorker : public QObject {
 public:
  std::binary_semaphore entered{0};
  std::binary_semaphore gate{0};
  std::string thread_name;
  void run() {
    thread_name = threads::current_name();
    entered.release();
    gate.acquire();
  }
};

class Workers : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    log::add_sink([this](const std::string& record) {
      const auto at = record.find(LOGGER);
      if (at != std::string::npos) messages.push_back(record.substr(at + LOGGER.size()));
    });
  }
  void TearDown() override {
    log::set_level(log::Level::Info);
    ProfileTest::TearDown();
  }

  // Runs a gated worker on a thread named `name` that returns after `seconds` on the fake clock.
  void stop_after(double seconds, const QString& name) {
    QObject owner;
    QThread* thread = name.isEmpty() ? new QThread(&owner) : workers::create_thread(&owner, name);
    auto* worker = new GatedWorker;
    QPointer<QObject> watched(worker);
    workers::start_worker(thread, worker, &GatedWorker::run);
    worker->entered.acquire();
    EXPECT_EQ(worker->thread_name, name.isEmpty() ? worker->thread_name : name.toStdString());

    double now = 100.0;
    bool released = false;
    clock::set_monotonic_source([&now] { return now; });
    clock::set_sleeper([&](double step) {
      now += step;
      if (!released && now >= 100.0 + seconds) {
        released = true;
        worker->gate.release();
        thread->wait();  // the worker has returned by the fake moment
      }
    });
    workers::stop_thread(thread);
    EXPECT_TRUE(thread->isFinished());
    EXPECT_TRUE(watched.isNull());  // deleted when its thread finished
    clock::reset_sleeper();
    clock::reset_monotonic_source();
  }

  std::vector<std::string> messages;
};

std::vector<std::string> waits(std::initializer_list<int> seconds, const std::string& name) {
  std::vector<std::string> out;
  for (int s : seconds) out.push_back("waiting " + std::to_string(s) + " s for worker thread " + name + " to finish");
  return out;
}

bool is_dump(const std::string& message) { return message.rfind("thread stacks: ", 0) == 0; }

}  // namespace

TEST_F(Workers, AWorkerTakingSevenSecondsIsReportedEveryTwoSecondsWithOneStackDump) {
  stop_after(7.0, "scan");
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 3), waits({2, 4, 6}, "'scan'"));
  EXPECT_EQ(messages[3].rfind("thread stacks: worker thread 'scan' has not returned in 6 s\n", 0), 0u)
      << messages[3];
  // Every thread of the process, with the stopping (GUI) thread among them.
  EXPECT_NE(messages[3].find("  thread MainThread ("), std::string::npos) << messages[3];
  EXPECT_NE(messages[3].find("  thread scan ("), std::string::npos) << messages[3];
}

TEST_F(Workers, WaitsAreReportedWhileTheWorkerRuns) {
  struct Case {
    double seconds;
    std::vector<std::string> waits;
    int dumps;
  };
  const Case cases[] = {
      {1.5, {}, 0},
      {5.0, waits({2, 4}, "'scan'"), 0},
      {21.0, waits({2, 4, 6, 8, 10, 12, 14, 16, 18, 20}, "'scan'"), 1},  // as good as never
  };
  for (const Case& c : cases) {
    messages.clear();
    stop_after(c.seconds, "scan");
    std::vector<std::string> wait_lines;
    int dumps = 0;
    for (const std::string& m : messages) {
      if (is_dump(m))
        ++dumps;
      else
        wait_lines.push_back(m);
    }
    EXPECT_EQ(wait_lines, c.waits) << c.seconds;
    EXPECT_EQ(dumps, c.dumps) << c.seconds;
    if (c.dumps) {
      EXPECT_TRUE(is_dump(messages[3])) << "the dump follows the 6 s line";
    }
  }
}

TEST_F(Workers, AThreadWithoutANameIsLoggedAsUnnamed) {
  stop_after(3.0, "");
  EXPECT_EQ(messages, waits({2}, "'unnamed'"));
}

TEST_F(Workers, QuickNullFinishedAndCollectedThreadsReturnAtOnce) {
  // A real, short-lived thread on the real clock.
  QObject owner;
  QThread* thread = workers::create_thread(&owner, "quick");
  thread->start();
  workers::stop_thread(thread);
  EXPECT_TRUE(thread->isFinished());
  workers::stop_thread(thread);
  workers::stop_thread(nullptr);
  workers::stop_thread(workers::ThreadRef());
  QThread never_started;
  workers::stop_thread(&never_started);
  EXPECT_TRUE(messages.empty());

  log::set_level(log::Level::Debug);
  workers::ThreadRef ref = workers::create_thread(&owner, "gone");
  delete ref.get();
  EXPECT_TRUE(ref.collected());
  workers::stop_thread(ref);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("worker thread was already collected", 0), 0u);
}

namespace {

std::vector<std::string> shutdowns;

class QuietPage : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE void shutdown() { shutdowns.push_back(objectName().toStdString()); }
};

class FailingPage : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE void shutdown() { throw std::runtime_error("worker would not stop"); }
};

class PassivePage : public QObject {
  Q_OBJECT
};

}  // namespace

TEST_F(Workers, StopPagesGoesOnPastAPageThatFails) {
  shutdowns.clear();
  QuietPage first, third;
  first.setObjectName("first");
  third.setObjectName("third");
  FailingPage second;
  PassivePage without;
  workers::stop_pages(std::vector<QObject*>{&first, &second, &without, &third});
  EXPECT_EQ(shutdowns, (std::vector<std::string>{"first", "third"}));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("FailingPage failed to stop its background work\n", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("worker would not stop"), std::string::npos);
}

#include "test_kit_workers.moc"
