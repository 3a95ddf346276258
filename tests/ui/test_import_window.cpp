// The import, rescan and checksum flows of the main window, tried as a person would: the menu
// action, the folder chooser, the drive-root question, the scan options, the task with its stop
// button, and the outcome in the status bar. Renders the window during and after an import to
// gallery/import-*.png in both themes.

#include <gtest/gtest.h>

#include <cerrno>

#include <QAction>
#include <QCheckBox>
#include <QProgressBar>
#include <QDir>
#include <QFileDialog>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>

#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "db/records.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "ui/import_support.hpp"
#include "ui/ingest/scan_controllers.hpp"
#include "ui/ingest/scan_options_dialog.hpp"
#include "ui/kit/modal.hpp"
#include "ui/tasks/task_status_button.hpp"
#include "ui/window/import_flows.hpp"
#include "ui/window/status_bar.hpp"
#include "ui/window/task_workspace.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::window::ImportFlows;
using ui::window::MainWindow;

namespace {

const QString GALLERY = QStringLiteral(CORVANE_GALLERY_DIR);

// Laying out one widget can post a layout request for another, so a single round may leave the
// window half arranged. Three rounds let such chains run out, and the fixed count keeps the helper
// from looping forever. The null receiver delivers the waiting requests of every widget.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

// What the person answers, and which dialogs were asked.
struct Person {
  QString folder;                        // chosen in the folder dialog; empty closes it
  bool accept_options = true;
  bool tick_checksums = false;
  // Text of the button to press, here and in the next field. The default declines the drive
  // question, so a test must opt in before a whole drive is scanned.
  QString drive_root = QStringLiteral("No");
  QString checksums = QStringLiteral("Yes");
  // Dialog titles in the order they opened. A folder chooser adds two entries, its title and then
  // its starting directory, so after a chooser the next dialog's title is at index 2.
  QStringList asked;

  // The handler captures this object and reads its fields when a dialog opens, not when it is
  // installed. A test can therefore change an answer between two dialogs without calling this
  // again, but the object has to stay alive as long as the handler can be called.
  void answer_dialogs() {
    ui::kit::set_dialog_answerer([this](QDialog& dialog) {
      asked << dialog.windowTitle();
      if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
        // Recorded before the directory is changed below, so this is the folder the program
        // proposed and not the one the person picks.
        asked << chooser->directory().absolutePath();
        if (folder.isEmpty()) {
          chooser->reject();
        } else {
          chooser->setDirectory(folder);
          chooser->selectFile(folder);
          // QFileDialog declares accept() protected while QDialog has it public, hence the cast.
          // The call is virtual, so the file dialog's own handling still runs.
          static_cast<QDialog*>(chooser)->accept();
        }
      } else if (auto* options = qobject_cast<ui::ingest::ScanOptionsDialog*>(&dialog)) {
        // Ticks only, never unticks: with tick_checksums false the box keeps the state the dialog
        // was opened with.
        if (tick_checksums) options->checksum_box()->setChecked(true);
        accept_options ? options->accept() : options->reject();
      } else if (dialog.windowTitle() == QStringLiteral("Scan the whole drive?")) {
        ui::kit::press_button(dialog, drive_root);
      } else if (dialog.windowTitle() == QStringLiteral("Compute missing checksums?")) {
        ui::kit::press_button(dialog, checksums);
      } else {
        // An unexpected dialog is closed instead of blocking the test, and its title stays in the
        // list where a comparison can reveal it.
        dialog.reject();
      }
      return true;
    });
  }
};

