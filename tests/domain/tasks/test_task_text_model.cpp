/*
 * Checks the wording and the table model through which tasks are shown to a user. TaskText turns
 * snapshots, blocks, times and recorded errors into sentences, and TaskModel lays tasks out in
 * seven columns, for live tasks by default or for finished ones when built with true. Most tests
 * feed both with hand-built snapshots and expect English texts. Two tests install the German
 * translator, which acts on the whole application, and remove it before they end. The last test
 * ties a model to a TaskController and follows a waiting task until it leaves the table.
 */
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QPointer>
#include <QTranslator>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "db/engine.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_model.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "domain/tasks/task_text.hpp"
#include "platform/fs.hpp"
#include "support/profile.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::tasks;
using corvane::task_model::TaskModel;
using corvane::task_text::TaskText;

namespace {

// Microseconds since the Unix epoch, as the clock source and iso_utc take them.
constexpr int64_t T0 = 1'800'000'000'000'000;
constexpr int64_t SECOND = 1'000'000;

// Each call makes a new id, so two tasks with the same scope are still separate rows to the model.
Snapshot task(std::string scope, State state = State::QUEUED) {
  Snapshot s{.id = new_token(), .spec = Spec({.kind = "catalogue.scan", .scope = std::move(scope)})};
  s.state = state;
  return s;
}

// An empty progress stands for a task that has not reported yet.
Snapshot with_progress(State state, std::optional<Progress> progress) {
  Snapshot s = task("/data", state);
  s.progress = std::move(progress);
  return s;
}

}  // namespace

TEST(TaskText, Progress) {
  const TaskText text;
  struct Case {
    const char* name;
    Snapshot snapshot;
    std::string expected;
  };
  // The percentage is cut, not rounded: 2 of 3 is 66.67 and shows as 66%. It also stops at 100, so
  // 5 of 3 does not read 166%. A total of 0 has no percentage and is shown like a missing total.
  // The phase is text from the task, so a "{total}" inside it must not be taken for a placeholder.
  const Case cases[] = {
      {"running without report", with_progress(State::RUNNING, std::nullopt), "Active"},
      {"finishing without report", with_progress(State::FINISHING, std::nullopt), "Active"},
      {"waiting without report", with_progress(State::QUEUED, std::nullopt), ""},
      {"open amount", with_progress(State::RUNNING, Progress("t", 1, "Reading", 5)), "Reading · 5"},
      {"total 0 counts", with_progress(State::RUNNING, Progress("t", 1, "Reading", 5, 0)), "Reading · 5"},
      {"over the total", with_progress(State::RUNNING, Progress("t", 1, "Reading", 5, 3)), "Reading · 5/3 (100%)"},
      {"rounded down", with_progress(State::RUNNING, Progress("t", 1, "Reading", 2, 3)), "Reading · 2/3 (66%)"},
      {"braces in the phase stay", with_progress(State::RUNNING, Progress("t", 1, "{total}", 1, 4)),
       "{total} · 1/4 (25%)"},
  };
  for (const auto& c : cases) EXPECT_EQ(text.progress(c.snapshot), c.expected) << c.name;
}

TEST(TaskText, ElapsedCountsWholeSecondsWithUnboundedHours) {
  const TaskText text;
  // Cases without a finish time count up to now, so now has to stand still.
  clock::set_source([] { return T0; });
  struct Case {
    const char* name;
    std::optional<int64_t> started, finished;
    int64_t created;
    std::string expected;
  };
  // 25 * 3600 + 61 is 90061 seconds, or 25:01:01, as hours do not roll over into days. 19 / 10 of
  // a second is 1.9 and loses its fraction. A finish before the start is held at zero. The last
  // case counts 3601 seconds from the start, not 4000 from the creation.
  const Case cases[] = {
      {"25 hours", T0, T0 + (25 * 3600 + 61) * SECOND, T0, "25:01:01"},
      {"fraction dropped", T0, T0 + SECOND * 19 / 10, T0, "0:00:01"},
      {"finish before start", T0, T0 - 5 * SECOND, T0, "0:00:00"},
      {"waiting since creation, until now", std::nullopt, std::nullopt, T0 - 90 * SECOND, "0:01:30"},
      {"running until now", T0 - 3601 * SECOND, std::nullopt, T0 - 4000 * SECOND, "1:00:01"},
  };
  for (const auto& c : cases) {
    Snapshot s = task("/data");
    s.created_at = iso_utc(c.created);
    // Left unset when the case has no value, because a missing start or finish is what makes
    // elapsed fall back to the creation time or to now.
    if (c.started) s.started_at = iso_utc(*c.started);
    if (c.finished) s.finished_at = iso_utc(*c.finished);
    EXPECT_EQ(text.elapsed(s), c.expected) << c.name;
  }
  // There is no fixture here to do this. The loop uses EXPECT, so a wrong case still reaches this
  // line and later tests get the real clock back.
  clock::reset_source();
}

