// The Backup manager page: its skeleton, the following of backup tasks on a real task runtime
// with scripted task functions, the queue of previews waiting for review, availability bindings,
// and the wording of the engine's refusals.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "app/lifecycle.hpp"
#include "domain/backup/helper/io.hpp"
#include "platform/paths.hpp"
#include "ui/backup/records/activity.hpp"
#include "ui/backup_manager_support.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/startup_support.hpp"
#include "ui/tasks/task_availability.hpp"
#include "ui/window/main_window.hpp"
#include "util/time_text.hpp"

namespace corvane::test {
namespace {

using ui::backup::refusal_text;

// The tests use either bound(), which gives a page on a real runtime with scripted requests, or a
// standalone page of their own. Task functions stop at gates, which lets a test look at the page
// while work is in progress, and the results come back through the event loop, hence the many
// waits.
class BackupManagerPageTest : public TaskUiTest {
 protected:
  // A page bound to a ready runtime, its requests scripted.
  BackupManagerPage& bound() {
    // The scripts are installed before the page is bound, so no request can reach a real task
    // function.
    rt = &ready_runtime();
    page = std::make_unique<BackupManagerPage>();
    backups.install(*page);
    // The callback stands in for the jump to a task; a call without an id is recorded as an empty
    // string.
    page->bind_tasks(rt, [this](const std::optional<QString>& id) { shown_tasks.push_back(id.value_or(QString())); });
    return *page;
  }

  void TearDown() override {
    // Tests with their own page leave this one null. The page is shut down and destroyed before
    // the base class takes down the runtime it is connected to.
    if (page) page->shutdown();
    page.reset();
    TaskUiTest::TearDown();
  }

  // This waits for the runtime's record only. The page hears of the end through the event loop
  // afterwards, so checks on the page need a wait of their own.
  bool ended(const std::string& id) {
    return wait_until([&] { return rt->registry().at(id).terminal(); });
  }

  // Borrowed from the fixture, and null until bound() has been called; ended() depends on it.
  TaskController* rt = nullptr;
  std::unique_ptr<BackupManagerPage> page;
  ScriptedBackups backups;
  std::vector<QString> shown_tasks;
};

TEST_F(BackupManagerPageTest, BuildsHeaderHeroPanelAndTabsInOrder) {
  BackupManagerPage page;
  const auto* header = page.findChild<ui::kit::PageHeader*>();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->title->text(), "Backup manager");
  EXPECT_EQ(header->description->text(), "Know what is protected. Recover what matters.");
  EXPECT_EQ(header->context->text().toLower(), "data management");

  // Hidden actions become null strings and are removed, and separators become a bar, so the list
  // compared is what a user would see in the menu.
  QStringList entries;
  for (QAction* action : page.more->actions_menu->actions())
    entries << (action->isSeparator() ? QStringLiteral("|") : action->isVisible() ? action->text() : QString());
  entries.removeAll(QString());
  EXPECT_EQ(entries, (QStringList{"Open existing backup…", "Database copies…", "|", "Open log folder"}));
  QSignalSpy copies(&page, &BackupManagerPage::database_copies_requested);
  page.database_copies->trigger();
  EXPECT_EQ(copies.count(), 1);

  QStringList titles;
  for (int i = 0; i < page.tabs->count(); ++i) titles << page.tabs->tabBar()->tabText(i);
  EXPECT_EQ(titles, (QStringList{"Backup jobs", "Project coverage", "Backup versions", "Recoveries and tests"}));
  EXPECT_EQ(page.headline->text(), "Start with a second copy");
  // A dash and not a zero: nothing has been read yet, and a zero would look like a result.
  for (QLabel* metric : page.metrics) EXPECT_EQ(metric->text(), "—");
  // isHidden() tells whether a widget was hidden explicitly. isVisible() would be false for every
  // child here, because the page itself is never shown.
  EXPECT_TRUE(page.panel->isHidden());
  EXPECT_TRUE(page.warnings->isHidden());
  EXPECT_TRUE(page.review->isHidden());
  // The timer runs from construction, without the page having been shown or bound, and ticks every
  // five seconds.
  EXPECT_TRUE(page.health_timer->isActive());
  EXPECT_EQ(page.health_timer->interval(), 5000);