class ImportWindow : public ImportUiTest {
 protected:
  // Passing null leaves the window without a task controller, which is how some tests reach the
  // import path that works without tasks. The window comes back only after its first overview has
  // loaded, so later checks of the archive label do not meet the loading text.
  std::unique_ptr<MainWindow> open_window(task_controller::TaskController* rt) {
    Workspaces workspaces = test_workspaces({Section::OVERVIEW, Section::PROJECTS, Section::NIGHTS, Section::FOLDERS});
    ui::window::add_task_workspace(workspaces);
    auto window = std::make_unique<MainWindow>(workspaces);
    window->resize(1600, 1000);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    if (rt) window->bind_tasks(rt);
    EXPECT_TRUE(wait_until([&] { return window->status()->archive_label()->text() != "Loading archive overview…"; }));
    return window;
  }
  static QString message(MainWindow& window) { return window.status()->currentMessage(); }
  // Recognises the end of a scan by its English text. The note shown while stopping begins with
  // "Stopping the scan" and matches neither pattern, so waiting on this does not end too early.
  // The texts for an unreachable folder do not match either, so a test of those needs another
  // condition.
  static bool outcome_shown(MainWindow& window) {
    const QString text = message(window);
    return text.contains(QStringLiteral(" added, ")) || text.startsWith(QStringLiteral("Scan stopped"));
  }
  // A key that was never written reads as an empty string, while a stored false reads as "false".
  // The tests rely on this to tell "not saved" from "saved as off".
  static QString setting(const char* key) { return platform::settings_store()->value(key).toString(); }
  // The assertions in here leave only this helper when they fail; the calling test is marked as
  // failed but runs on.
  void save(MainWindow& window, const QString& name) {
    settle();
    ASSERT_TRUE(QDir().mkpath(GALLERY));
    ASSERT_TRUE(render(window).save(GALLERY + "/" + name));
  }

  // A window whose import of two captures is held where the scan begins to write.
  std::unique_ptr<MainWindow> window_with_scan_held(Gate& writing) {
    // The caller must have a WritingHold on the same gate before calling this. The function only
    // watches the gate for an arrival; without the hold nothing arrives and the wait below fails.
    // Captures are written before the import is started, so that the scan has something to write.
    write_captures(2);
    auto window = open_window(&runtime());
    person.folder = QString::fromStdString(captures().string());
    person.answer_dialogs();
    window->import_flows()->on_import();
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(wait_until([&] { return writing.arrivals() >= 1; }));
    return window;
  }

  Person person;
};

TEST_F(ImportWindow, TheImportActionSitsInTheFileMenuAndTheToolbar) {
  auto window = open_window(nullptr);
  QAction* action = window->import_flows()->import_action();
  EXPECT_EQ(action->text(), QStringLiteral("&Import folder…"));
  // Compared with the standard key and not with a fixed combination, since the binding of Open
  // depends on the platform.
  EXPECT_EQ(action->shortcut(), QKeySequence(QKeySequence::Open));
  EXPECT_EQ(action->statusTip(), QStringLiteral("Scan a capture folder and read its FITS headers"));
  QMenu* file = window->menuBar()->actions().first()->menu();
  EXPECT_EQ(file->actions().first(), action);
  EXPECT_TRUE(file->actions().at(1)->isSeparator());
  auto* toolbar = window->findChild<QToolBar*>(QStringLiteral("mainToolbar"));
  // The toolbar makes its own button for the action. The anchor and focus policy below belong to
  // that widget, not to the action, so it has to be looked up.
  QWidget* button = toolbar->widgetForAction(action);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->property("guideAnchor").toString(), QStringLiteral("toolbar.import"));
  EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
  EXPECT_FALSE(action->icon().isNull());
  window->shutdown();
}