TEST(TaskText, NamesAndStamps) {
  const TaskText text;
  EXPECT_EQ(text.kind("catalogue.scan"), "Import folder");
  EXPECT_EQ(text.kind("backup.report-export"), "Export session report");
  // A kind without a wording of its own is shown as it is stored.
  EXPECT_EQ(text.kind("catalogue.edit"), "catalogue.edit");
  EXPECT_EQ(text.state(State::QUEUED), "Waiting");
  EXPECT_EQ(text.state(State::INTERRUPTED), "Interrupted");
  EXPECT_EQ(text.origin(Origin::STARTUP), "Application start");
  // Headless runs keep their stored origin; off Windows the system's timer starts them.
  EXPECT_EQ(text.origin(Origin::WINDOWS), "Background schedule");

  const char* zone = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string saved = zone ? zone : "";
  // Stamps are shown in local time, so the zone is fixed to make the expected text the same on
  // each machine; tzset makes the C library read the new value.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(text.stamp("2024-03-01T12:34:56.500000+00:00"), "2024-03-01 12:34:56");
  // 23:30 at two hours ahead of UTC is 21:30 UTC.
  EXPECT_EQ(text.stamp("2024-03-01T23:30:00+02:00"), "2024-03-01 21:30:00");
  EXPECT_EQ(text.stamp(std::nullopt), "");
  EXPECT_EQ(text.stamp(""), "");
  // An unset TZ and an empty one mean different things to the C library, so the variable is
  // removed if it was not there before.
  if (zone) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(TaskText, BlocksAreWordedOnceEach) {
  const TaskText text;
  const Snapshot holder = task("/data/m31", State::RUNNING);
  // This id is not among the snapshots handed to blocks(), so the sentence has to fall back to the
  // id where a known holder is named by its scope.
  const std::string stranger = new_token();
  const std::vector<Block> blocks = {
      {"resource", holder.id, Claim(Resource::CATALOGUE, "profile")},
      {"resource", stranger, Claim(Resource::SOURCE, "/data")},
      {"capacity", std::nullopt, std::nullopt},
      {"capacity", std::nullopt, std::nullopt},
      {"ambiguous_storage", holder.id, Claim(Resource::STORAGE, "*")},
      {"policy_loading", std::nullopt, std::nullopt},
      {"something_new", std::nullopt, std::nullopt},
  };
  // Seven blocks give six sentences in the order of first appearance: the two "capacity" blocks
  // read the same and are merged. A code without a wording gets the general last sentence instead
  // of being dropped.
  EXPECT_EQ(text.blocks(blocks, {holder}), (std::vector<std::string>{
                                               "Catalogue maintenance is in use by /data/m31.",
                                               "Source files is in use by " + stranger + ".",
                                               "All execution slots are in use.",
                                               "Storage identity is uncertain; waiting for other file operations.",
                                               "Loading execution settings…",
                                               "The task is currently unavailable.",
                                           }));
}

TEST(TaskModel, RowsUpdateInPlaceAndMoveBetweenModes) {
  TaskModel active;
  TaskModel history(nullptr, true);
  const Snapshot first = task("/a"), second = task("/b"), third = task("/c");
  for (const auto& s : {first, second, third}) active.update_task(s);
  ASSERT_EQ(active.rowCount(), 3);
  // The selection stands on row 2 and is the probe for how the model reports changes: it survives
  // row signals, while a model reset would clear it.
  QItemSelectionModel selection(&active);
  selection.select(active.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

  std::vector<std::pair<QModelIndex, QModelIndex>> changes;
  int inserted = 0, removed = 0, resets = 0;
  QObject::connect(&active, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& a, const QModelIndex& b) { changes.emplace_back(a, b); });
  QObject::connect(&active, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
  QObject::connect(&active, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(&history, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });

  // Same id as the task in row 1, so the update must land in that row rather than add one.
  Snapshot moving = second;
  moving.state = State::RUNNING;
  moving.progress = Progress(second.id, 1, "Reading", 1, 4);
  active.update_task(moving);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].first, active.index(1, 0));
  // One signal covers the whole row, columns 0 to 6, even though not all the cells changed.
  EXPECT_EQ(changes[0].second, active.index(1, 6));
  EXPECT_EQ(active.data(active.index(1, 4)).toString(), QString::fromUtf8("Reading · 1/4 (25%)"));
  EXPECT_TRUE(selection.isRowSelected(2, {}));

  // A terminal state moves the task: the same snapshot takes the row out of the active model and
  // adds one to the history.
  Snapshot done = moving;
  done.state = State::SUCCEEDED;
  done.started_at = "2024-03-01T10:00:00+00:00";
  done.finished_at = "2024-03-01T10:05:00+00:00";
  active.update_task(done);
  history.update_task(done);
  history.update_task(task("/live"));  // belongs nowhere in history: ignored
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(resets, 0);
  ASSERT_EQ(active.rowCount(), 2);
  // Row 1 was taken out, so "/c" moved up from row 2 to row 1.
  EXPECT_EQ(active.data(active.index(1, 1)).toString(), "/c");
  EXPECT_TRUE(selection.isRowSelected(1, {}));  // the selection followed its row
  EXPECT_EQ(inserted, 1);
  ASSERT_EQ(history.rowCount(), 1);
  // The user role carries the task id, which lets a view get from a row back to its task.
  EXPECT_EQ(history.data(history.index(0, 0), Qt::UserRole).toString(), QString::fromStdString(done.id));
  EXPECT_EQ(history.data(history.index(0, 3)).toString(), "Succeeded");
  EXPECT_EQ(history.data(history.index(0, 3), Qt::ToolTipRole).toString(), "Succeeded");
  EXPECT_FALSE(history.data(history.index(0, 3), Qt::DecorationRole).isValid());
  EXPECT_FALSE(history.data(history.index(5, 0)).isValid());

  changes.clear();
  // A tick reports just the columns that change with time, Elapsed (5) and Waiting reason (6), in
  // one range over both remaining rows.
  active.tick();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].first, active.index(0, 5));
  EXPECT_EQ(changes[0].second, active.index(1, 6));
}