  // Every described control says the same as tooltip and accessible description.
  for (QPushButton* button : {page.refresh, page.new_job, page.stop, page.show_jobs}) {
    EXPECT_FALSE(button->accessibleDescription().isEmpty()) << button->text().toStdString();
    EXPECT_EQ(shown_tooltip(button->toolTip()), button->accessibleDescription()) << button->text().toStdString();
  }
  page.show_jobs->click();
  EXPECT_EQ(page.tabs->currentIndex(), 0);
}

// Pages that share a runtime also share its store of values. The page number in each key keeps one
// page from taking a value that another page asked for.
TEST_F(BackupManagerPageTest, PageNumbersMakeDistinctValueKeys) {
  BackupManagerPage first;
  BackupManagerPage second;
  EXPECT_NE(first.page_number(), second.page_number());
  EXPECT_EQ(first.quiet_key(), "backup-page:" + first.page_number().toStdString());
  EXPECT_EQ(first.schedule_key("ab12"), "backup-schedule-open:" + first.page_number().toStdString() + ":ab12");
}

// A second request for the same job while the first is unfinished joins the existing task instead
// of adding another one.
TEST_F(BackupManagerPageTest, PreviewingOneJobTwiceFollowsOneTask) {
  BackupManagerPage& page = bound();
  // The closed gate keeps the first preview from finishing, so the second request is certain to
  // meet a live task.
  Gate& held = gate();
  backups.scripts["a"] = ScriptedBackups::publishing(std::string("plan a"), held);
  const auto first = page.submit_request(preview("a"), [](const std::any&) {});
  const auto second = page.submit_request(preview("a"), [](const std::any&) {});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(page.followed_task(), first);
  int previews = 0;
  // Each comparison adds 0 or 1, so the sum is the number of preview tasks known to the runtime.
  for (const Snapshot& task : rt->snapshots()) previews += task.spec.kind == "backup.preview";
  EXPECT_EQ(previews, 1);
  EXPECT_FALSE(page.panel->isHidden());
  EXPECT_EQ(page.panel_title->text(), "Job a");
  held.open();
  ASSERT_TRUE(ended(*first));
}

// A task that has not started runs no function that would have to notice the stop, so cancelling
// takes effect while the blocker still holds the repository.
TEST_F(BackupManagerPageTest, QueuedTaskShowsItsReasonsAndStopCancelsItAtOnce) {
  BackupManagerPage& page = bound();
  Gate& held = gate();
  // The blocker claims the repository that the preview needs as well, which keeps the preview in
  // the queue for as long as the gate is closed.
  const std::string blocker = running(*rt, spec("backup.check", "Weekly check", {repository("/mnt/backup")}), held);
  const auto id = page.submit_request(preview("a"));
  ASSERT_TRUE(id);
  // The page first shows a bare Waiting and fills in the reasons later, so both the empty text and
  // that word have to pass before the comparison.
  ASSERT_TRUE(wait_until([&] { return !page.status->text().isEmpty() && page.status->text() != "Waiting"; }));
  const task_text::TaskText words;
  QStringList expected;
  // The expected lines come from the same wording helper that describes tasks elsewhere, so a
  // change of phrase does not break this test; the check for Weekly check below ties them to the
  // actual blocker.
  for (const std::string& reason : words.blocks(rt->waiting_reasons(*id), rt->snapshots()))
    expected << QString::fromStdString(reason);
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(page.status->text(), expected.join('\n'));
  EXPECT_TRUE(page.status->text().contains("Weekly check"));
  EXPECT_TRUE(page.stop->isEnabled());

  page.stop->click();
  ASSERT_TRUE(ended(*id));
  EXPECT_EQ(rt->registry().at(*id).state, State::CANCELLED);
  EXPECT_TRUE(wait_until([&] { return page.stop->isHidden(); }));
  EXPECT_FALSE(page.followed_task());
  // Stopping the followed task must leave the one it was waiting for untouched.
  EXPECT_EQ(rt->registry().at(blocker).state, State::RUNNING);
  held.open();
}

// Finished previews are queued while the page is out of sight, and each click takes one from the
// front. The button stays until the queue is empty.
TEST_F(BackupManagerPageTest, PreviewSucceedingWhileHiddenWaitsAndOpensOldestFirstOnePerClick) {
  BackupManagerPage& page = bound();
  std::vector<std::string> opened;
  const auto handler = [&](const std::any& value) { opened.push_back(std::any_cast<std::string>(value)); };
  for (const char* job : {"a", "b"}) {
    Gate& held = gate();
    // With the gate already open the preview ends by itself. Waiting for its end inside the loop
    // makes a finish before b, which fixes the order checked below.
    held.open();
    backups.scripts[job] = ScriptedBackups::publishing(std::string("plan ") + job, held);
    const auto id = page.submit_request(preview(job), handler);
    ASSERT_TRUE(ended(*id));
  }
  // Both tasks have ended on the runtime, but the page may still have their signals to process.
  ASSERT_TRUE(wait_until([&] { return page.waiting_reviews() == 2; }));
  EXPECT_TRUE(opened.empty());  // hidden: nothing opens by itself
  EXPECT_FALSE(page.review->isHidden());
  EXPECT_FALSE(page.panel->isHidden());

  page.review->click();
  EXPECT_EQ(opened, (std::vector<std::string>{"plan a"}));
  // One plan is left, so the button must remain after the first click.
  EXPECT_FALSE(page.review->isHidden());
  page.review->click();
  EXPECT_EQ(opened, (std::vector<std::string>{"plan a", "plan b"}));
  EXPECT_TRUE(page.review->isHidden());
  // With an empty queue the call does nothing: no handler runs a second time.
  page.review_next();
  EXPECT_EQ(opened.size(), 2u);
}

// A visible page opens by itself only when the task it follows ends. Another preview that finishes
// meanwhile is queued, and once opening is allowed the queue is served in order of completion.
TEST_F(BackupManagerPageTest, PreviewEndingBesideTheFollowedTaskWaitsAndOpensBeforeTheFollowedOne) {
  BackupManagerPage& page = bound();
  page.show();
  std::vector<std::string> opened;
  const auto handler = [&](const std::any& value) { opened.push_back(std::any_cast<std::string>(value)); };
  Gate& older = gate();
  Gate& newer = gate();
  backups.scripts["a"] = ScriptedBackups::publishing(std::string("plan a"), older);
  backups.scripts["b"] = ScriptedBackups::publishing(std::string("plan b"), newer);
  // The two destinations differ, so the tasks do not conflict and can run at the same time.
  const auto a = page.submit_request(preview("a", "/mnt/one"), handler);
  const auto b = page.submit_request(preview("b", "/mnt/two"), handler);
  // Both functions have been entered, which shows that neither task is queued behind the other.
  ASSERT_TRUE(wait_until([&] { return older.arrivals() == 1 && newer.arrivals() == 1; }));
  // The page follows the task that was submitted last.
  EXPECT_EQ(page.followed_task(), b);

  older.open();  // not followed: queued and shown by the button, not opened
  ASSERT_TRUE(ended(*a));
  ASSERT_TRUE(wait_until([&] { return page.waiting_reviews() == 1; }));
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(page.review->isHidden());

  newer.open();  // the followed task ends: the older review opens first
  ASSERT_TRUE(ended(*b));
  ASSERT_TRUE(wait_until([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, (std::vector<std::string>{"plan a"}));
  // When b ends the queue holds a and b. One review is opened, the older, and b goes on waiting,
  // so a user never gets two dialogs at once.
  EXPECT_EQ(page.waiting_reviews(), 1u);
  page.review->click();
  EXPECT_EQ(opened, (std::vector<std::string>{"plan a", "plan b"}));
}

// Only success leads to a review. The scripts are given a plan in both cases, so it is the outcome
// that keeps the handler from being called.
TEST_F(BackupManagerPageTest, FailedOrCancelledPreviewLeavesNothingToReviewAndShowsItsError) {
  BackupManagerPage& page = bound();
  page.show();
  struct Case {
    const char* job;
    // How the scripted task ends; the status is the text the page has to show for it. A failure
    // brings its own message, a cancellation gets a fixed word.
    Outcome outcome;
    QString status;
  };
  const std::vector<Case> cases{
      {"failed", Result(State::FAILED, std::nullopt, "Backup is incomplete"), "Backup is incomplete"},
      {"cancelled", Result(State::CANCELLED), "Cancelled"},
  };
  int calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    Gate& held = gate();
    held.open();
    backups.scripts[c.job] = ScriptedBackups::publishing(std::string("plan"), held, c.outcome);
    // A new spy for each case starts at zero, so the count below belongs to this task alone.
    QSignalSpy changed(&page, &BackupManagerPage::changed);
    const auto id = page.submit_request(preview(c.job), [&](const std::any&) { ++calls; });
    ASSERT_TRUE(ended(*id));
    // The page lets go of the task when it has handled the end; only then are its texts and
    // buttons final.
    ASSERT_TRUE(wait_until([&] { return !page.followed_task(); }));
    EXPECT_EQ(page.status->text(), c.status);
    EXPECT_EQ(page.waiting_reviews(), 0u);
    EXPECT_TRUE(page.stop->isHidden());
    // One ended task announces exactly one change, so listeners do not refresh twice.
    EXPECT_EQ(changed.count(), 1);
  }
  EXPECT_EQ(calls, 0);
}

// Counts the page's connections to the runtime's signals.
class CountingRuntime : public TaskController {
 public:
  using TaskController::TaskController;
  // QObject::receivers() is protected, which is why a subclass is needed. The signature is
  // compared as text, so the argument type must be spelled with its full namespace as in the
  // signal's declaration.
  int changed_receivers() const { return receivers(SIGNAL(changed(corvane::tasks::Snapshot))); }
};

// A doubled connection would make the page handle every task change twice.
TEST_F(BackupManagerPageTest, BindingTheSameRuntimeTwiceConnectsNothingTwice) {
  auto* counting = new CountingRuntime(engine);
  runtimes.emplace_back(counting);
  // The count before binding is the baseline, so connections made by others do not matter.
  const int before = counting->changed_receivers();
  BackupManagerPage page;
  page.bind_tasks(counting, {});
  page.bind_tasks(counting, {});
  EXPECT_EQ(counting->changed_receivers(), before + 1);
  EXPECT_EQ(page.runtime(), counting);
  page.shutdown();
}

// The read happens in the background without the user having asked for it at that moment, so a
// failure must not bring up an error box or a half-filled schedule dialog.
TEST_F(BackupManagerPageTest, FailedScheduleReadOpensAndSaysNothing) {
  BackupManagerPage& page = bound();
  page.show();
  // The key is the page's own, so the page does take notice of this value and has to deal with the
  // failure itself.
  rt->read_values(page.schedule_key("ab"), []() -> std::any { throw std::runtime_error("database is locked"); });
  QSignalSpy loaded(rt, &TaskController::values_loaded);
  // The signal is also emitted for a read that threw, which makes it a reliable point after which
  // to look for dialogs.
  ASSERT_TRUE(wait_until([&] { return loaded.count() == 1; }));
  EXPECT_TRUE(error_boxes(page).empty());
  EXPECT_FALSE(page.findChild<QDialog*>());
}

// Three independent reasons can disable the buttons: a conflicting task, a scheduled operation and
// an operation on the page itself. Each one comes and goes without disturbing the others.
TEST_F(BackupManagerPageTest, IoBindingFollowsConflictingTasksThePageAndTheSchedule) {
  BackupManagerPage& page = bound();
  backup_workspace::Snapshot claims;
  // The page learns which resource stands for this storage root before the binding is made, so a
  // task that claims the same repository can be recognised as a conflict.
  claims.resources["/mnt/backup"] = {repository("/mnt/backup")};
  page.apply(claims);
  ui::kit::Card card;
  QPushButton start(QStringLiteral("Start backup…"));
  card.add(&start);
  auto* binding = page.bind_io_actions(&card, {&start}, false, std::string("/mnt/backup"));
  ASSERT_NE(binding, nullptr);
  EXPECT_TRUE(start.isEnabled());

  Gate& held = gate();
  const std::string blocker = running(*rt, spec("backup.create", "Nightly to NAS", {repository("/mnt/backup")}), held);
  ASSERT_TRUE(wait_until([&] { return !start.isEnabled(); }));
  // The notice names the task in the way, not just the fact that something is.
  EXPECT_TRUE(binding->notice()->reason->text().contains("Nightly to NAS"));
  // The link passes the blocker's id to the callback given to bind_tasks(), which is how the user
  // gets from the disabled button to the task.
  binding->notice()->link->click();
  EXPECT_EQ(shown_tasks, (std::vector<QString>{QString::fromStdString(blocker)}));
  held.open();
  ASSERT_TRUE(ended(blocker));
  ASSERT_TRUE(wait_until([&] { return start.isEnabled(); }));

  QPushButton scheduled_start(QStringLiteral("Start backup…"));
  card.add(&scheduled_start);
  // No task uses this other root, so the refusal comes from the scheduled flag alone.
  auto* scheduled = page.bind_io_actions(&card, {&scheduled_start}, true, std::string("/mnt/elsewhere"));
  EXPECT_FALSE(scheduled_start.isEnabled());
  EXPECT_TRUE(scheduled->reasons().contains("A scheduled operation is running."));

  // A page operation adds its own reason while it runs, and takes it back when torn down.
  Gate& operation = gate();
  // The checks below follow without a wait, because start() adds its reason before it returns.
  ASSERT_TRUE(page.start(QStringLiteral("Saving backup schedule…"), [&operation](ui::backup::WorkerProgress&) {
    operation.pass();
    return std::any();
  }, {}));
  EXPECT_TRUE(binding->reasons().contains("The operation on this page is finishing."));
  EXPECT_FALSE(start.isEnabled());
  operation.open();
  // The operation counts as running until it is torn down, and its reason is withdrawn by then, so
  // the binding can be checked right after the wait.
  ASSERT_TRUE(wait_until([&] { return !page.operation_running(); }));
  EXPECT_FALSE(binding->reasons().contains("The operation on this page is finishing."));
  EXPECT_TRUE(start.isEnabled());
}

// Editing the catalogue is stricter than reading or writing a repository: a task on a quite
// different destination is enough to disable the button.
TEST_F(BackupManagerPageTest, CatalogueEditsAreRefusedWhileAnyTaskIsAdmitted) {
  BackupManagerPage& page = bound();
  QWidget parent;
  auto* layout = new QVBoxLayout(&parent);
  QPushButton save(QStringLiteral("Save"));
  layout->addWidget(&save);
  auto* binding = page.bind_catalogue_edits(&parent, {&save}, false);
  ASSERT_NE(binding, nullptr);
  EXPECT_TRUE(save.isEnabled());
  Gate& held = gate();
  // Nothing links this repository to the edit, so a binding that looked only for conflicting
  // resources would leave the button enabled.
  const std::string other = running(*rt, spec("backup.check", "Unrelated check", {repository("/mnt/other")}), held);
  ASSERT_TRUE(wait_until([&] { return !save.isEnabled(); }));
  EXPECT_TRUE(binding->notice()->reason->text().contains("Unrelated check"));
  held.open();
  ASSERT_TRUE(ended(other));
  ASSERT_TRUE(wait_until([&] { return save.isEnabled(); }));
}

// Without a runtime there is nothing to bind to. The methods return null or an empty result, which
// callers have to expect, and they leave the button enabled even though the scheduled flag is set.
TEST_F(BackupManagerPageTest, StandalonePageBindsNothingAndSubmitsNothing) {
  BackupManagerPage page;
  QWidget card;
  QPushButton start;
  EXPECT_EQ(page.bind_io_actions(&card, {&start}, true, std::string("/mnt/backup")), nullptr);
  EXPECT_EQ(page.bind_catalogue_edits(&card, {&start}, true), nullptr);
  EXPECT_FALSE(page.submit_request(preview("a")));
  EXPECT_TRUE(start.isEnabled());
  EXPECT_FALSE(page.running_operation());
}

// The text is what the window asks about before closing, so it must never be empty while a task is
// being followed.
TEST_F(BackupManagerPageTest, RunningOperationIsThePanelTextWhileATaskIsFollowed) {
  BackupManagerPage& page = bound();
  EXPECT_FALSE(page.running_operation());
  Gate& held = gate();
  // This script publishes no value, so its success leaves no review behind and the page simply
  // returns to rest.
  backups.scripts["a"] = [&held](const Context&) -> Outcome {
    held.pass();
    return Result();
  };
  const auto id = page.submit_request(preview("a"));
  ASSERT_TRUE(wait_until([&] { return held.arrivals() == 1; }));
  ASSERT_TRUE(wait_until([&] { return page.status->text() == "Running"; }));
  EXPECT_EQ(page.running_operation(), QStringLiteral("Running"));
  // Emptying the label brings out the fallback: the task is still followed, so a general phrase
  // takes the place of the missing text.
  page.status->clear();
  EXPECT_EQ(page.running_operation(), QStringLiteral("Backup operation"));
  held.open();
  ASSERT_TRUE(ended(*id));
  ASSERT_TRUE(wait_until([&] { return !page.followed_task(); }));
  EXPECT_FALSE(page.running_operation());
}

// Tasks belong to the runtime and can outlast the page. A page that has been shut down must ignore
// what they still deliver and refuse new requests.
TEST_F(BackupManagerPageTest, AfterShutdownNoTaskStateOrValueIsHandled) {
  BackupManagerPage& page = bound();
  Gate& held = gate();
  int calls = 0;
  // The closed gate keeps the task from finishing before the page is shut down.
  backups.scripts["a"] = ScriptedBackups::publishing(std::string("plan"), held);
  const auto id = page.submit_request(preview("a"), [&](const std::any&) { ++calls; });
  page.shutdown();
  EXPECT_FALSE(page.health_timer->isActive());
  EXPECT_FALSE(page.submit_request(preview("b")));
  held.open();
  ASSERT_TRUE(ended(*id));
  // Delivers signals that may still be queued, so a handler that reacted too late would be caught
  // by the checks below.
  QCoreApplication::processEvents();
  EXPECT_EQ(page.waiting_reviews(), 0u);
  EXPECT_EQ(calls, 0);
  // There is no page left to own a dialog, so null is returned and callers must not rely on a box.
  EXPECT_EQ(page.error(QStringLiteral("backup_scratch_nothing")), nullptr);
}

// ---------------------------------------------------------------------------------------------

TEST_F(BackupManagerPageTest, EveryRefusalCodeHasItsSentenceAndOtherTextsStayAsTheyAre) {
  // The codes are the engine's own words, compared in full. Changing a code in the engine without
  // changing it here would let the raw word through to the user.
  const std::vector<std::pair<QString, QString>> table{
      {"the backup job changed since the preview",
       "The backup settings changed after the preview. Review the job and start again."},
      {"backup_cleanup_changed", "The backup repository changed after the preview. Review storage again."},
      {"backup_scratch_changed",
       "The leftover fragments changed after the review. Nothing more was deleted; review them again."},
      {"backup_scratch_unsafe", "A file was refused because it is not a leftover copy fragment."},
      {"backup_scratch_no_repository", "This folder does not contain a CORVANE backup repository."},
      {"backup_scratch_nothing", "There are no leftover fragments to delete."},
      {"backup_cleanup_selection", "Select trash versions before confirming permanent deletion."},
      {"backup_cleanup_running",
       "A stopped or interrupted backup on this destination has not yet recorded its final inventory there, so "
       "cleanup cannot rule out references that were never published. Choose Finish interrupted versions… to record "
       "its outcome, then review storage again."},
      {"backup_settle_changed",
       "The interrupted versions changed after the review. Nothing more was written; review them again."},
      {"backup_settle_unsafe",
       "An inventory or file journal on this destination is not in the form CORVANE writes. Nothing was changed."},
      {"backup_settle_no_repository", "This folder does not contain a CORVANE backup repository."},
      {"backup_settle_nothing", "There are no interrupted versions to finish."},
      {"backup_cleanup_unsafe",
       "Cleanup was blocked because the repository contains unknown, missing or linked files. No unreviewed files "
       "will be deleted."},
      {"backup_version_protected", "This version is protected. Remove its protection explicitly before deleting it."},
      {"backup_retention_changed",
       "The job, retention rules or backup versions changed. Refresh and review cleanup again."},
      {"backup_retention_disabled", "Enable retention rules for an active backup job before reviewing cleanup."},
      {"backup_retention_selection", "Select at least one eligible version in the cleanup preview."},
      {"backup_destination_changed", "The destination identity changed. Review its binding before backing up."},
      {"backup_destination_preview_changed", "The destination changed after the preview. Review it again."},
      {"test_requires_complete_backup", "Recovery tests require a complete backup version."},
  };
  BackupManagerPage page;
  for (const auto& [code, sentence] : table) {
    SCOPED_TRACE(code.toStdString());
    EXPECT_EQ(refusal_text(code), sentence);
    // The table is checked twice, in the lookup and in the dialog, so a box that bypassed the
    // lookup would be noticed.
    QMessageBox* box = page.error(code);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), sentence);
    box->close();
  }
  // Near misses: a code behind a prefix, a code with a trailing space and a text with markup. None
  // is an exact match, so there is no sentence and the text is shown as it came.
  for (const QString& other : {QStringLiteral("FileAccessTimeout: backup_destination_changed"),
                               QStringLiteral("backup_cleanup_changed "), QStringLiteral("<b>disk</b> full")}) {
    EXPECT_FALSE(refusal_text(other));
    QMessageBox* box = page.error(other);
    EXPECT_EQ(box->text(), other);
    // Plain text shows the tags literally; with automatic detection the third text would be
    // rendered as rich text and lose them.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    box->close();
  }
}

