// The versions tab from snapshots: paging and the trash view, the state word and hint of each
// kind of version, the last recovery test, the actions a card offers and their descriptions, the
// "Free up space" menu and the protection question.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/backup/manager_page.hpp"
#include "ui/backup/records/report_dialog.hpp"
#include "ui/backup/repository/versions_tab.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit_support.hpp"

namespace corvane::test {
namespace {

using VersionRun = backup_workspace::Run;
using backup_workspace::Snapshot;
using ui::backup::BackupManagerPage;
using ui::backup::VersionsTab;

// Feeds hand-built snapshots to the versions tab of the Backup manager and reads back the widgets
// it makes. The free functions build runs and collect the label, button and menu texts of a card,
// so that a test can compare plain string lists. The fixture owns one page; a test hands it a
// snapshot through `page.apply` and then works on `page.versions`, whose cards follow the
// snapshot, the page and the view. State, hint and test line come from static functions of the tab
// and are also checked without any card. Dialogs are answered by a callback that the fixture
// clears again.
VersionRun version(int number, const std::string& status = "complete") {
  VersionRun run;
  run.id = "run-" + std::to_string(number);
  run.name = "Version " + std::to_string(number);
  run.root = "/mnt/backup";
  run.inventory = ".corvane-backup/runs/" + run.id + "/inventory.json";
  run.started_at = "2024-05-01T20:00:00+00:00";
  run.status = status;
  run.file_count = 12;
  run.size_bytes = 3 << 20;
  return run;
}

// Numbers run upwards from 1 and the tab keeps the order of the list: with 31 runs, Version 1 is
// the first card and Version 31 stands alone on the second page.
Snapshot versions(int count) {
  Snapshot snapshot;
  for (int i = 1; i <= count; ++i) snapshot.runs.push_back(version(i));
  return snapshot;
}

// Recognises a name by the prefix "Version " with its trailing space. The result follows the order
// of `tab.cards`, so a comparison checks the order as well as the content.
QStringList card_names(const VersionsTab& tab) {
  QStringList names;
  for (ui::kit::Card* card : tab.cards) {
    for (QLabel* label : card->findChildren<QLabel*>()) {
      if (label->text().startsWith(QStringLiteral("Version "))) names << label->text();
    }
  }
  return names;
}

QStringList labels_of(QWidget& card) {
  QStringList texts;
  for (QLabel* label : card.findChildren<QLabel*>()) texts << label->text();
  return texts;
}

// Finds push buttons only. The button that opens the card's menu is not a QPushButton and does not
// appear in this list; `entries` reads its actions.
QStringList buttons_of(QWidget& card) {
  QStringList texts;
  for (QPushButton* button : card.findChildren<QPushButton*>()) texts << button->text();
  return texts;
}

// Gives null if no menu of the card has an action with exactly this text, ellipsis included.
QAction* entry(QWidget& card, const QString& text) {
  for (auto* more : card.findChildren<ui::kit::MoreButton*>()) {
    for (QAction* action : more->actions_menu->actions()) {
      if (action->text() == text) return action;
    }
  }
  return nullptr;
}

// A separator becomes "|", so an expected list also fixes where the menu is divided, for example
// just before "Move to trash…".
QStringList entries(QWidget& card) {
  QStringList texts;
  for (auto* more : card.findChildren<ui::kit::MoreButton*>()) {
    for (QAction* action : more->actions_menu->actions()) texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
  }
  return texts;
}

class VersionsTabTest : public KitTest {
 protected:
  // The order matters. The answerer goes first because a callback may refer to local variables of
  // the test body, which are gone by now. The page is then shut down while the base fixture's
  // setup still stands.
  void TearDown() override {
    ui::kit::set_dialog_answerer({});
    page.shutdown();
    KitTest::TearDown();
  }
  BackupManagerPage page;
};

// 31 kept versions are one more than a page holds, so the second page has a single card. The three
// extra runs separate the views: deleted and purging belong to the trash, purged appears in
// neither view.
TEST_F(VersionsTabTest, PagesThirtyVersionsAtATimeAndStartsEachViewOnItsFirstPage) {
  Snapshot snapshot = versions(31);
  snapshot.runs.push_back(version(40, "deleted"));
  snapshot.runs.push_back(version(41, "purging"));
  snapshot.runs.push_back(version(42, "purged"));
  page.apply(snapshot);
  VersionsTab& tab = *page.versions;

  EXPECT_EQ(tab.view->buttons.at(1)->text(), "Trash (2)");
  // The caption exists only while there is more than one page. The trash and the shortened list
  // below fit on one page and leave this pointer null.
  ASSERT_NE(tab.page_caption, nullptr);
  EXPECT_EQ(tab.page_caption->text(), "Page 1 of 2");
  EXPECT_EQ(tab.cards.size(), 30u);
  EXPECT_FALSE(tab.newer->isEnabled());
  tab.older->click();
  EXPECT_EQ(tab.page_caption->text(), "Page 2 of 2");
  EXPECT_EQ(card_names(tab), QStringList{"Version 31"});
  EXPECT_FALSE(tab.older->isEnabled());
  tab.newer->click();
  EXPECT_EQ(tab.history_offset(), 0);
  EXPECT_EQ(card_names(tab).front(), "Version 1");

  // Each switch of the view starts on the first page; the trash holds neither purged nor kept versions.
  tab.older->click();
  // The history is on its second page at this point, so the offset of 0 comes from the switch
  // itself and not from a page that was never left.
  tab.view->buttons.at(1)->click();
  EXPECT_TRUE(tab.trash_view());
  EXPECT_EQ(tab.history_offset(), 0);
  EXPECT_EQ(tab.page_caption, nullptr);
  EXPECT_EQ(card_names(tab), (QStringList{"Version 40", "Version 41"}));
  EXPECT_EQ(tab.caption->text(), "Versions in the trash still use storage and can be restored. Free up space deletes "
                                 "them permanently, after a review.");
  tab.view->buttons.at(0)->click();
  EXPECT_EQ(tab.history_offset(), 0);
  EXPECT_EQ(tab.page_caption->text(), "Page 1 of 2");

  // On the second page the list shrinks to one page: the index falls back to the first.
  tab.older->click();
  // Five versions fit on one page, so the page being shown no longer exists. The tab has to
  // correct its position while it takes in the snapshot, as nothing is clicked in between.
  page.apply(versions(5));
  EXPECT_EQ(tab.history_offset(), 0);
  EXPECT_EQ(tab.cards.size(), 5u);
  EXPECT_EQ(tab.page_caption, nullptr);
  EXPECT_EQ(tab.view->buttons.at(1)->text(), "Trash (0)");
}

TEST_F(VersionsTabTest, EmptyViewsSayWhatWillAppear) {
  page.apply(Snapshot{});
  auto* empty = page.versions_body->parentWidget()->findChild<ui::kit::EmptyState*>();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->title_label()->text(), "Your backup history will appear here.");
  page.versions->set_trash_view(true);
  // An object passed to deleteLater stays a child of its parent until that event is handled.
  // Running such deletions now keeps findChild from returning a placeholder left over from the
  // previous view.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  empty = page.versions_body->parentWidget()->findChild<ui::kit::EmptyState*>();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->title_label()->text(), "The trash is empty.");
}

TEST_F(VersionsTabTest, StateWordToneAndHintOfEveryKindOfVersion) {
  // The advice for a failed run is taken from the tab and serves as the reference for an
  // interrupted run, which must give the same. Its wording is therefore not checked, only that it
  // exists and is shared.
  const auto failed_hint = VersionsTab::run_hint(version(1, "failed"));
  ASSERT_TRUE(failed_hint.has_value());
  struct Case {
    std::string status;
    bool live;
    bool verified;
    std::optional<std::string> error;
    QString word;
    QString tone;
    std::optional<QString> hint;  // "failed": the advice of a failed run
  };
  const QString failed = QStringLiteral("failed");
  // Rows with the same status differ in one input. "running" reads Running while live and
  // Interrupted otherwise; "imported" reads Verified once it has a verification time; "complete"
  // turns into Needs attention when an error is stored. The error about a full disk brings its own
  // advice, while "something odd" keeps the danger tone but has no hint.
  const std::vector<Case> cases{
      {"purging", false, false, {}, "Cleanup interrupted", "warning",
       "Permanent cleanup was interrupted. Continue it with Free up space → Storage and trash cleanup."},
      {"deleted", false, false, {}, "In trash", "neutral", "Storage is retained. Restore this version to use it again."},
      {"running", true, false, {}, "Running", "accent", std::nullopt},
      {"running", false, false, {}, "Interrupted", "warning", failed},
      {"failed", false, false, {}, "Failed", "danger", failed},
      {"stopped", false, false, {}, "Stopped", "warning", std::nullopt},
      {"incomplete", false, false, {}, "Incomplete", "warning", std::nullopt},
      {"complete", false, false, "[Errno 28] No space left on device", "Needs attention", "danger",
       ui::backup::report_advice("space")},
      {"complete", false, false, "something odd", "Needs attention", "danger", std::nullopt},
      {"imported", false, true, {}, "Verified", "good", std::nullopt},
      {"imported", false, false, {}, "Imported · not checked yet", "accent",
       "Not checked since it was imported. Check integrity once to confirm it is intact."},
      {"complete", false, false, {}, "Complete", "good", std::nullopt},
      {"mystery", false, false, {}, "Unknown", "neutral", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status + (c.live ? " live" : ""));
    VersionRun run = version(1, c.status);
    run.live = c.live;
    run.error = c.error;
    if (c.verified) run.verified_at = "2024-06-01T10:00:00+00:00";
    EXPECT_EQ(VersionsTab::state(run), (VersionsTab::State{c.word, c.tone}));
    const auto hint = VersionsTab::run_hint(run);
    // An empty optional compares unequal to any string, so rows without a hint fall through to the
    // checks below.
    if (c.hint == failed) {
      EXPECT_EQ(hint, failed_hint);
    } else if (c.hint) {
      EXPECT_EQ(hint, c.hint);
    } else if (c.status == "stopped" || c.status == "incomplete") {
      // An advice sentence of its own outcome.
      EXPECT_TRUE(hint.has_value());
    } else {
      EXPECT_FALSE(hint.has_value());
    }
  }
}

TEST_F(VersionsTabTest, CardShowsChecksumsAndLastRecoveryTest) {
  Snapshot snapshot;
  VersionRun verified = version(1);
  verified.verified_at = "2024-06-01T10:00:00+00:00";
  snapshot.runs = {verified};
  // Test results lie beside the runs and are looked up by run id, so the key has to equal the id
  // of the run above.
  snapshot.latest_tests[verified.id] = Json{{"id", "test-1"},          {"started_at", "2024-06-02T10:00:00+00:00"},
                                            {"mode", "sample"},        {"status", "complete"},
                                            {"selected_files", 20},    {"total_files", 1200}};
  page.apply(snapshot);
  ASSERT_EQ(page.versions->cards.size(), 1u);
  const QStringList texts = labels_of(*page.versions->cards.front());
  // The expected times are built with `local_time`, which keeps the test independent of the time
  // zone it runs in.
  const QString checked = ui::backup::local_time(Json("2024-06-01T10:00:00+00:00"));
  const QString tested = ui::backup::local_time(Json("2024-06-02T10:00:00+00:00"));
  EXPECT_TRUE(texts.contains("Checksums last confirmed: " + checked)) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains("Last recovery test: " + tested + " · Sample 20/1200 · Complete"))
      << texts.join(" | ").toStdString();
  // `contains` compares whole labels, so the "Complete" at the end of the recovery test line does
  // not satisfy this check. The state word needs a label of its own.
  EXPECT_TRUE(texts.contains("Complete"));

