// The Backup manager's worker with the test as its owner: the kit's thread, queued signals and
// `stop_thread`, over the real helper, a silent one and a launcher that only counts.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>

#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>

#include "db/errors.hpp"
#include "domain/backup/helper/io.hpp"
#include "ui/backup/worker.hpp"
#include "ui/kit/workers.hpp"
#include "util/error.hpp"

using namespace corvane;
using ui::backup::Worker;
using ui::backup::WorkerProgress;

namespace {

// Runs tasks through the backup worker and checks what reaches its owner. `run_worker` puts a
// worker on a thread of its own, records its signals in an `Outcome` and spins a local event loop
// until an ending signal arrives. The tests vary the task and the options of the file helper,
// which point at the real program, at one that does not answer, or at a launcher that counts and
// throws. A task reports through `WorkerProgress` and reaches files through `backup_io`; what it
// returns or throws decides the ending signal.
backup_io::Options real_helper() { return backup_io::Options{backup_io::TIMEOUT, {CORVANE_EXECUTABLE, "--backup-file-io"}, {}}; }

// `result` is filled only by "finished" and `message` only by the two failure signals, so a stop
// leaves both empty. `endings` would show a second ending signal.
struct Outcome {
  std::string signal;  // the one ending signal
  std::any result;
  QString message;
  std::vector<std::tuple<qint64, qint64, QString>> progress;
  std::vector<backup_activity::Activity> activities;
  std::vector<std::tuple<QString, QString>> waiting;
  bool helper_closed = false;  // no helper session was current when the ending signal left
  int endings = 0;
};

// Plays the page: a fresh named thread per worker, a local loop until the ending signal.
Outcome run_worker(Worker::Task task, std::shared_ptr<task_adapters::StopEvent> stop = nullptr,
                   std::optional<backup_io::Options> options = real_helper()) {
  Outcome out;
  QObject owner;
  ui::workers::ThreadRef thread = ui::workers::create_thread(&owner, QStringLiteral("backup-manager"));
  auto* worker = new Worker(std::move(task), std::move(stop), std::move(options));
  QEventLoop loop;
  const auto ended = [&](const char* name) {
    out.signal = name;
    ++out.endings;
    loop.quit();
  };
  // On the worker's thread, as the signal leaves.
  const auto check_closed = [&] { out.helper_closed = backup_io::current() == nullptr; };
  // These direct connections are made before the queued ones to `owner`. Qt calls slots in the
  // order of connection, so `helper_closed` is written before the ending signal is posted to the
  // test's thread and the loop can quit.
  QObject::connect(worker, &Worker::stopped, worker, check_closed, Qt::DirectConnection);
  QObject::connect(worker, &Worker::finished, worker, check_closed, Qt::DirectConnection);
  QObject::connect(worker, &Worker::failed, worker, check_closed, Qt::DirectConnection);
  QObject::connect(worker, &Worker::access_failed, worker, check_closed, Qt::DirectConnection);
  // `owner` lives on the test's thread, so this and the following slots are queued and run inside
  // `loop.exec`. They fill `out` without a lock, and progress sent before the ending signal also
  // arrives before it.
  QObject::connect(worker, &Worker::progress, &owner,
                   [&](qint64 current, qint64 total, const QString& name) { out.progress.emplace_back(current, total, name); });
  QObject::connect(worker, &Worker::activity, &owner,
                   [&](const backup_activity::Activity& value) { out.activities.push_back(value); });
  QObject::connect(worker, &Worker::waiting, &owner,
                   [&](const QString& operation, const QString& path, double) { out.waiting.emplace_back(operation, path); });
  QObject::connect(worker, &Worker::finished, &owner, [&](const std::any& result) {
    out.result = result;
    ended("finished");
  });
  QObject::connect(worker, &Worker::failed, &owner, [&](const QString& message) {
    out.message = message;
    ended("failed");
  });
  QObject::connect(worker, &Worker::access_failed, &owner, [&](const QString& message) {
    out.message = message;
    ended("access_failed");
  });
  QObject::connect(worker, &Worker::stopped, &owner, [&] { ended("stopped"); });
  // Started only after the connections are in place; a quick task could otherwise end unheard, and
  // `loop.exec` would not return.
  ui::workers::start_worker(thread.get(), worker, &Worker::run);
  loop.exec();
  ui::workers::stop_thread(thread);
  thread->deleteLater();
  // Delivers what is still queued for `owner` while it and `out` exist, so a late second ending
  // signal would still be counted.
  QCoreApplication::processEvents();
  return out;
}

TEST(BackupWorker, EachOutcomeOfATaskBecomesItsOneSignalAfterTheHelperIsClosed) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string signal;
    QString message;
  };
  // The first two errors become sentences for the user: the timeout's 30.0 turns into "30
  // seconds", with the path on a line of its own. The next two pass their text on unchanged, so a
  // refusal code arrives as the bare code. A stop is not a failure and brings no message.
  const std::vector<Case> cases{
      {"a destination lock held", [] { throw db::BackupBusy(); }, "failed",
       "Another backup operation already uses this destination. Try again after it finishes."},
      {"a silent helper", [] { throw backup_io::FileAccessTimeout("hash", "/drive/n1/a.fits", 30.0); }, "access_failed",
       "A file access stopped responding after 30 seconds. Check the source drive and backup destination.\n"
       "/drive/n1/a.fits"},
      {"a refusal code", [] { throw ValueError("backup_destination_changed"); }, "failed", "backup_destination_changed"},
      {"a plain error", [] { throw std::runtime_error("disk on fire"); }, "failed", "disk on fire"},
      {"a stop", [] { throw backup_io::OperationStopped(); }, "stopped", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = run_worker([&](WorkerProgress&) -> std::any {
      c.raise();
      return {};
    });
    EXPECT_EQ(out.signal, c.signal);
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(out.endings, 1);
    EXPECT_TRUE(out.helper_closed);
  }
}