// The same refusal gives two different boxes: without a storage root it only informs, with one it
// offers the way out as its default button.
TEST_F(BackupManagerPageTest, ErrorDialogIsWindowModalDeletesItselfAndOffersToFinishInterruptedVersions) {
  QWidget window;
  auto* page = new BackupManagerPage(&window);
  window.show();
  QMessageBox* plain = page->error(QStringLiteral("backup_cleanup_running"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->windowTitle(), "Backup manager");
  EXPECT_EQ(plain->icon(), QMessageBox::Warning);
  EXPECT_EQ(plain->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(plain->isVisible());
  EXPECT_EQ(plain->buttons().size(), 1);
  EXPECT_EQ(plain->standardButton(plain->buttons().front()), QMessageBox::Ok);
  // QPointer becomes null when the object is deleted. The deletion goes through the event loop, so
  // the test waits for it instead of checking straight after the click.
  QPointer<QMessageBox> watched(plain);
  plain->buttons().front()->click();
  ASSERT_TRUE(wait_until([&] { return watched.isNull(); }));

  // From here on the page knows which destination could be finished, so the offer has something to
  // act on.
  page->set_storage_root(std::string("/mnt/backup"));
  QMessageBox* offer = page->error(QStringLiteral("backup_cleanup_running"));
  QStringList buttons;
  for (QAbstractButton* button : offer->buttons()) buttons << button->text();
  // Sorted so that the comparison does not depend on the order in which the box returns its
  // buttons.
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"Close", "Finish interrupted versions…"}));
  EXPECT_EQ(offer->defaultButton()->text(), "Finish interrupted versions…");
  EXPECT_EQ(offer->buttonRole(offer->defaultButton()), QMessageBox::AcceptRole);
  offer->close();
  page->shutdown();
}