  // Only mode and status change: "full" turns Sample into Full test with the same 20/1200, and a
  // test still recorded as running is reported as Interrupted.
  Json full = snapshot.latest_tests[verified.id];
  full["mode"] = "full";
  full["status"] = "running";
  EXPECT_EQ(VersionsTab::test_line(full), "Last recovery test: " + tested + " · Full test 20/1200 · Interrupted");
}

TEST_F(VersionsTabTest, CardsOfferTheActionsOfTheirVersion) {
  Snapshot snapshot;
  VersionRun protected_version = version(1);
  protected_version.protected_ = true;
  snapshot.runs = {protected_version, version(2, "stopped"), version(3, "purging"), version(4, "deleted")};
  page.apply(snapshot);
  VersionsTab& tab = *page.versions;
  ASSERT_EQ(tab.cards.size(), 2u);

  QWidget& kept = *tab.cards.at(0);
  EXPECT_TRUE(labels_of(kept).contains("Protected from deletion"));
  EXPECT_EQ(buttons_of(kept), (QStringList{"Recover…", "Check integrity"}));
  EXPECT_EQ(entries(kept), (QStringList{"Report…", "Recovery test…", "Restore catalogue…", "Remove protection…", "|",
                                        "Move to trash…"}));
  QAction* trash = entry(kept, "Move to trash…");
  // Protection disables the entry but leaves it in the menu, and the status tip tells the user
  // which step has to come first.
  EXPECT_FALSE(trash->isEnabled());
  EXPECT_EQ(trash->statusTip(), "This version is protected. Remove its protection first, then move it to the trash.");
  EXPECT_EQ(entry(kept, "Remove protection…")->statusTip(),
            "Allows this version to be deleted again by you or by retention rules. You confirm before anything "
            "changes.");

  QWidget& retry = *tab.cards.at(1);
  // For a stopped run, the retry and the report take the two button places, while Recover and
  // Check integrity move into the menu.
  EXPECT_EQ(buttons_of(retry), (QStringList{"Retry backup…", "Report…"}));
  EXPECT_EQ(entries(retry),
            (QStringList{"Recover…", "Check integrity", "Restore catalogue…", "Protect version…", "|", "Move to trash…"}));
  EXPECT_TRUE(entry(retry, "Move to trash…")->isEnabled());
  auto* retry_button = retry.findChildren<QPushButton*>().front();
  EXPECT_EQ(retry_button->accessibleDescription(),
            "Repeats this failed or stopped run as a new version. Files already copied and verified are reused. You "
            "review the file list first.");
  // A spy records only what is sent after it was made, so it has to exist before the click. The
  // signal carries the run's id, not its name.
  QSignalSpy retried(&tab, &VersionsTab::retry_requested);
  retry_button->click();
  ASSERT_EQ(retried.count(), 1);
  EXPECT_EQ(retried.at(0).at(0).toString(), "run-2");

  // The switch fills `tab.cards` with the cards of the trash, so the references to the history's
  // cards are not used from here on.
  tab.set_trash_view(true);
  ASSERT_EQ(tab.cards.size(), 2u);
  QWidget& purging = *tab.cards.at(0);
  EXPECT_TRUE(labels_of(purging).contains("Cleanup interrupted"));
  EXPECT_EQ(buttons_of(purging), (QStringList{"Restore from trash…", "Report…"}));
  // A version whose permanent cleanup has begun still shows the restore button, but disabled; for
  // the merely deleted version it works.
  EXPECT_FALSE(purging.findChildren<QPushButton*>().front()->isEnabled());
  EXPECT_TRUE(entries(purging).isEmpty());
  EXPECT_TRUE(tab.cards.at(1)->findChildren<QPushButton*>().front()->isEnabled());
}