TEST(TaskModel, HeadersFollowTheMode) {
  TaskModel active;
  const TaskModel history(nullptr, true);
  active.update_task(task("/a"));
  QStringList a, h;
  // The two modes differ in the last two columns: active tasks show Elapsed and Waiting reason,
  // finished ones Started and Finished.
  for (int c = 0; c < 7; ++c) {
    a << active.headerData(c, Qt::Horizontal).toString();
    h << history.headerData(c, Qt::Horizontal).toString();
  }
  EXPECT_EQ(a, (QStringList{"Task", "Affected area", "Trigger", "State", "Progress", "Elapsed", "Waiting reason"}));
  EXPECT_EQ(h, (QStringList{"Task", "Affected area", "Trigger", "State", "Progress", "Started", "Finished"}));
  EXPECT_FALSE(active.headerData(0, Qt::Vertical).isValid());
  EXPECT_FALSE(active.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
  // Views ask for the children of a cell as well; a flat table has to answer zero.
  EXPECT_EQ(active.columnCount(active.index(0, 0)), 0);
  EXPECT_EQ(active.rowCount(active.index(0, 0)), 0);
}

TEST(TaskText, GermanCatalogueCoversTheTaskContexts) {
  QTranslator german;
  // Without the catalogue the comparisons below would run against the English texts, so the test
  // stops here if it cannot be loaded.
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  const TaskText text;
  const TaskModel model;
  EXPECT_EQ(text.state(State::QUEUED), "Wartet");
  EXPECT_EQ(text.kind("catalogue.scan"), "Ordner importieren");
  // German sets a space before the percent sign, so the number format is part of the translation.
  // "Lesen" comes from the report itself and is not translated.
  EXPECT_EQ(text.progress(with_progress(State::RUNNING, Progress("t", 1, "Lesen", 1, 2))), "Lesen · 1/2 (50 %)");
  // No snapshots are passed, so the holder appears as its id, x.
  EXPECT_EQ(text.blocks({{"resource", "x", Claim(Resource::SOURCE, "/d")}}),
            std::vector<std::string>{"Quelldateien: belegt durch x."});
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Aufgabe");
  // Other tests in the same process expect English.
  QCoreApplication::removeTranslator(&german);
}

// Errors the engine recorded ("<kind>: <message>") read as a sentence, the recorded text beside it
// unchanged; lines without such an error, and errors without a sentence, stay as stored.
TEST(TaskText, RecordedErrorsAreWordedWithTheRecordedTextBeside) {
  const TaskText text;
  // The path in front stays, the sentence follows, and the recorded error goes into parentheses.
  // OSError alone does not settle the sentence: its message decides between a cut-off file, an
  // offline volume and an empty file, and an unknown message leaves the line as it was.
  const struct {
    std::string stored;
    std::string shown;
  } cases[] = {
      {"/a/cut.fits: OSError: image larger than its file: '/a/cut.fits'",
       "/a/cut.fits: The file is shorter than its header says: it was cut off, for instance by an interrupted copy. "
       "(OSError: image larger than its file: '/a/cut.fits')"},
      {"/a/x.fits: FileNotFoundError: [Errno 2] No such file or directory: '/a/x.fits'",
       "/a/x.fits: The file was not found. (FileNotFoundError: [Errno 2] No such file or directory: '/a/x.fits')"},
      {"/a/y.fits: ValueError: a one-dimensional image cannot be measured",
       "/a/y.fits: The image has a shape that cannot be measured. (ValueError: a one-dimensional image cannot be "
       "measured)"},
      {"OSError: its volume is offline (/media/x is not mounted)",
       "The volume of this file is not connected. (OSError: its volume is offline (/media/x is not mounted))"},
      {"/a/z.fits: OSError: something nobody foresaw", "/a/z.fits: OSError: something nobody foresaw"},
      {"2 frames could not be measured; the run measured every other frame.",
       "2 frames could not be measured; the run measured every other frame."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text.error(c.stored), c.shown) << c.stored;
  // Line by line, each line on its own.
  EXPECT_EQ(text.error("Head\n/b.fits: OSError: empty file: '/b.fits'\nand 3 more"),
            "Head\n/b.fits: The file is empty. (OSError: empty file: '/b.fits')\nand 3 more");

  QTranslator german;
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  // This TaskText was built before the translator was installed and still answers in German, so
  // the wording is looked up when it is asked for.
  EXPECT_EQ(text.error("/a/cut.fits: OSError: image larger than its file: '/a/cut.fits'"),
            "/a/cut.fits: Die Datei ist kürzer, als ihr Header angibt: Sie wurde abgeschnitten, etwa durch einen "
            "unterbrochenen Kopiervorgang. (OSError: image larger than its file: '/a/cut.fits')");
  QCoreApplication::removeTranslator(&german);
}

class TaskModelWithRuntime : public test::ProfileTest {};

TEST_F(TaskModelWithRuntime, ActiveRowsFollowTheRuntimeAndShowWhyTheyWait) {
  auto engine = db::create_db_engine(data_dir() / "corvane.sqlite3");
  {
    task_controller::TaskController rt(engine);
    ASSERT_TRUE(test::wait_until([&] { return rt.is_ready(); }));
    const Claim source(Resource::SOURCE, "/data");
    // Stands for work done by another owner: it is observed as already running and holds the
    // source claim that the submitted task needs.
    Snapshot mirrored{
        .id = new_token(),
        .spec = Spec(
            {.kind = "backup.create", .scope = "Nightly", .owner = new_token(), .claims = {source}, .external = true})};
    mirrored.state = State::RUNNING;
    rt.observe(mirrored);

    // Built after the observation, so the model has to pick up tasks the controller already has,
    // not just later changes.
    TaskModel model(&rt);
    ASSERT_EQ(model.rowCount(), 1);  // the mirrored task
    // The claim on /data is exclusive and already held, so this task waits even though its adapter
    // would finish at once.
    const auto id = rt.submit(Spec({.kind = "catalogue.scan", .scope = "/data", .claims = {source}}),
                              new task_adapters::CallableAdapter([](const task_adapters::Context&) {
                                return task_adapters::Outcome(Result(State::SUCCEEDED));
                              }));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::UserRole).toString(), QString::fromStdString(id));
    // The row is there right after submit, but the reason is awaited, as it may arrive later.
    ASSERT_TRUE(test::wait_until(
        [&] { return model.data(model.index(1, 6)).toString() == "Source files is in use by Nightly."; }));
    EXPECT_EQ(model.data(model.index(0, 6)).toString(), "");  // running: no waiting text
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), "Manual");

    // The mirrored task goes straight from running to succeeded with a higher revision. Its end
    // frees /data, which lets the waiting task run to its own end with no further call.
    Snapshot done = mirrored;
    done.state = State::SUCCEEDED;
    done.revision = 1;
    rt.observe(done);
    ASSERT_TRUE(test::wait_until([&] { return rt.registry().at(id).terminal(); }));
    // Both tasks are terminal, so neither belongs in the active model any more.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(rt.drain(test::WAIT_MS).state, task_controller::DrainState::CLOSED);
  }
  // The block above has ended, so the model and the controller that uses the engine are gone
  // before it is disposed.
  engine->dispose();
}