TEST_F(BackupManagerPageTest, OpenLogFolderOpensTheLogFolder) {
  BackupManagerPage page;
  std::vector<QString> opened;
  // The opener is replaced, so the test records the folder instead of starting a file manager.
  page.set_folder_opener([&](const QString& folder) { opened.push_back(folder); });
  page.open_logs->trigger();
  EXPECT_EQ(opened, (std::vector<QString>{QString::fromStdString(paths::log_dir().string())}));
}

// ---------------------------------------------------------------------------------------------
// Page operations: scripted task functions on the page's real worker thread.

using ui::backup::WorkerProgress;

// A task function that waits for the test (or the page's stop) and then ends as `end` says.
std::function<std::any(WorkerProgress&)> waiting_for(Gate& gate, std::function<std::any()> end) {
  // The gate is captured by reference and must outlive the operation. Whatever end() throws leaves
  // the task function unchanged, which is how failures and stops are scripted.
  return [&gate, end = std::move(end)](WorkerProgress&) {
    gate.pass();
    return end();
  };
}

// Adds a clock that stands still unless a test moves it, so the throttling of progress depends on
// the numbers in the test and not on the speed of the machine.
class PageOperations : public BackupManagerPageTest {
 protected:
  void SetUp() override {
    BackupManagerPageTest::SetUp();
    // The function reads the member on each call, so assigning to now moves the clock at once.
    clock::set_monotonic_source([this] { return now; });
  }
  void TearDown() override {
    // The source refers to this fixture and has to be removed while the fixture still exists.
    clock::reset_monotonic_source();
    BackupManagerPageTest::TearDown();
  }
  double now = 100.0;
};