TEST_F(VersionsTabTest, FreeUpSpaceOffersTheThreeMaintenanceFlows) {
  page.apply(versions(1));
  VersionsTab& tab = *page.versions;
  EXPECT_EQ(tab.free_space->text(), "Free up space");
  EXPECT_EQ(tab.free_space->accessibleName(), "Free up space");
  EXPECT_EQ(tab.free_space->accessibleDescription(), "Removes versions from the trash permanently, or temporary files left by "
                                       "interrupted copies. Each step shows a review first.");
  QSignalSpy storage(&tab, &VersionsTab::storage_cleanup_requested);
  QSignalSpy scratch(&tab, &VersionsTab::scratch_cleanup_requested);
  QSignalSpy settle(&tab, &VersionsTab::settle_requested);
  const QList<QAction*> actions = tab.free_space->actions_menu->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions.at(0)->text(), "Storage and trash cleanup…");
  EXPECT_EQ(actions.at(1)->text(), "Leftover copy fragments…");
  EXPECT_EQ(actions.at(2)->text(), "Finish interrupted versions…");
  for (QAction* action : actions) action->trigger();
  // Three triggers give three signals in total. One is storage and one is settle, which leaves 3 -
  // 1 - 1 = 1 for scratch.
  EXPECT_EQ(storage.count() + scratch.count() + settle.count(), 3);
  EXPECT_EQ(storage.count(), 1);
  EXPECT_EQ(settle.count(), 1);
}