TEST(BackupWorker, ProgressTelemetryAndTheResultReachTheOwnerThroughTheRealHelper) {
  const auto folder = std::filesystem::temp_directory_path();
  backup_activity::Activity measured;
  measured.name = "hash";
  measured.tasks.push_back(backup_activity::Task{"source", 10});
  const Outcome out = run_worker([&](WorkerProgress& progress) -> std::any {
    progress(1, 2, "n1/a.fits");
    progress.activity_callback()(measured);
    const bool found = backup_io::exists(folder);
    progress(2, 2, "");
    // A current session with a process shows that the answer came through a started helper and not
    // from a direct look at the disk.
    return std::any(found && backup_io::current()->process() != nullptr);
  });
  // Must hold before the result is read: after another ending `result` is empty and `any_cast`
  // would throw.
  ASSERT_EQ(out.signal, "finished") << out.message.toStdString();
  EXPECT_TRUE(std::any_cast<bool>(out.result));  // asked through a helper process of its own
  EXPECT_EQ(out.progress, (std::vector<std::tuple<qint64, qint64, QString>>{{1, 2, "n1/a.fits"}, {2, 2, ""}}));
  ASSERT_EQ(out.activities.size(), 1u);
  EXPECT_EQ(out.activities[0], measured);
  EXPECT_TRUE(out.helper_closed);
}

TEST(BackupWorker, OnlyATaskThatTouchesAFileStartsAHelper) {
  std::atomic<int> launched = 0;
  backup_io::Options counting = real_helper();
  // Copies of these options still count into the same `launched`, as the lambda holds a reference
  // to it. The thrown text comes back as the message of the failed signal.
  counting.launcher = [&](const std::vector<std::string>&) -> std::unique_ptr<platform::ChildProcess> {
    ++launched;
    throw OSError("no helper in this test");
  };
  const Outcome quiet = run_worker([](WorkerProgress&) -> std::any { return std::any(7); }, nullptr, counting);
  EXPECT_EQ(quiet.signal, "finished");
  EXPECT_EQ(std::any_cast<int>(quiet.result), 7);
  EXPECT_EQ(launched, 0);

  const Outcome touching = run_worker([](WorkerProgress&) -> std::any { return std::any(backup_io::exists("/")); },
                                      nullptr, counting);
  EXPECT_EQ(touching.signal, "failed");
  EXPECT_EQ(touching.message, "no helper in this test");
  // The quiet task added nothing and the failed launch was not repeated, so the total over both
  // runs is 1.
  EXPECT_EQ(launched, 1);
}

TEST(BackupWorker, TheStopEventEndsTheWorkAtTheHelpersNextWait) {
  auto stop = std::make_shared<task_adapters::StopEvent>();
  bool after_stop = false;
  const Outcome out = run_worker(
      [&](WorkerProgress&) -> std::any {
        backup_io::exists("/");
        // Set between two file accesses. The first one succeeds; the second does not return to the
        // task, so `after_stop` stays false.
        stop->set();
        backup_io::exists("/");
        after_stop = true;
        return {};
      },
      stop);
  EXPECT_EQ(out.signal, "stopped");
  EXPECT_FALSE(after_stop);
  EXPECT_TRUE(out.helper_closed);
}

TEST(BackupWorker, ASilentHelperIsAnnouncedWhileWaitedForThenReportedWithItsPath) {
  // Long enough to see the waiting notice first.
  const backup_io::Options silent{backup_io::WAIT_NOTICE + 3.0, {CORVANE_FAKE_FILE_IO, "silent"}, {}};
  const Outcome out = run_worker([](WorkerProgress&) -> std::any { return std::any(backup_io::exists("/drive/n1")); },
                                 nullptr, silent);
  EXPECT_EQ(out.signal, "access_failed");
  // The limit is the notice time plus 3 seconds. A reported total of 8 seconds puts the notice at
  // 5, well before the access is given up.
  EXPECT_EQ(out.message,
            "A file access stopped responding after 8 seconds. Check the source drive and backup destination.\n/drive/n1");
  ASSERT_FALSE(out.waiting.empty());
  EXPECT_EQ(out.waiting.front(), std::make_tuple(QString("exists"), QString("/drive/n1")));
}

TEST(BackupWorker, ExplainSetsTooltipAndAccessibleDescription) {
  QPushButton button;
  ui::backup::explain(&button, "Check every file of this version against its checksum.");
  EXPECT_EQ(button.toolTip(), "Check every file of this version against its checksum.");
  EXPECT_EQ(button.accessibleDescription(), button.toolTip());
}

}  // namespace