// The page has one worker and keeps no queue for it: a start that comes too early is refused and
// forgotten, not run later.
TEST_F(PageOperations, ASecondStartIsDroppedAndReloadDoesNothingWhileOneRuns) {
  BackupManagerPage page;
  page.show();
  QSignalSpy started(page.work(), &ui::kit::WorkReporter::started);
  Gate& held = gate();
  std::vector<std::string> handled;
  ASSERT_TRUE(page.start(QStringLiteral("Reading backup coverage…"),
                         waiting_for(held, [] { return std::any(std::string("coverage")); }),
                         [&](const std::any& result) { handled.push_back(std::any_cast<std::string>(result)); }));
  // From here on the worker is inside the task function, so the state checked below is that of an
  // operation under way.
  ASSERT_TRUE(wait_until([&] { return held.arrivals() == 1; }));
  EXPECT_EQ(page.findChild<QThread*>()->objectName(), "backup-manager");
  EXPECT_EQ(page.status->text(), "Reading backup coverage…");
  EXPECT_EQ(page.progress->maximum(), 0);  // busy
  EXPECT_FALSE(page.refresh->isEnabled());
  EXPECT_FALSE(page.database_copies->isEnabled());
  EXPECT_FALSE(page.tabs->isEnabled());  // standalone
  EXPECT_FALSE(page.running_operation());  // not monitored

  // The return value tells the caller that nothing was begun. Neither the function nor the handler
  // of this call ever runs, as the list of handled results shows at the end.
  EXPECT_FALSE(page.start(QStringLiteral("Opening local session report…"),
                          [](WorkerProgress&) { return std::any(std::string("report")); },
                          [&](const std::any&) { handled.push_back("second"); }));
  page.reload();
  // A click on a disabled button has no effect, while reload() above has to refuse by itself.
  page.refresh->click();
  EXPECT_EQ(page.status->text(), "Reading backup coverage…");
  EXPECT_EQ(started.count(), 1);
  // The epoch still stands at 1, so the refused attempts did not advance it.
  EXPECT_EQ(page.work_epoch(), 1u);

  held.open();
  ASSERT_TRUE(wait_until([&] { return !page.operation_running(); }));
  EXPECT_EQ(handled, (std::vector<std::string>{"coverage"}));
  EXPECT_TRUE(page.refresh->isEnabled());
  EXPECT_TRUE(page.database_copies->isEnabled());
  EXPECT_TRUE(page.tabs->isEnabled());
  EXPECT_TRUE(page.stop->isHidden());
  // An operation without monitoring leaves nothing worth reading, so the panel goes away with it.
  EXPECT_TRUE(page.panel->isHidden());
  page.shutdown();
}

