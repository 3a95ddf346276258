/*
 * Checks how a TaskAvailability binding turns blocking reasons into disabled targets and a visible
 * notice. A decision gathers conditions from a caller's function, texts stored under keys and,
 * when there is a request, the runtime's answer about it; an empty list enables the targets and
 * hides the notice. The tests bring a decision about through the constructor, set_reason, refresh,
 * invoke, a connected signal or the runtime's signals, then compare reasons(), the targets and the
 * notice. Gates and a held catalogue keep the runtime in the state under test until the test lets
 * it go on.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <map>
#include <memory>

#include "ui/task_ui_support.hpp"
#include "ui/tasks/task_availability.hpp"

using namespace corvane;
using namespace corvane::test;
using corvane::ui::tasks::AvailabilityNotice;
using corvane::ui::tasks::AvailableAction;
using corvane::ui::tasks::TaskAvailability;

namespace {

// A page with a button, a menu action and a notice beside them.
struct Page {
  // Parent of the three pointers below, so it deletes them with itself; none of them may be used
  // once the Page is gone.
  QWidget root;
  QPushButton* button = new QPushButton("Import", &root);
  QAction* action = new QAction("Import", &root);
  AvailabilityNotice* notice = new AvailabilityNotice(&root);
};

const QString LOADING = QString::fromUtf8("Loading execution settings…");

// A catalogue maintenance request that runs on the read lane, so only claims can block it.
Spec maintenance() {
  return Spec(
      {.kind = "catalogue.snapshot", .scope = "catalogue", .claims = {EXCLUSIVE_CATALOGUE}, .lane = tasks::Lane::READ});
}

}  // namespace

using TaskAvailabilityTest = TaskUiTest;

TEST_F(TaskAvailabilityTest, EveryTargetWaitsForTheExecutionSettings) {
  // The gate is installed and the catalogue held before the runtime exists; otherwise start-up
  // could finish before the page is built and the loading state would never be seen.
  Gate retry;
  sleep_gate = &retry;
  auto held = hold_catalogue();
  TaskController& rt = runtime();
  ASSERT_TRUE(retry.arrived(1));  // the start-up bookkeeping met the busy catalogue

  Page page;
  auto* binding = new TaskAvailability(&rt, spec("catalogue.scan", "/data"), {page.button, page.action}, page.notice);
  EXPECT_FALSE(binding->allowed());
  EXPECT_FALSE(page.button->isEnabled());
  EXPECT_FALSE(page.action->isEnabled());
  EXPECT_EQ(binding->reasons(), QStringList{LOADING});
  EXPECT_EQ(page.notice->reason->text(), LOADING);
  EXPECT_FALSE(page.notice->isHidden());
  // No task is to blame while the settings load, so there is nothing to link to.
  EXPECT_TRUE(page.notice->link->isHidden());

  // The catalogue is freed before the gate opens, so the retry finds it available. The global
  // pointer is cleared in between, so that later sleeps do not use this local gate.
  held.release();
  sleep_gate = nullptr;
  retry.open();
  ASSERT_TRUE(wait_until([&] { return rt.is_ready(); }));
  EXPECT_TRUE(binding->allowed());  // the runtime's ready signal decided again
  EXPECT_TRUE(page.button->isEnabled());
  EXPECT_TRUE(page.action->isEnabled());
  EXPECT_TRUE(page.notice->isHidden());
}

// Scopes of two running tasks; the reasons name each distinct scope once, in the order of the
// holders' ids.
using BlockingCase = std::pair<std::string, std::string>;

class ExclusiveCatalogue : public TaskUiTest, public ::testing::WithParamInterface<BlockingCase> {};

TEST_P(ExclusiveCatalogue, NamesEachDistinctHolderOnceAndLinksTheFirst) {
  TaskController& rt = ready_runtime();
  Gate& work = gate();
  // Ids need not sort in the order of submission, so the map supplies the order in which the
  // binding should list the holders.
  std::map<std::string, std::string> holders;  // id → scope, in id order
  for (const std::string& scope : {GetParam().first, GetParam().second}) {
    holders[running(rt, spec("catalogue.scan", scope), work)] = scope;
  }
  QStringList expected;
  // Builds the expectation by the same rule: two holders of "/archive/a" give one line, while
  // "/archive/a" and HOSTILE give two.
  for (const auto& [id, scope] : holders) {
    const QString text = QString::fromStdString("Catalogue maintenance is in use by " + scope + ".");
    if (!expected.contains(text)) expected.append(text);
  }
  ASSERT_EQ(expected.size(), GetParam().first == GetParam().second ? 1 : 2);

  Page page;
  QSignalSpy requested(page.notice, &AvailabilityNotice::task_requested);
  auto* binding = new TaskAvailability(&rt, maintenance(), {page.button}, page.notice);
  EXPECT_FALSE(page.button->isEnabled());
  EXPECT_EQ(binding->reasons(), expected);
  // A scope is arbitrary text, so the label must show any markup in it literally.
  EXPECT_EQ(page.notice->reason->textFormat(), Qt::PlainText);
  EXPECT_EQ(shown_text(*page.notice->reason), expected.join('\n'));
  EXPECT_FALSE(page.notice->link->isHidden());
  EXPECT_EQ(page.notice->link->text(), "Show blocking task");

  page.notice->link->click();
  ASSERT_EQ(requested.count(), 1);
  // The link carries the lowest id, even when two holders share a single line.
  EXPECT_EQ(requested.at(0).at(0).toString().toStdString(), holders.begin()->first);

  // Both tasks wait at this one gate, so opening it once ends them both and frees the claim.
  work.open();
  ASSERT_TRUE(wait_until([&] { return binding->allowed(); }));  // the endings decided again
  EXPECT_TRUE(page.button->isEnabled());
  EXPECT_TRUE(page.notice->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Holders, ExclusiveCatalogue,
                         ::testing::Values(BlockingCase{"/archive/a", HOSTILE.toStdString()},
                                           BlockingCase{"/archive/a", "/archive/a"}));

TEST_F(TaskAvailabilityTest, ReasonsKeepTheirOrderAndShowOnce) {
  Page page;
  // Both variables are captured by reference, so an assignment changes what the next decision
  // reads but does not trigger one.
  QStringList conditions;
  std::optional<Spec> request;
  auto* binding = new TaskAvailability(
      nullptr, [&] { return request; }, {page.button}, page.notice, [&] { return conditions; });
  EXPECT_TRUE(binding->allowed());  // a spec function answering none asks no runtime
  EXPECT_TRUE(page.notice->isHidden());

  struct Step {
    const char* key;
    QString text;
    QStringList conditions;
    QStringList shown;
  };
  // The rows build on each other, because one binding keeps its keyed texts throughout. In the
  // second row the condition repeats the text still stored under "source", so it is shown once.
  // The fourth row's empty text removes "source", which is why the fifth places it behind "drive"
  // instead of back in front.
  const Step steps[] = {
      {"source", "Choose a folder first.", {}, {"Choose a folder first."}},
      {"drive", "Connect the drive.", {"Choose a folder first."}, {"Choose a folder first.", "Connect the drive."}},
      {"source", "Pick another folder.", {}, {"Pick another folder.", "Connect the drive."}},  // keeps its place
      {"source", "", {}, {"Connect the drive."}},
      {"source", "Choose a folder first.", {}, {"Connect the drive.", "Choose a folder first."}},  // goes last
      {"drive", "", {}, {"Choose a folder first."}},
      {"source", "", {}, {}},
  };
  for (const Step& step : steps) {
    // Set before set_reason, whose decision reads the conditions.
    conditions = step.conditions;
    binding->set_reason(step.key, step.text);
    EXPECT_EQ(binding->reasons(), step.shown) << step.key << " " << step.text.toStdString();
    EXPECT_EQ(page.button->isEnabled(), step.shown.isEmpty());
    EXPECT_EQ(page.notice->isHidden(), step.shown.isEmpty());
  }

  // Without a runtime, a spec can no longer be admitted.
  request = spec("catalogue.scan", "/data");
  // Changing the request alone goes unnoticed, hence the explicit refresh. The steps above left no
  // other reason, so the closing text must stand alone.
  EXPECT_FALSE(binding->refresh());
  EXPECT_EQ(binding->reasons(), QStringList{"CORVANE is closing; new work cannot start."});
}

TEST_F(TaskAvailabilityTest, InvokeDecidesAgainAndNeverCallsWhileDisabled) {
  Page page;
  bool blocked = false;
  // Held by a unique_ptr so the test can end the binding early. The second null means that no
  // request is checked, which leaves the conditions as the only source of reasons.
  auto binding = std::make_unique<TaskAvailability>(nullptr, nullptr, std::vector<QObject*>{page.button}, page.notice,
                                                    [&] { return blocked ? QStringList{"Busy."} : QStringList{}; });
  int calls = 0;
  // The callable's result comes back in an optional: 0 + 2 gives 2, whereas a blocked call gives
  // nullopt and a blocked void call gives false.
  EXPECT_EQ(binding->invoke([&](int n) { return calls += n; }, 2), std::optional<int>(2));

  blocked = true;  // nothing has decided yet: the button still looks enabled
  ASSERT_TRUE(page.button->isEnabled());
  EXPECT_EQ(binding->invoke([&](int n) { return calls += n; }, 5), std::nullopt);
  EXPECT_FALSE(binding->invoke([&] { ++calls; }));
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(page.button->isEnabled());

  // A connected signal passes the decision, and ends with the binding.
  QAction trigger;
  // The trigger is not a target and so stays enabled itself; only the decision taken on each
  // signal stops the call. Clearing the flag is therefore enough for the next trigger to count,
  // without a refresh.
  binding->connect(&trigger, &QAction::triggered, [&] { ++calls; });
  trigger.trigger();
  EXPECT_EQ(calls, 2);
  blocked = false;
  trigger.trigger();
  EXPECT_EQ(calls, 3);
  binding.reset();
  trigger.trigger();
  EXPECT_EQ(calls, 3);
}

TEST_F(TaskAvailabilityTest, TheNoticeMustStayOutsideTheDisabledSubtree) {
  QWidget root;
  auto* panel = new QWidget(&root);
  auto* inner = new QWidget(panel);
  auto* notice = new AvailabilityNotice(inner);
  // Qt disables children along with their parent, so a notice inside a target would lose its link
  // just when it is needed. Both an ancestor of the notice and the notice itself must be refused.
  for (QObject* target : std::vector<QObject*>{panel, notice}) {
    try {
      TaskAvailability binding(nullptr, nullptr, {target}, notice);
      ADD_FAILURE() << "a target holding the notice was accepted";
    } catch (const ValueError& e) {
      EXPECT_EQ(e.message(), "Keep the availability notice outside the disabled subtree");
    }
  }
  EXPECT_TRUE(panel->isEnabled());
}

TEST_F(TaskAvailabilityTest, AvailableActionShowsItsNoticeInPlaceOfTheReasonLabel) {
  auto* button = new QPushButton("Start copying");
  AvailableAction action(button, nullptr, nullptr);
  auto* row = static_cast<QHBoxLayout*>(action.layout());
  EXPECT_EQ(row->itemAt(1)->widget(), action.notice);
  EXPECT_EQ(row->indexOf(button), 3);
  // Only direct children are looked at, which leaves out labels nested inside the notice.
  for (QLabel* label : action.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) EXPECT_TRUE(label->isHidden());
  EXPECT_TRUE(button->isEnabled());

  action.set_blocked("Connect the destination drive first.");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(action.notice->reason->text(), "Connect the destination drive first.");
  EXPECT_FALSE(action.notice->isHidden());
  // Without an argument the blocking text is cleared and the button is enabled again.
  action.set_blocked();
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(action.notice->isHidden());
}