// A new user imports a folder: chooser, options, the task with its progress, the outcome.
TEST_F(ImportWindow, ANewUserImportsAFolderAndSeesTheTotalsChange) {
  // Written once, before the loop, because both themes scan the same files into the same
  // catalogue. The dark pass adds all 3, and the light pass then finds 3 unchanged.
  write_captures(3);
  for (const char* mode : {"dark", "light"}) {
    SCOPED_TRACE(mode);
    apply(mode);
    task_controller::TaskController& rt = runtime();
    auto window = open_window(&rt);
    const bool first = std::string(mode) == "dark";
    if (first) {
      EXPECT_EQ(window->status()->archive_label()->text(), QStringLiteral("No archive scanned"));
    }
    Gate& during = gate();
    // Counting the findings is made to wait at the gate, which keeps the task running while the
    // test looks at the window. The returned zero keeps a findings clause out of the outcome text.
    catalogue_tasks::set_findings_counter([&during](db::Session&) {
      during.pass();
      return int64_t{0};
    });
    person.folder = QString::fromStdString(captures().string());
    person.asked.clear();
    person.answer_dialogs();

    window->import_flows()->import_action()->trigger();
    // The dialogs are answered within trigger(), so the list can be read straight after it without
    // waiting. Index 1, skipped here, is the chooser's starting directory.
    EXPECT_EQ(person.asked.value(0), QStringLiteral("Select capture folder"));
    EXPECT_EQ(person.asked.value(2), QStringLiteral("Scan options"));
    QPushButton* stop = window->status()->scan_stop_button();
    EXPECT_TRUE(stop->isVisible());
    EXPECT_EQ(stop->text(), QStringLiteral("Stop scan"));
    EXPECT_FALSE(window->import_flows()->import_action()->isEnabled());

    // The scan runs as a task: the window shows no progress bar of its own, the task button
    // names the running task.
    ASSERT_TRUE(wait_until([&] { return during.arrivals() >= 1; }));
    settle();
    EXPECT_FALSE(window->status()->progress_bar()->isVisible());
    // The state is read from the registry through the task id of the controller's service, so it
    // shows that a real task runs and not merely that the window looks busy.
    EXPECT_EQ(rt.registry().at(*window->import_flows()->scan_controller()->service()->task_id()).state,
              tasks::State::RUNNING);
    auto* toolbar = window->findChild<QToolBar*>(QStringLiteral("mainToolbar"));
    EXPECT_FALSE(toolbar->widgetForAction(window->import_flows()->import_action())->isEnabled());
    save(*window, QStringLiteral("import-during-%1.png").arg(mode));
    // The task page follows the scan file by file.
    window->task_button()->click();
    save(*window, QStringLiteral("import-during-tasks-%1.png").arg(mode));
    // Leaves the task page again, so that the picture taken after the import shows the overview
    // with its new totals.
    window->select_section(Section::OVERVIEW);

    // Everything above needs the scan to be held; everything below needs it to end. Waiting for
    // the outcome before opening the gate would only time out.
    during.open();
    ASSERT_TRUE(wait_until([&] { return outcome_shown(*window); }));
    EXPECT_EQ(message(*window), first ? QStringLiteral("3 added, 0 updated, 0 unchanged")
                                      : QStringLiteral("0 added, 0 updated, 3 unchanged"));
    EXPECT_FALSE(stop->isVisible());
    // The totals are refreshed separately from the status message, so they get a wait of their
    // own. Both passes end at 3 frames, because the second adds none.
    ASSERT_TRUE(wait_until([&] { return window->status()->archive_label()->text().startsWith("3 frames"); }));
    EXPECT_TRUE(wait_until([&] { return window->import_flows()->import_action()->isEnabled(); }));
    EXPECT_EQ(setting(ImportFlows::LAST_FOLDER_SETTING), person.folder);
    // Accepting the options with the box unticked still writes an answer: "false", not the empty
    // string of a missing key.
    EXPECT_EQ(setting(ui::ingest::ScanOptionsDialog::SETTING), QStringLiteral("false"));
    save(*window, QStringLiteral("import-after-%1.png").arg(mode));

    // The next import starts where the last one was chosen.
    person.folder.clear();
    person.asked.clear();
    window->import_flows()->on_import();
    // With no folder set the chooser is cancelled, so the list ends after its two entries. The
    // second one is the remembered folder, and no scan options follow.
    EXPECT_EQ(person.asked, (QStringList{QStringLiteral("Select capture folder"),
                                         QString::fromStdString(captures().string())}));
    window->shutdown();
  }
}