// A helper slow to answer shows its notice while the operation runs; an operation that ends
// with nothing newer to say leaves the status it had before, not the notice.
TEST_F(PageOperations, AWaitingNoticeDoesNotOutliveItsOperation) {
  BackupManagerPage page;
  // The first round ends right after the notice, the second gets a progress report in between.
  // Both use the same page, so nothing from the first may leak into the second.
  for (const bool progress_after : {false, true}) {
    SCOPED_TRACE(progress_after);
    Gate& held = gate();
    ASSERT_TRUE(page.start(QStringLiteral("Reading backup coverage…"), waiting_for(held, [] { return std::any(); }),
                           [](const std::any&) {}));
    ASSERT_TRUE(wait_until([&] { return held.arrivals() == 1; }));
    // Called directly, as though the helper had just reported that it is waiting. An empty path
    // leaves the text after the colon empty.
    page.io_waiting(QStringLiteral("start"), QString(), 5.0);
    EXPECT_EQ(page.status->text(), "Waiting for file access (5s): ");
    if (progress_after) page.on_progress(1, 2, QStringLiteral("M31_0001.fits"));
    held.open();
    ASSERT_TRUE(wait_until([&] { return !page.operation_running(); }));
    // In the first round the text from before the notice returns. In the second the file name is
    // newer than the notice and must not be overwritten by the older text.
    EXPECT_EQ(page.status->text(), progress_after ? "M31_0001.fits" : "Reading backup coverage…");
  }
  page.shutdown();
}

// A stop is a request, and a function that is already returning its result does not notice it. The
// work is done by then, so the result is kept and the end is reported as finished, not as stopped.
TEST_F(PageOperations, AStopWhileTheResultIsReturnedEndsAsFinishedWithTheResultHandled) {
  BackupManagerPage page;
  Gate& held = gate();
  QSignalSpy finished(page.work(), &ui::kit::WorkReporter::finished);
  int handled = 0;
  ASSERT_TRUE(page.start(QStringLiteral("Exporting session report…"),
                         waiting_for(held, [] { return std::any(7); }),
                         [&](const std::any& result) { handled += std::any_cast<int>(result); }, false,
                         QStringLiteral("Report")));
  ASSERT_TRUE(wait_until([&] { return held.arrivals() == 1; }));
  page.stop->click();
  EXPECT_TRUE(page.stop_event()->is_set());
  // The request cannot be made twice; the status shows that it was received while the function is
  // still running.
  EXPECT_FALSE(page.stop->isEnabled());
  EXPECT_EQ(page.status->text(), "Stopping safely…");
  held.open();
  ASSERT_TRUE(wait_until([&] { return !page.operation_running(); }));
  EXPECT_EQ(handled, 7);
  ASSERT_EQ(finished.count(), 1);
  // The name given to start() is used in the report, not the longer status text.
  EXPECT_EQ(finished.at(0).at(0).toString(), "Finished: Report");
  page.shutdown();
}

// Whichever way the function ends after shutdown, by result, failure or stop, it may not call the
// handler, report an end or open a dialog.
TEST_F(PageOperations, AfterShutdownALateResultFailureOrStopReachesNothing) {
  const std::vector<std::pair<const char*, std::function<std::any()>>> ends{
      {"result", [] { return std::any(1); }},
      {"failure", []() -> std::any { throw Error("backup_scratch_nothing"); }},
      {"stop", []() -> std::any { throw backup_io::OperationStopped(); }},
  };
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    QWidget window;
    auto* page = new BackupManagerPage(&window);
    window.show();
    QSignalSpy finished(page->work(), &ui::kit::WorkReporter::finished);
    int handled = 0;
    // Waits for the page's stop, as an engine operation does between units.
    std::shared_ptr<task_adapters::StopEvent> stop;
    ASSERT_TRUE(page->start(QStringLiteral("Checking recovery folder…"),
                            [&stop, end = end](WorkerProgress&) {
                              stop->wait(30);
                              return end();
                            },
                            [&](const std::any&) { ++handled; }, true, QStringLiteral("Recovery")));
    stop = page->stop_event();
    // shutdown() sets the stop and waits for the worker, which is why the next line can check
    // without waiting.
    page->shutdown();
    EXPECT_FALSE(page->operation_running());
    // Several rounds, because handling one queued event may post another.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(error_boxes(*page).empty());
    // The page stays refused for good: a shutdown is not undone by a new start.
    EXPECT_FALSE(page->start(QStringLiteral("Checking recovery folder…"), [](WorkerProgress&) { return std::any(); },
                             {}));
  }
}

