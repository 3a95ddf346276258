/*
 * Drives the shared task window and the task chooser with scripted answers instead of real file
 * work. ScriptedTask overrides the step hooks and returns fields that the tests set; restart,
 * go_to and refresh make the window ask those hooks again, so a changed field shows only after
 * such a call. The tests then read the step, rail, buttons and status line. The chooser is checked
 * by clicking a card and reading the key it emits. The last test saves pictures of both widgets in
 * dark and light mode and fails on unexpected warnings.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

#include "domain/tasks/task_runtime_support.hpp"
#include "platform/fs.hpp"
#include "ui/assistant/assistant_task.hpp"
#include "ui/assistant/task_chooser.hpp"
#include "ui/kit_support.hpp"

using namespace corvane;
using namespace corvane::test;
using corvane::ui::assistant::AssistantTask;
using corvane::ui::assistant::TaskCard;
using corvane::ui::assistant::TaskChooser;
using corvane::ui::assistant::TaskInfo;

namespace {

const QString GALLERY = QStringLiteral(CORVANE_GALLERY_DIR);

const AssistantTask::Steps STEPS = {
    {"Choose", "Pick the project and the destination"},
    {"Review", "See every file that would be copied, before anything happens"},
    {"Copy", "Copy and verify"},
};

// A task whose hooks answer what the test sets, and that records what it was asked.
class ScriptedTask : public AssistantTask {
 public:
  // Adds one page for each of the three STEPS, so that page index and step index agree; the
  // clamping test compares the two.
  ScriptedTask() : AssistantTask("Copy project data", "Copies a project's frames to another drive.", STEPS) {
    for (int i = 0; i < 3; ++i) add_page(new QLabel(QString("Page %1").arg(i)));
  }
  ForwardState forward_state(int) override { return answer; }
  QString forward_blocked(int) override { return blocked; }
  bool back_allowed(int) override { return may_go_back; }
  void enter_step(int index) override { entered.push_back(index); }

  // Button text, then whether it can be pressed, then whether it is marked as the primary action.
  ForwardState answer{"Next", true, true};
  QString blocked = "Choose a destination first.";
  bool may_go_back = true;
  std::vector<int> entered;
};

}  // namespace

using Assistant = KitTest;

TEST_F(Assistant, GoToClampsIntoTheStepsAndRedrawsTheRail) {
  ScriptedTask task;
  // The highest index is 2, so 7 ends at 2 and -3 at 0. The cases share one task, so each starts
  // from the step the previous one left.
  const struct {
    int asked;
    int shown;
  } cases[] = {{1, 1}, {7, 2}, {-3, 0}, {2, 2}, {0, 0}};
  for (const auto& c : cases) {
    // A QPointer turns null once its widget is destroyed, which the wait below relies on. A raw
    // pointer could not show that the old rail is gone.
    QPointer<QWidget> old_rail = task.rail();
    task.go_to(c.asked);
    EXPECT_EQ(task.step(), c.shown) << c.asked;
    EXPECT_EQ(task.pages->currentIndex(), c.shown) << c.asked;
    EXPECT_EQ(task.entered.back(), c.shown);
    EXPECT_NE(task.rail(), old_rail.data());
    ASSERT_TRUE(wait_until([&] { return old_rail.isNull(); }));  // deleted through the event loop
    // Steps before the current one are done, the current one active.
    const auto steps = task.rail()->findChildren<QWidget*>("workflowStep");
    ASSERT_EQ(steps.size(), 3);
    for (int i = 0; i < 3; ++i) {
      const char* state = i < c.shown ? "done" : (i == c.shown ? "active" : "next");
      EXPECT_EQ(steps[i]->property("state").toString(), state);
    }
  }

  // Without steps there is no last index to clamp to; the step has to stay 0 and not become -1 or
  // 4.
  AssistantTask empty("Nothing", "", {});
  empty.go_to(4);
  EXPECT_EQ(empty.step(), 0);
}

TEST_F(Assistant, BackNeedsAnEarlierStepAndPermission) {
  ScriptedTask task;
  task.restart();
  EXPECT_FALSE(task.back->isEnabled());  // first step, whatever back_allowed says
  task.forward->click();                 // default advance
  EXPECT_EQ(task.step(), 1);
  EXPECT_TRUE(task.back->isEnabled());
  task.may_go_back = false;
  task.refresh();
  EXPECT_FALSE(task.back->isEnabled());
  task.may_go_back = true;
  task.refresh();
  task.back->click();  // default retreat
  EXPECT_EQ(task.step(), 0);

  QSignalSpy closed(&task, &AssistantTask::closed);
  task.all_tasks->click();
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(Assistant, ForwardButtonFollowsTheHooks) {
  ScriptedTask task;
  task.restart();
  EXPECT_EQ(task.forward->text(), "Next");
  EXPECT_TRUE(task.blocked_reason->isHidden());  // enabled: no reason, even though one exists
  EXPECT_TRUE(task.forward->toolTip().isEmpty());
  EXPECT_EQ(task.forward->property("component").toString(), "primary-action");

  // The same literal text has to reach three places: the label, the tool tip and the accessible
  // description.
  task.blocked = HOSTILE;
  task.answer = {"Moving…", false, false};
  task.refresh();
  EXPECT_EQ(task.forward->text(), "Moving…");
  EXPECT_FALSE(task.forward->isEnabled());
  EXPECT_FALSE(task.blocked_reason->isHidden());
  EXPECT_EQ(shown_text(*task.blocked_reason), HOSTILE);
  EXPECT_EQ(shown_tooltip(task.forward->toolTip()), HOSTILE);
  EXPECT_EQ(task.forward->accessibleDescription(), HOSTILE);
  // An invalid variant means that the property is unset, which is stricter than an empty string.
  EXPECT_FALSE(task.forward->property("component").isValid());

  task.answer = {"Copy 12 files", true, true};
  task.refresh();
  EXPECT_TRUE(task.blocked_reason->isHidden());
  EXPECT_TRUE(task.forward->toolTip().isEmpty());
  EXPECT_EQ(task.forward->property("component").toString(), "primary-action");
}

TEST_F(Assistant, AnEmptyStatusHidesTheStatusLine) {
  ScriptedTask task;
  // isHidden() reports an explicit hide, so it works although this task is never shown;
  // isVisible() would be false here either way.
  EXPECT_TRUE(task.status->isHidden());
  task.status->setText("Copied 12 of 40 files.");
  EXPECT_FALSE(task.status->isHidden());
  EXPECT_EQ(task.status->objectName(), "commandStatus");
  task.status->setText(HOSTILE);
  EXPECT_EQ(shown_text(*task.status), HOSTILE);
  task.status->setText({});
  EXPECT_TRUE(task.status->isHidden());
}

TEST_F(Assistant, ChooserPassesOnTheChosenKey) {
  auto* footer = new QLabel("Run history");
  TaskChooser chooser({{"copy", "Copy project data", "Copies frames.", QString::fromUtf8("⇄"), "Nothing is deleted."},
                       {"tidy", "Tidy the archive", "Moves frames.", QString::fromUtf8("✦"), "Files are moved."}},
                      footer);
  QSignalSpy chosen(&chooser, &TaskChooser::chosen);
  ASSERT_EQ(chooser.cards().size(), 2u);
  EXPECT_EQ(chooser.cards()[1]->title->text(), "Tidy the archive");
  EXPECT_EQ(chooser.cards()[0]->property("component").toString(), "task-card");
  EXPECT_EQ(chooser.cards()[0]->glyph->objectName(), "taskGlyph");
  chooser.cards()[1]->start->click();
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toString(), "tidy");
  // Cards first, then the footer.
  auto* column = static_cast<QVBoxLayout*>(chooser.widget()->layout());
  EXPECT_EQ(column->indexOf(footer), 2);
}

TEST_F(Assistant, ChromeTextsShareOneContext) {
  QTranslator german;
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  // Built after the translator is installed, and its texts are copied out before the translator is
  // removed, so the comparisons below do not depend on the language then in force.
  ScriptedTask task;
  const QString back = task.back->text();
  const QString all = task.all_tasks->text();
  const QString start = TaskCard({"copy", "Copy", "", "", ""}).start->text();
  QCoreApplication::removeTranslator(&german);
  EXPECT_EQ(back, QString::fromUtf8("Zurück"));
  EXPECT_EQ(all, "Alle Aufgaben");
  EXPECT_EQ(start, "Starten");
}

TEST_F(Assistant, GalleryOfATaskWithThreeSteps) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  for (const char* mode : {"dark", "light"}) {
    apply(mode);
    // Created before the widgets, so that warnings from building them are caught too.
    WarningCollector warnings;
    ScriptedTask task;
    // The label given to add_page sits inside a scroll area, so reaching it takes two unchecked
    // casts. A page of another type would make them invalid.
    auto* page = static_cast<QLabel*>(static_cast<QScrollArea*>(task.pages->widget(1))->widget());
    page->setText("1,204 frames of “M 31 Andromeda” would be copied to /media/offsite/projects.");
    page->setWordWrap(true);
    page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    task.answer = {"Copy 1,204 files", false, true};
    task.blocked = "Connect the destination drive first.";
    task.go_to(1);
    task.status->setText("Plan ready: 1,204 files, 84.2 GB.");
    task.resize(1100, 520);
    task.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&task));
    // go_to leaves the old rail to the event loop. Waiting until one rail remains keeps the stale
    // one out of the picture.
    ASSERT_TRUE(wait_until([&] { return task.findChildren<ui::kit::WorkflowRail*>().size() == 1; }));
    ASSERT_TRUE(render(task).save(GALLERY + "/assistant-task-" + QString(mode) + ".png"));

    QWidget host;  // the Assistant page the chooser stands on
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(16, 16, 16, 16);
    auto* chooser = new TaskChooser(
        {{"copy", "Copy project data",
          "Copies every frame of a project to another drive and checks each copy, so the project can be "
          "processed elsewhere.",
          QString::fromUtf8("⇄"), "Nothing on the source is changed."},
         {"tidy", "Tidy the archive", "Moves frames into the folder layout of nights, targets and filters.",
          QString::fromUtf8("✦"), "Files are moved; every move can be undone."}},
        new QLabel("Recent runs: none yet."));
    column->addWidget(chooser);
    host.resize(760, 420);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_TRUE(render(host).save(GALLERY + "/assistant-chooser-" + QString(mode) + ".png"));
    QStringList complaints;
    // The propagateSizeHints message comes from Qt platform plugins without that feature, such as
    // offscreen, and says nothing about these widgets.
    for (const QString& m : warnings.messages())
      if (!m.contains("propagateSizeHints")) complaints.append(m);
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join("\n").toStdString();
  }
}