TEST_F(VersionsTabTest, ProtectionAsksFirstWithCancelAsDefault) {
  VersionRun run = version(1);
  run.protected_ = true;
  QString question;
  QString informative;
  QStringList buttons;
  QString default_button;
  // Runs in place of a user while `protect_run` waits for its answer. The texts are copied out so
  // that they can be checked after the call, when the box may be gone.
  ui::kit::set_dialog_answerer([&](QDialog& dialog) {
    auto& box = dynamic_cast<QMessageBox&>(dialog);
    question = box.text();
    informative = box.informativeText();
    for (QAbstractButton* button : box.buttons()) buttons << button->text();
    default_button = box.defaultButton()->text();
    EXPECT_EQ(box.windowTitle(), "Version protection");
    EXPECT_EQ(box.icon(), QMessageBox::Question);
    return ui::kit::press_button(dialog, QStringLiteral("Cancel"));
  });
  page.versions->protect_run(run);
  EXPECT_EQ(question, "Remove deletion protection from this version?");
  EXPECT_EQ(buttons, (QStringList{"Remove protection", "Cancel"}));
  EXPECT_EQ(default_button, "Cancel");
  EXPECT_EQ(informative, ui::backup::local_time(Json(run.started_at)) +
                             "\nVersion 1\n\nProtection is stored in this CORVANE profile. It does not make the storage "
                             "immutable and does not block changes outside CORVANE.");
  EXPECT_FALSE(page.operation_running());

  // The callback appends the button texts, so the list must be emptied before the second question;
  // the other captured texts are simply overwritten.
  run.protected_ = false;
  buttons.clear();
  page.versions->protect_run(run);
  EXPECT_EQ(question, "Protect this version from deletion and retention cleanup?");
  EXPECT_EQ(buttons, (QStringList{"Protect version", "Cancel"}));
}

}  // namespace
}  // namespace corvane::test