TEST_F(ImportWindow, StoppingARunningScanKeepsWhatItWrote) {
  write_captures(2);
  task_controller::TaskController& rt = runtime();
  auto window = open_window(&rt);
  Gate& during = gate();
  // The hold sits at the counting of findings, when both captures are already written. A stop at
  // this point can therefore not reduce the number added.
  catalogue_tasks::set_findings_counter([&during](db::Session&) {
    during.pass();
    return int64_t{0};
  });
  person.folder = QString::fromStdString(captures().string());
  person.answer_dialogs();
  window->import_flows()->on_import();
  ASSERT_TRUE(wait_until([&] { return during.arrivals() >= 1; }));

  QPushButton* stop = window->status()->scan_stop_button();
  stop->click();
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_EQ(stop->text(), QStringLiteral("Stopping…"));
  stop->click();  // disabled: asks nothing more
  // The held task cannot react yet, so the request shows up as STOPPING. It ends only after the
  // gate opens.
  EXPECT_EQ(rt.registry().at(*window->import_flows()->scan_controller()->service()->task_id()).state,
            tasks::State::STOPPING);

  during.open();
  ASSERT_TRUE(wait_until([&] { return outcome_shown(*window); }));
  // The counts are reported in full and the stop is added behind them, so the person learns both
  // what was kept and that more may be left to read.
  EXPECT_EQ(message(*window), QStringLiteral("2 added, 0 updated, 0 unchanged — stopped; the next scan reads the rest"));
  EXPECT_FALSE(stop->isVisible());
  window->shutdown();
}

// Holds a scan where it has begun to write, until the test opens the gate.
class WritingHold {
 public:
  explicit WritingHold(Gate& gate) {
    // The handler is called for each fault point by name and lets every name but this one pass
    // without waiting. It keeps a reference to the gate, so the gate has to outlive this object.
    db::fault_points::install([&gate](std::string_view point) {
      if (point == "scan-writing") gate.pass();
    });
  }
  // The handler is installed globally; left in place, it would hold scans of later tests on a gate
  // that may be gone.
  ~WritingHold() { db::fault_points::clear(); }
};

// Reads the database in a session of its own, which checks what was really stored instead of
// trusting the count in the window's message. COUNT yields a row even for an empty table, so the
// result can be dereferenced.
int64_t frames_catalogued() {
  return db::session_scope(db::init(), [](db::Session& s) { return std::get<int64_t>(*s.scalar("SELECT COUNT(*) FROM frame")); });
}

const QString STOPPING_NOTE = QStringLiteral("Stopping the scan: it finishes the batch it is writing first…");

TEST_F(ImportWindow, StopWhileTheScanWritesIsAnsweredAtOnce) {
  Gate& writing = gate();
  // Installed before the window starts the scan, so the writing point cannot be missed. As it is
  // declared before the window it is also destroyed after it.
  const WritingHold hold(writing);
  auto window = window_with_scan_held(writing);

  QPushButton* stop = window->status()->scan_stop_button();
  EXPECT_EQ(stop->text(), QStringLiteral("Stop scan"));
  stop->click();
  // The gate is still closed here, so the button and the note must change from the click alone,
  // without any progress of the scan.
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_EQ(stop->text(), QStringLiteral("Stopping…"));
  EXPECT_EQ(message(*window), STOPPING_NOTE);

  writing.open();
  ASSERT_TRUE(wait_until([&] { return outcome_shown(*window); }));
  EXPECT_EQ(message(*window), QStringLiteral("2 added, 0 updated, 0 unchanged — stopped; the next scan reads the rest"));
  EXPECT_FALSE(stop->isVisible());
  // The batch in hand is finished despite the stop: both captures are in the catalogue, matching
  // the "2 added" of the message.
  EXPECT_EQ(frames_catalogued(), 2);
  window->shutdown();
}

TEST_F(ImportWindow, QuittingWhileTheScanWritesSaysSoAndClosesWhenItEnds) {
  Gate& writing = gate();
  const WritingHold hold(writing);
  auto window = window_with_scan_held(writing);
  // Fetched before the window is closed, so that the controller can be asked afterwards whether it
  // was closed as well.
  const task_controller::TaskController& rt = *window->tasks();

  // What the window shows while it waits for the scan, seen from inside that wait.
  QPushButton* stop = window->status()->scan_stop_button();
  // The defaults of the two flags are the opposite of what is expected below. If the timer never
  // fired, the checks would fail instead of passing on untouched values.
  struct {
    QString button;
    bool enabled = true;
    QString message;
    bool open = false;
  } seen;
  // close() does not return while the scan is held, so the test cannot open the gate after calling
  // it. The zero timer fires once the event loop runs inside that wait, records what the window
  // shows and only then lets the scan go on. With the window as context, the timer is dropped if
  // the window goes first.
  QTimer::singleShot(0, window.get(), [&] {
    seen = {stop->text(), stop->isEnabled(), message(*window), window->isVisible()};
    writing.open();
  });
  EXPECT_TRUE(window->close());
  EXPECT_EQ(seen.button, QStringLiteral("Stopping…"));
  EXPECT_FALSE(seen.enabled);
  EXPECT_EQ(seen.message, STOPPING_NOTE);
  EXPECT_TRUE(seen.open);
  // Closed only once the scan ended, with what it wrote kept.
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(rt.closed());
  EXPECT_EQ(frames_catalogued(), 2);
}