// The report is one general line, while the dialog has the sentence that belongs to the code. The
// handler is empty, so the page has to deal with the failure alone.
TEST_F(PageOperations, AFailureIsLoggedReportedAndWordedInTheErrorDialog) {
  QWidget window;
  auto* page = new BackupManagerPage(&window);
  window.show();
  QSignalSpy finished(page->work(), &ui::kit::WorkReporter::finished);
  ASSERT_TRUE(page->start(QStringLiteral("Deleting reviewed copy fragments…"),
                          [](WorkerProgress&) -> std::any { throw Error("backup_scratch_changed"); }, {}, true));
  ASSERT_TRUE(wait_until([&] { return !page->operation_running(); }));
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished.at(0).at(0).toString(), "Backup operation failed.");
  // The assertion on the size guards front() and also shows that one failure opens one box only.
  const auto boxes = error_boxes(*page);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front()->text(),
            "The leftover fragments changed after the review. Nothing more was deleted; review them again.");
  page->shutdown();
}

// What a stop leaves behind depends on the kind of work: copied files can be reused, versions in
// the trash can be restored, and deleted files are gone. The page tells these apart by the task
// keys in the last telemetry it received.
TEST_F(PageOperations, AStoppedOperationSaysWhatRemainsByItsLastTelemetry) {
  // The last case mixes a trash key with a cleanup key and must get the warning about permanent
  // deletion, because the graver consequence takes precedence.
  const std::vector<std::pair<std::vector<std::string>, QString>> cases{
      {{"copy", "verify"}, "Stopped safely. Verified files remain available for the next run."},
      {{"retention_review", "retention_trash"},
       "Cleanup stopped. Versions already moved remain recoverable in the trash."},
      {{"cleanup_review", "cleanup_delete"},
       "Permanent cleanup stopped. Deleted files cannot be restored. Review storage to continue."},
      {{"retention_trash", "cleanup_verify"},
       "Permanent cleanup stopped. Deleted files cannot be restored. Review storage to continue."},
  };
  for (const auto& [keys, message] : cases) {
    SCOPED_TRACE(message.toStdString());
    BackupManagerPage page;
    QSignalSpy finished(page.work(), &ui::kit::WorkReporter::finished);
    backup_activity::Activity telemetry;
    for (const std::string& key : keys) telemetry.tasks.push_back({.key = key, .total = 4, .unit = "files"});
    telemetry.active = keys.front();
    std::shared_ptr<task_adapters::StopEvent> stop;
    // Holds the worker until the stop event has been stored in the local variable below, which the
    // function then uses.
    Gate& published = gate();
    ASSERT_TRUE(page.start(
        QStringLiteral("Working…"),
        [&stop, &published, telemetry](WorkerProgress& progress) -> std::any {
          progress.activity(telemetry);
          published.pass();
          stop->wait(30);
          throw backup_io::OperationStopped();
        },
        {}, true));
    stop = page.stop_event();
    published.open();
    // The final message is chosen from the telemetry, so it has to have reached the page before
    // the stop is clicked.
    ASSERT_TRUE(wait_until([&] { return page.monitor->activity().has_value(); }));
    // A monitored operation counts as running for the window, and the text is the one in the
    // panel.
    EXPECT_EQ(page.running_operation(), page.status->text());
    page.stop->click();
    ASSERT_TRUE(wait_until([&] { return !page.operation_running(); }));
    EXPECT_EQ(page.status->text(), message);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(), message);
    // The monitor keeps the last activity and marks it as stopped, so it no longer looks as though
    // it were in progress.
    EXPECT_EQ(page.monitor->activity()->state, "stopped");
    EXPECT_FALSE(page.panel->isHidden());  // the monitor still shows what ran
    page.shutdown();
  }
}

TEST_F(PageOperations, PlainProgressIsThrottledExceptTheFinalReport) {
  BackupManagerPage page;
  QSignalSpy reported(page.work(), &ui::kit::WorkReporter::progress);
  // A report and the state expected after it. For a dropped report the text and status repeat
  // those of the step before.
  struct Step {
    double at;
    qint64 current;
    qint64 total;
    QString name;
    bool shown;
    QString text;
    QString status;
  };
  const std::vector<Step> steps{
      {100.0, 1, 8, "first.fits", true, "12%", "first.fits"},   // 125 of 1000: 12.5 rounds to even
      {100.05, 3, 8, "second.fits", false, "12%", "first.fits"},
      {100.07, 8, 8, "last.fits", true, "100%", "last.fits"},   // the final report always passes
      {100.15, 3, 8, "", true, "38%", "Finishing…"},            // 375: 37.5 rounds to even
      {100.30, 0, 0, "", true, "", "Finishing…"},
  };
  int shown = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    // The clock is moved before the call, because the throttle reads it while handling the report.
    now = step.at;
    page.on_progress(step.current, step.total, step.name);
    // Adds 1 for each report that has to get through, so the signal count is compared as a running
    // total.
    shown += step.shown;
    EXPECT_EQ(reported.count(), shown);
    EXPECT_EQ(page.status->text(), step.status);
    // Without a total there is no share to show. A maximum of 0 turns the bar into a busy
    // indicator, so its text is not compared.
    if (step.total == 0) {
      EXPECT_EQ(page.progress->maximum(), 0);
    } else {
      EXPECT_EQ(page.progress->text(), step.text);
    }
  }
}

