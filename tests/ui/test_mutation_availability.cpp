// Catalogue-editing controls follow both the page's own state and the runtime: a task that
// changes the catalogue disables them all, and its end gives each back its own state.

#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>

#include "domain/ingest/catalogue_tasks.hpp"
#include "ui/task_ui_support.hpp"
#include "ui/tasks/mutation_availability.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::tasks::AvailabilityNotice;
using ui::tasks::MutationAvailability;

namespace {

using MutationAvailabilityTest = TaskUiTest;

// The guarded controls of a page and its notice beside them.
struct Page {
  QWidget root;
  QWidget* controls = new QWidget(&root);
  QPushButton* scan = new QPushButton("Scan folder…", controls);
  QPushButton* remove = new QPushButton("Remove", controls);
  QPushButton* relink = new QPushButton("Relink volume…", controls);
  QAction* shortcut = new QAction("Remove", &root);
  AvailabilityNotice* notice = new AvailabilityNotice(&root);
  std::vector<QObject*> targets() { return {scan, remove, relink, shortcut}; }
};

TEST_F(MutationAvailabilityTest, AScanDisablesEveryControlAndItsEndRestoresTheirOwnStates) {
  TaskController& rt = ready_runtime();
  Page page;
  // Nothing selected yet: the page itself keeps removal and relinking off.
  page.remove->setEnabled(false);
  page.relink->setEnabled(false);
  MutationAvailability gate_of_edits(&rt, page.targets(), page.notice);
  EXPECT_TRUE(gate_of_edits.allowed());
  EXPECT_TRUE(page.scan->isEnabled());
  EXPECT_FALSE(page.remove->isEnabled());
  EXPECT_TRUE(page.shortcut->isEnabled());
  EXPECT_TRUE(page.notice->isHidden());

  Gate& work = gate();
  const std::string scan =
      running(rt, catalogue_tasks::specification(catalogue_tasks::Request("scan", "/archive/night 1")), work);
  for (QObject* target : page.targets()) EXPECT_FALSE(target->property("enabled").toBool());
  EXPECT_FALSE(gate_of_edits.allowed());
  EXPECT_EQ(page.notice->reason->text(), QStringLiteral("Catalogue editing is in use by /archive/night 1."));
  EXPECT_FALSE(page.notice->link->isHidden());
  QSignalSpy requested(page.notice, &AvailabilityNotice::task_requested);
  page.notice->link->click();
  ASSERT_EQ(requested.count(), 1);
  EXPECT_EQ(requested.at(0).at(0).toString().toStdString(), scan);

  // A selection during the scan: the page sets every control's own state again, and the new
  // states wait for the scan's end.
  page.scan->setEnabled(true);
  page.remove->setEnabled(false);
  page.relink->setEnabled(true);
  page.shortcut->setEnabled(true);
  gate_of_edits.remember();
  EXPECT_FALSE(page.relink->isEnabled());

  work.open();
  ASSERT_TRUE(wait_until([&] { return page.scan->isEnabled(); }));
  EXPECT_TRUE(page.relink->isEnabled());
  EXPECT_TRUE(page.shortcut->isEnabled());
  EXPECT_FALSE(page.remove->isEnabled());
  EXPECT_TRUE(page.notice->isHidden());
  EXPECT_TRUE(gate_of_edits.allowed());
}

TEST_F(MutationAvailabilityTest, OwnStatesAreTheWidgetsOwnNotTheirParents) {
  TaskController& rt = ready_runtime();
  Page page;
  page.controls->setEnabled(false);  // a whole section off: its buttons keep their own state
  MutationAvailability gate_of_edits(&rt, page.targets(), page.notice);
  page.controls->setEnabled(true);
  EXPECT_TRUE(page.scan->isEnabled());
  EXPECT_TRUE(page.remove->isEnabled());
}

TEST_F(MutationAvailabilityTest, TheNoticeStaysOutsideTheGuardedControls) {
  TaskController& rt = ready_runtime();
  Page page;
  auto* inside = new AvailabilityNotice(page.controls);
  EXPECT_THROW(MutationAvailability(&rt, {page.controls}, inside), ValueError);
  EXPECT_THROW(MutationAvailability(&rt, {page.scan}, nullptr), ValueError);
}

}  // namespace