TEST_F(ImportWindow, AScanStoppedBeforeItStartedAddsNothing) {
  write_captures(1);
  Gate& preparing = gate();
  // Replaces the step that works out which storage the task claims, and holds it there. The stop
  // below thus arrives before the scan has read or written anything.
  catalogue_tasks::set_file_access({.storage_claims = [&preparing](const std::string&, const task_adapters::StopEvent&) {
    preparing.pass();
    return std::vector<tasks::Claim>{tasks::storage_claim(std::nullopt)};
  }});
  task_controller::TaskController& rt = runtime();
  auto window = open_window(&rt);
  person.folder = QString::fromStdString(captures().string());
  person.answer_dialogs();
  window->import_flows()->on_import();
  ASSERT_TRUE(wait_until([&] { return preparing.arrivals() >= 1; }));
  window->status()->scan_stop_button()->click();
  // The gate is still closed, so the outcome has to appear without waiting for the held
  // preparation to return.
  ASSERT_TRUE(wait_until([&] { return outcome_shown(*window); }));
  EXPECT_EQ(message(*window), QStringLiteral("Scan stopped; nothing was added"));
  // Releases the blocked call before shutdown(), which could otherwise be left waiting for it.
  preparing.open();
  window->shutdown();
}

TEST_F(ImportWindow, ADriveRootIsScannedOnlyAfterAYes) {
  auto window = open_window(nullptr);
  person.folder = QDir::rootPath();
  person.answer_dialogs();
  window->import_flows()->on_import();
  // Index 2 follows the chooser's two entries, so the question comes directly after the choice of
  // folder and before the scan options.
  EXPECT_EQ(person.asked.value(2), QStringLiteral("Scan the whole drive?"));
  EXPECT_FALSE(person.asked.contains(QStringLiteral("Scan options")));  // declined: never asked
  // A declined drive is not remembered either, so the next chooser does not start there, and no
  // controller has been created.
  EXPECT_EQ(setting(ImportFlows::LAST_FOLDER_SETTING), QString());
  EXPECT_EQ(window->import_flows()->scan_controller(), nullptr);

  // A rescan of the same drive root from the File browser asks only the scan options.
  person.asked.clear();
  // Declining the options is essential here: accepting them would start a scan of the real drive
  // of the machine running the test.
  person.accept_options = false;
  emit window->scan_requested(QDir::rootPath());
  // The whole list is compared, which rules out both the folder chooser and the drive question for
  // this path.
  EXPECT_EQ(person.asked, QStringList{QStringLiteral("Scan options")});
  window->shutdown();
}