// The bar counts in thousandths. While work is running it stops at 990, so rounding or a last slow
// step cannot make it look finished.
TEST_F(PageOperations, TelemetryShowsAtMost990UntilCompleteAndNamesTheActiveStep) {
  BackupManagerPage page;
  QSignalSpy reported(page.work(), &ui::kit::WorkReporter::progress);
  struct Case {
    int64_t done;
    int64_t total;
    std::string state;
    // The expected position of the bar. 999 of 1000 would be 999 and is held at 990; 3 of 7 gives
    // 428.57 and is cut to 428; 0 of 0 gives 0 and must not divide by zero.
    int value;
  };
  // An operation that ended short of its work ends its bar too, with its word, instead of
  // standing at 99 % as though it still ran.
  const std::vector<Case> cases{{999, 1000, "running", 990}, {500, 1000, "running", 500}, {0, 0, "running", 0},
                                {1000, 1000, "complete", 1000}, {3, 7, "running", 428},
                                {999, 1000, "failed", 1000},   {400, 1000, "stopped", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SCOPED_TRACE(c.state);
    backup_activity::Activity telemetry;
    telemetry.tasks.push_back({.key = "copy", .total = c.total, .unit = "bytes", .done = c.done, .status = "running"});
    // A completed activity has no active step, so the status takes the word Complete where the
    // name of the step would be.
    telemetry.active = c.state == "complete" ? "" : "copy";
    telemetry.name = "M31/light_001.fits";
    telemetry.state = c.state;
    page.on_activity(telemetry);
    EXPECT_EQ(page.progress->maximum(), 1000);
    EXPECT_EQ(page.progress->value(), c.value);
    const QString ended = c.state == "failed" ? QStringLiteral("Failed") : QStringLiteral("Stopped");
    // %p is Qt's placeholder for the percentage. An activity that failed or stopped replaces it
    // with the word, since a full bar with 100% would claim success.
    EXPECT_EQ(page.progress->format(), c.state == "failed" || c.state == "stopped" ? ended : QStringLiteral("%p%"));
    // For these two states only the bar is checked here; the sentence after a stop is tested with
    // a real operation above.
    if (c.state == "failed" || c.state == "stopped") continue;
    const QString step = c.state == "complete" ? QStringLiteral("Complete") : QStringLiteral("Copy new data");
    EXPECT_EQ(page.status->text(), step + " · M31/light_001.fits");
    // The signal carries the same capped value as the bar, so a listener elsewhere cannot run
    // ahead of the page.
    EXPECT_EQ(reported.last().at(0).toInt(), c.value);
  }
}

// The seconds are cut and not rounded, so 7.9 shows as 7 and the page never claims a longer wait
// than there was.
TEST_F(PageOperations, ASilentHelperIsShownWithItsWholeSecondsAndMarksTheMonitor) {
  BackupManagerPage page;
  page.io_waiting(QStringLiteral("read"), QStringLiteral("/mnt/backup/objects/ab"), 7.9);
  EXPECT_EQ(page.status->text(), "Waiting for file access (7s): /mnt/backup/objects/ab");
  EXPECT_TRUE(page.monitor->waiting_for_io());
}

// The window opens the catalogue of the test's profile itself.
class CloseCheck : public KitTest {};

// Goes through the real window, page and close check together. The check allows closing at once
// when nothing runs; otherwise the user's answer decides.
TEST_F(CloseCheck, ClosingTheWindowDuringAMonitoredOperationAsksAndKeepRunningKeepsItOpen) {
  ui::window::Workspaces workspaces;
  // The workspace is registered before the window is built from the list, so the backup section
  // has a page to show.
  ui::backup::add_backup_workspace(workspaces);
  ui::window::MainWindow window(workspaces);
  window.show();
  window.select_section(ui::window::Section::BACKUPS);
  // The page is built when its section is selected. The cast gives null if the section holds
  // something else.
  auto* page = qobject_cast<BackupManagerPage*>(window.built_page(ui::window::Section::BACKUPS));
  ASSERT_NE(page, nullptr);
  // Shown stale, the page reads the workspace of the empty catalogue first.
  ASSERT_TRUE(wait_until([&] { return page->work_epoch() == 1 && !page->operation_running(); }));
  // A return value of true lets the window close. Without an operation the question is skipped,
  // because the first half of the condition is already true.
  window.set_close_check([&window] {
    const auto operation = app::running_backup(window, false);
    return !operation || app::confirm_stop_backup(&window, *operation);
  });
  // The page is idle here, so the flag for a scheduled operation supplies the text.
  EXPECT_EQ(app::running_backup(window, true), QStringLiteral("A scheduled backup operation is running."));
  std::shared_ptr<task_adapters::StopEvent> stop;
  // This start is accepted because the first read of the catalogue has ended; while that was
  // running it would have been refused.
  ASSERT_TRUE(page->start(
      QStringLiteral("Writing a verified backup…"),
      [&stop](WorkerProgress&) -> std::any {
        stop->wait(30);
        throw backup_io::OperationStopped();
      },
      {}, true, QStringLiteral("Backup: Nightly")));
  stop = page->stop_event();
  // With both present, the operation on the page takes precedence over the scheduled one, since
  // its text says more.
  EXPECT_EQ(app::running_backup(window, true), QStringLiteral("Writing a verified backup…"));

  std::string answer = "Keep running";
  // The recorder refers to the answer variable, so changing it later changes the reply without a
  // second recorder.
  DialogRecorder boxes([&](QDialog& d) { ui::kit::press_button(d, QString::fromStdString(answer)); });
  window.close();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Backup running");
  EXPECT_TRUE(boxes.shown[0].text.contains("still running:\nWriting a verified backup…\n"));
  EXPECT_TRUE(window.isVisible());
  // Keep running has to leave both alone: the window stays open and the worker is not asked to
  // stop.
  EXPECT_TRUE(page->operation_running());

  answer = "Stop and close";
  // Closing returns only after the operation has ended, so both checks below can follow without a
  // wait.
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(page->operation_running());
}

}  // namespace
}  // namespace corvane::test