TEST_F(ImportWindow, CancelledOptionsStoreNothingAcceptedOnesAreKept) {
  write_captures(1);
  auto window = open_window(nullptr);
  person.folder = QString::fromStdString(captures().string());
  person.accept_options = false;
  person.answer_dialogs();
  window->import_flows()->on_import();
  // The folder is stored only once the options are accepted, not when it is chosen. The earlier
  // dialog alone leaves no trace.
  EXPECT_EQ(setting(ImportFlows::LAST_FOLDER_SETTING), QString());
  EXPECT_EQ(window->import_flows()->scan_controller(), nullptr);

  // Without a runtime the scan runs on the window's own scan thread and reports through the
  // status bar's work reporting.
  person.accept_options = true;
  person.tick_checksums = true;
  window->import_flows()->on_import();
  EXPECT_EQ(setting(ui::ingest::ScanOptionsDialog::SETTING), QStringLiteral("true"));
  ASSERT_TRUE(wait_until([&] { return outcome_shown(*window); }));
  EXPECT_EQ(message(*window), QStringLiteral("1 added, 0 updated, 0 unchanged"));
  EXPECT_FALSE(window->status()->progress_bar()->isVisible());
  EXPECT_TRUE(window->import_flows()->import_action()->isEnabled());
  // Counting only frames that have a hash shows that the tick reached the scan itself, and was not
  // merely saved as a setting.
  EXPECT_EQ(db::session_scope(db::init(), [](db::Session& s) {
              return std::get<int64_t>(*s.scalar("SELECT COUNT(*) FROM frame WHERE file_hash IS NOT NULL"));
            }),
            1);
  window->shutdown();
}

TEST_F(ImportWindow, TheImportActionWaitsForOtherCatalogueChanges) {
  task_controller::TaskController& rt = runtime();
  auto window = open_window(&rt);
  QAction* action = window->import_flows()->import_action();
  EXPECT_TRUE(action->isEnabled());
  Gate& held = gate();
  // Occupies the task controller with another catalogue change until the gate opens. The action
  // must already be disabled when this returns, so there is no wait before the check.
  hold_mutation(rt, held);
  EXPECT_FALSE(action->isEnabled());
  person.answer_dialogs();
  // Calls the flow directly, past the disabled action. The flow has to refuse by itself, because a
  // shortcut, a signal or other code might reach it too.
  window->import_flows()->on_import();  // not allowed: nothing is asked
  EXPECT_TRUE(person.asked.isEmpty());
  held.open();
  EXPECT_TRUE(wait_until([&] { return action->isEnabled(); }));
  window->shutdown();
}

TEST_F(ImportWindow, MissingChecksumsAreComputedAfterTheQuestion) {
  write_captures(1);
  // Seeds a frame without a checksum that points at the capture written above. Mount and relative
  // path must join to that file, or it would count as not reachable. The volume is inserted first
  // because the frame needs the id that the insert fills in.
  write([&](db::Session& s) {
    db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-a", .last_known_mount = root().string()};
    db::insert(s, volume);
    db::Frame frame{.storage_location_id = volume.id, .relative_path = "Captures/M31 night/light_0.fits"};
    db::insert(s, frame);
  });
  task_controller::TaskController& rt = runtime();
  auto window = open_window(&rt);
  person.checksums = QStringLiteral("No");
  person.answer_dialogs();
  emit window->hash_backfill_requested();
  EXPECT_EQ(person.asked, QStringList{QStringLiteral("Compute missing checksums?")});
  // Answering No must leave no controller behind, so the second request below starts from the same
  // state as the first.
  EXPECT_EQ(window->import_flows()->hash_controller(), nullptr);

  person.checksums = QStringLiteral("Yes");
  emit window->hash_backfill_requested();
  EXPECT_TRUE(window->status()->hash_stop_button()->isVisible());
  ASSERT_TRUE(wait_until([&] { return message(*window).contains(QStringLiteral(" computed")); }));
  // One file gives the singular "checksum"; the plural form is covered by the outcome text tests.
  EXPECT_EQ(message(*window), QStringLiteral("1 of 1 checksum computed"));
  EXPECT_FALSE(window->status()->hash_stop_button()->isVisible());
  window->shutdown();
}

TEST(ImportOutcome, ScanTextsNameWhatHappened) {
  // Each result below is a copy of an earlier one with a few fields changed, so a difference
  // between two texts can be traced to those fields. Changing an early result therefore changes
  // the later ones too.
  scanner::ScanResult nothing;
  nothing.coverage = "complete";
  scanner::ScanResult everything = nothing;
  everything.frames_added = 5;
  everything.frames_updated = 1;
  everything.frames_unchanged = 7;
  everything.unreadable = {{"a.fits", "bad"}, {"b.fits", "bad"}};
  everything.missing = 3;
  everything.coverage = "incomplete";
  // One tree error selects the singular "1 folder"; the two unreadable entries and the 3 missing
  // files give their own clauses in the same text.
  everything.tree_errors = 1;
  everything.stopped = true;
  scanner::ScanResult unreachable = everything;
  // The counts and the stop flag copied from above are still set, yet the expected text shows none
  // of them: an unreachable folder outranks everything else. No errno is set, so no reason is
  // given.
  unreachable.coverage = "unreachable";
  unreachable.scan_root_id = 1;
  scanner::ScanResult refused = unreachable;
  refused.unreachable_errno = EACCES;
  scanner::ScanResult never_imported = refused;
  // The scan root id decides between the two wordings. With an id the folder was known and the
  // catalogue "was left unchanged"; without one it "could not be opened" and nothing was added.
  never_imported.scan_root_id.reset();
  scanner::ScanResult not_there = never_imported;
  not_there.unreachable_errno = ENOENT;
  scanner::ScanResult before_writing;
  // With stopped alone the text would list counts and end in "stopped". The second flag replaces
  // all of that by saying that nothing was added.
  before_writing.stopped = before_writing.stopped_before_writing = true;

  struct Case {
    scanner::ScanResult result;
    int64_t findings;
    QString text;
  };
  for (const Case& c : std::vector<Case>{
           {nothing, 0, "0 added, 0 updated, 0 unchanged"},
           {everything, 4,
            "5 added, 1 updated, 7 unchanged, 2 unreadable, 3 no longer found — 1 folder could not be read; the "
            "files below it were not checked — 4 findings under Data hygiene — stopped; the next scan reads the "
            "rest"},
           {unreachable, 4, "The scan folder could not be reached — the catalogue was left unchanged; see Data hygiene"},
           {refused, 4,
            "The scan folder could not be reached: permission denied — the catalogue was left unchanged; see Data "
            "hygiene"},
           {never_imported, 0, "The scan folder could not be opened: permission denied — nothing was added to the catalogue"},
           {not_there, 0, "The scan folder could not be opened: the folder does not exist — nothing was added to the catalogue"},
           {before_writing, 0, "Scan stopped; nothing was added"}}) {
    EXPECT_EQ(ui::window::scan_outcome_text(c.result, c.findings), c.text);
  }
}

TEST(ImportOutcome, ChecksumTextsNameWhatHappened) {
  checksum_backfill::HashBackfillResult all{.total = 4, .hashed = 4};
  // The parts sum to 4 + 2 + 1 = 7 of 9. The other 2 were not handled before the stop, which is
  // what the closing words about the rest refer to. In the first result the zero counts produce no
  // clause at all.
  checksum_backfill::HashBackfillResult some{.total = 9, .hashed = 4, .unreachable = 2, .changed = 1, .stopped = true};
  EXPECT_EQ(ui::window::checksum_outcome_text(all), QStringLiteral("4 of 4 checksums computed"));
  EXPECT_EQ(ui::window::checksum_outcome_text(some),
            QStringLiteral("4 of 9 checksums computed, 2 not reachable, 1 changed since it was scanned — stopped; "
                           "the rest can be computed later"));
}

TEST(ImportOutcome, TheFlowsSpeakGerman) {
  QTranslator german;
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  // The texts are translated when they are built, so the translator has to be in place before any
  // of the calls below.
  QCoreApplication::installTranslator(&german);
  scanner::ScanResult found;
  found.frames_added = 2;
  found.stopped = true;
  EXPECT_EQ(ui::window::scan_outcome_text(found, 0),
            QStringLiteral("2 hinzugefügt, 0 aktualisiert, 0 unverändert – angehalten; der nächste Scan liest den Rest"));
  EXPECT_EQ(ui::ingest::ScanOptionsDialog(false).windowTitle(), QStringLiteral("Scan-Optionen"));
  // The task description is made outside the window code, so this shows that the translation
  // reaches it as well.
  EXPECT_EQ(catalogue_tasks::specification(catalogue_tasks::Request("hash")).scope, "Rohdateien");
  // The application object is shared with the other tests in this program, which compare English
  // texts, so German must not stay installed.
  QCoreApplication::removeTranslator(&german);
}

}  // namespace
