// The File browser's actions offscreen: which controls each place offers, scanner and auxiliary
// rules written through the page, rescans, copying paths, hand-offs (hidden for sections the
// window does not offer), relinking, and the edit gate while a catalogue change runs.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "db/crud.hpp"
#include "domain/volumes/fake_volume_facts.hpp"
#include "ui/file_actions_support.hpp"
#include "ui/files/scan_roots_page.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/tasks/task_availability.hpp"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::files;

namespace {

using Page = ScanRootsPage;
using ui::window::Section;

// Adds ways to read the catalogue back after an action and to pick a table row by name, so tests
// can compare what the page says with what was stored.
class FileActions : public FileBrowserTest {
 protected:
  // A table name cannot be bound as a parameter and is joined into the SQL, so pass only fixed
  // names from the test code.
  int64_t rules_count(const char* table) {
    return write([&](db::Session& s) {
      return static_cast<int64_t>(s.query(std::string("SELECT id FROM ") + table).size());
    });
  }
  std::vector<std::string> ignore_paths() {
    return write([&](db::Session& s) {
      std::vector<std::string> out;
      // Sorted by path, so that a whole list can be compared without depending on insertion order.
      for (const auto& r : db::select<db::IgnoredPath>(s, "ORDER BY relative_path")) out.push_back(r.relative_path);
      return out;
    });
  }
  std::pair<std::optional<std::string>, std::optional<std::string>> purpose(int64_t frame_id) {
    return write([&](db::Session& s) {
      // The frame must exist, as the result is dereferenced unchecked. Both halves are empty for a
      // frame that no rule and no hand has classified.
      const auto f = db::get<db::Frame>(s, frame_id);
      return std::pair(f->capture_purpose, f->capture_purpose_source);
    });
  }
  void select_row(Page& page, const QString& name) {
    for (int row = 0; row < page.model()->rowCount(); ++row) {
      // Records and model rows share one numbering, so the index found here is used directly for
      // the view. The right folder must already be open, because only its rows are searched.
      if (page.model()->records()[static_cast<size_t>(row)].as<BrowserRow>().name == name) {
        page.table()->setCurrentIndex(page.model()->index(row, 0));
        return;
      }
    }
    // Does not stop the test: the row that was current before stays current, and later checks then
    // speak about that one.
    ADD_FAILURE() << "no row " << name.toStdString();
  }
};

TEST_F(FileActions, ControlsFollowThePlaceAndTheRow) {
  const int64_t disk = volume("Disk", data_dir().string());
  const int64_t m31 = project("M 31");
  const int64_t night = session("2024-11-02", m31);
  const int64_t root = source(disk, "Captures");
  // Only the light is tied to a session and a project. The dark has neither, which is what
  // separates the two row cases below.
  frame(disk, "Captures/M31/light.fits", {.session_id = night, .project_id = m31, .scan_root_id = root});
  frame(disk, "Captures/M31/dark.fits", {.type = "dark", .scan_root_id = root});
  Page page;

  // One place with the state its controls should have. The light flag covers both Quarantine and
  // Calibration, and remove_visible also stands for the delete, check and manage controls, which
  // go on and off with it.
  struct Case {
    const char* place;
    std::function<void()> go;
    bool relink_visible, remove_visible;
    QString remove_text;
    bool assistant, project, session, light;
  };
  // The order matters: the dark row is picked in the folder that the light row case opened, and
  // the heading must come last because the copy button is checked for it after the loop.
  const Case cases[] = {
      {"volume", [&] { page.select_storage(disk, ""); }, false, true, "Remove subtree…", true, false, false, false},
      {"light row",
       [&] {
         page.select_storage(disk, "Captures/M31");
         select_row(page, "light.fits");
       },
       false, true, "Remove subtree…", true, true, true, true},
      {"dark row", [&] { select_row(page, "dark.fits"); }, false, true, "Remove subtree…", true, false, false, false},
      {"import", [&] { page.tree()->setCurrentItem(page.source_node(root)); }, true, true, "Remove import…", false,
       false, false, false},
      {"heading", [&] { page.tree()->setCurrentItem(page.tree()->topLevelItem(0)); }, false, false,
       "Remove subtree…", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    c.go();
    EXPECT_EQ(page.relink_action()->isVisible(), c.relink_visible);
    EXPECT_EQ(page.remove_action()->isVisible(), c.remove_visible);
    // The heading offers no removal, so whatever text the hidden action still holds is not
    // checked.
    if (c.remove_visible) {
      EXPECT_EQ(page.remove_action()->text(), c.remove_text);
    }
    EXPECT_EQ(page.delete_action()->isEnabled(), c.remove_visible);
    EXPECT_EQ(page.check_action()->isEnabled(), c.remove_visible);
    EXPECT_EQ(page.handoff_action("Assistant")->isEnabled(), c.assistant);
    EXPECT_EQ(page.handoff_action("Project")->isEnabled(), c.project);
    EXPECT_EQ(page.handoff_action("Session")->isEnabled(), c.session);
    EXPECT_EQ(page.handoff_action("Quarantine")->isEnabled(), c.light);
    EXPECT_EQ(page.handoff_action("Calibration")->isEnabled(), c.light);
    // The menu button is usable as soon as one hand-off is. Session needs no term here, since in
    // each of these cases it goes together with Project.
    EXPECT_EQ(page.continue_button()->isEnabled(), c.assistant || c.project || c.light);
    EXPECT_EQ(page.manage_button()->isEnabled(), c.remove_visible);
  }
  EXPECT_EQ(page.delete_action()->text(), QStringLiteral("Remove selection from catalogue…"));
  // The copy entries follow the row, else the node; a heading has no path.
  EXPECT_FALSE(page.copy_button()->isEnabled());
}

TEST_F(FileActions, HandOffsNameTheRecordAndHideForSectionsNotOffered) {
  const int64_t disk = volume("Disk", "/mnt/disk");
  const int64_t m31 = project("M 31");
  const int64_t night = session("2024-11-02", m31);
  const int64_t light = frame(disk, "M31/light.fits", {.session_id = night, .project_id = m31});
  Page page;
  page.select_storage(disk, "M31");
  select_row(page, "light.fits");
  QSignalSpy records(&page, &Page::open_record);
  QSignalSpy plans(&page, &Page::organise_requested);
  // Triggered in this order because the recorded signals are compared by position further down.
  for (const char* name : {"Project", "Session", "Quarantine", "Calibration"}) page.handoff_action(name)->trigger();
  // With no row current the hand-off falls back to the open folder: the plan gets the ids of the
  // frames in it, here the one light, and the folder's absolute path.
  page.table()->setCurrentIndex({});
  page.handoff_action("Assistant")->trigger();
  ASSERT_EQ(records.count(), 4);
  // Each hand-off names a section and the id of the record to open there. Session goes to the
  // section "nights", and the last two both carry the frame itself.
  const std::pair<QString, qint64> expected[] = {
      {"projects", m31}, {"nights", night}, {"quarantine", light}, {"calibration", light}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(records[i][0].toString(), expected[i].first);
    EXPECT_EQ(records[i][1].toLongLong(), expected[i].second);
  }
  ASSERT_EQ(plans.count(), 1);
  EXPECT_EQ(plans[0][0].value<QList<qint64>>(), QList<qint64>{light});
  EXPECT_EQ(plans[0][1].toString(), QStringLiteral("/mnt/disk/M31"));

  // Only the nights section is offered from here on. The light would support the other hand-offs,
  // so their disappearance is due to the offer alone, and the menu stays usable through Session.
  page.set_offered([](Section s) { return s == Section::NIGHTS; });
  // The row was cleared above for the folder hand-off and has to be picked again.
  select_row(page, "light.fits");
  for (const char* name : {"Project", "Assistant", "Quarantine", "Calibration"})
    EXPECT_FALSE(page.handoff_action(name)->isVisible()) << name;
  EXPECT_TRUE(page.handoff_action("Session")->isVisible());
  EXPECT_TRUE(page.continue_button()->isEnabled());
}

TEST_F(FileActions, AssistantOnAVolumeWithoutMountDoesNothing) {
  // Without a mount there is no absolute path to hand over.
  const int64_t laptop = volume("Laptop", std::nullopt);
  frame(laptop, "a.fits");
  Page page;
  page.select_storage(laptop, "");
  EXPECT_TRUE(page.handoff_action("Assistant")->isEnabled());
  QSignalSpy plans(&page, &Page::organise_requested);
  // Called directly: the action is enabled because the place holds frames, so the method itself
  // has to notice the missing mount and emit nothing.
  page.plan_in_organise();
  EXPECT_EQ(plans.count(), 0);
}

TEST_F(FileActions, IgnoreReplacesRulesBelowAndStopIgnoringRemovesTheAncestor) {
  const int64_t disk = volume("Disk", "/mnt/disk");
  frame(disk, "Captures/M31/Ha/a.fits");
  // Both rules lie below Captures. Ignoring Captures covers them, so they are replaced and a
  // single rule is left.
  ignore(disk, "Captures/M31/Ha");
  ignore(disk, "Captures/Other");
  Page page;
  page.select_storage(disk, "Captures");
  EXPECT_EQ(page.ignore_action()->text(), QStringLiteral("Ignore…"));
  {
    // Answers scripts the dialogs by title and records each one that appears. It is kept in its
    // own block so that the boxes of one step are not counted in the next.
    Answers answers(Presses{{"Ignore this path?", "Yes"}});
    page.ignore_action()->trigger();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text,
              "Future scans will skip Captures and every folder below it. Existing catalogue entries remain visible, "
              "and no file is deleted or moved.");
  }
  EXPECT_EQ(ignore_paths(), std::vector<std::string>{"Captures"});
  EXPECT_EQ(page.result_line()->text(), QStringLiteral("Scanner now ignores Captures and its descendants."));

  // This folder's own rule is gone, but the one on Captures still covers it. The action therefore
  // offers to stop ignoring, and a rescan of a skipped folder is not offered.
  page.select_storage(disk, "Captures/M31/Ha");
  EXPECT_EQ(page.ignore_action()->text(), QStringLiteral("Stop ignoring…"));
  EXPECT_FALSE(page.rescan_action()->isEnabled());
  {
    Answers answers;  // No: nothing changes
    page.ignore_action()->trigger();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Stop ignoring this path?"));
  }
  EXPECT_EQ(ignore_paths(), std::vector<std::string>{"Captures"});
  {
    Answers answers(Presses{{"Stop ignoring this path?", "Yes"}});
    page.ignore_action()->trigger();
    // The question names Captures, not the selected folder, because removing the rule frees
    // everything below that ancestor.
    EXPECT_TRUE(answers.boxes[0].text.startsWith("This removes the rule for Captures."));
  }
  EXPECT_TRUE(ignore_paths().empty());
  EXPECT_EQ(page.result_line()->text(), QStringLiteral("Scanner no longer ignores Captures."));
}

TEST_F(FileActions, AuxiliaryRuleMarksRawLightsButNotHandSetFrames) {
  const int64_t disk = volume("Disk", "/mnt/disk");
  const int64_t light = frame(disk, "Tests/a.fits");
  const int64_t dark = frame(disk, "Tests/dark.fits", {.type = "dark"});
  const int64_t by_hand = frame(disk, "Tests/b.fits");
  const int64_t outside = frame(disk, "Keep/c.fits");
  // Marks the frame as classified by hand. The rule must leave it alone, although it is a light in
  // the same folder.
  write([&](db::Session& s) {
    s.exec("UPDATE frame SET capture_purpose = 'science', capture_purpose_source = 'manual' WHERE id = ?", {by_hand});
  });
  Page page;
  page.select_storage(disk, "Tests");
  {
    Answers answers(Presses{{"Treat this path as auxiliary?", "Yes"}});
    page.auxiliary_action()->trigger();
  }
  EXPECT_EQ(page.result_line()->text(), QStringLiteral("Raw lights below Tests are now auxiliary."));
  using P = std::pair<std::optional<std::string>, std::optional<std::string>>;
  // The source is stored next to the purpose, which is how a frame marked by a rule can be told
  // from one set by hand.
  EXPECT_EQ(purpose(light), P("auxiliary", "path_rule"));
  EXPECT_EQ(purpose(by_hand), P("science", "manual"));
  // Darks are not classified even inside the folder, and lights outside it are untouched.
  EXPECT_EQ(purpose(dark), P());
  EXPECT_EQ(purpose(outside), P());
  EXPECT_EQ(page.auxiliary_action()->text(), QStringLiteral("Stop classifying future scans…"));
  {
    Answers answers(Presses{{"Stop applying this auxiliary rule?", "Yes"}});
    page.auxiliary_action()->trigger();
  }
  EXPECT_EQ(page.result_line()->text(), QStringLiteral("The auxiliary rule for Tests was removed."));
  EXPECT_EQ(rules_count("capture_purpose_rule"), 0);
  // Removing the rule only affects later scans; a light it has already marked keeps its purpose.
  EXPECT_EQ(purpose(light), P("auxiliary", "path_rule"));
}

TEST_F(FileActions, RescanAsksForAFolderButNotForAnImport) {
  const fs::path mount = data_dir() / "disk";
  // Here the folder really exists on disk, unlike the made-up mounts of other tests, since a
  // rescan needs a place it can reach.
  fs::create_directories(mount / "Captures");
  const int64_t disk = volume("Disk", mount.string());
  const int64_t root = source(disk, "Captures");
  frame(disk, "Captures/a.fits", {.scan_root_id = root});
  Page page;
  QSignalSpy scans(&page, &Page::scan_requested);
  page.select_storage(disk, "Captures");
  {
    // Without a scripted press the question counts as declined, so no scan may be requested.
    Answers answers;
    page.rescan_action()->trigger();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Rescan this subtree?"));
  }
  EXPECT_EQ(scans.count(), 0);
  {
    Answers answers(Presses{{"Rescan this subtree?", "Yes"}});
    page.rescan_action()->trigger();
  }
  // The same folder as before, now selected as an import. Its rescan goes ahead without a question
  // but asks for the identical path.
  page.tree()->setCurrentItem(page.source_node(root));
  {
    Answers answers;
    page.rescan_action()->trigger();
    EXPECT_TRUE(answers.boxes.empty());
  }
  // One request from the confirmed folder and one from the import; the declined attempt adds none.
  ASSERT_EQ(scans.count(), 2);
  EXPECT_EQ(scans[0][0].toString(), QString::fromStdString((mount / "Captures").string()));
  EXPECT_EQ(scans[1][0].toString(), QString::fromStdString((mount / "Captures").string()));
}

TEST_F(FileActions, CopyPathPutsTheRowsPathsOnTheClipboard) {
  const int64_t disk = volume("Disk", "/mnt/disk");
  frame(disk, "M31/a.fits");
  Page page;
  page.select_storage(disk, "");
  page.copy_relative_action()->trigger();
  // The root of a volume has an empty relative path, which is copied as "." so that the clipboard
  // is not left blank.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("."));
  EXPECT_EQ(page.result_line()->text(), QStringLiteral("Copied volume-relative path: ."));
  page.select_storage(disk, "M31");
  select_row(page, "a.fits");
  // A selected row takes precedence over the open folder, so the file's path is copied. The
  // absolute form is the volume's mount joined with the relative path.
  page.copy_absolute_action()->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("/mnt/disk/M31/a.fits"));
  EXPECT_EQ(page.result_line()->text(), QStringLiteral("Copied absolute path: /mnt/disk/M31/a.fits"));
}

TEST_F(FileActions, OpeningAPlaceThatIsGoneSaysSo) {
  const int64_t disk = volume("Disk", "/nonexistent/mount");
  frame(disk, "M31/a.fits");
  Page page;
  page.select_storage(disk, "M31");
  // Has to be in place before the click, because the message appears while the click is being
  // handled.
  Answers answers;
  page.explorer_button()->click();
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Path not available"));
}

// Replaces the machine's real volumes with a fake description. The page is given a pointer to it,
// so it lives in the fixture and outlasts the page created in the test.
class Relinking : public FileActions {
 protected:
  FakeVolumeFacts facts{platform::System::Linux};
};

TEST_F(Relinking, OffersOnlyStableIdentitiesAndRefusesOtherStorage) {
  const std::string folder = (data_dir() / "new").string();
  fs::create_directories(folder);
  // The chosen folder is described as an ext4 mount whose filesystem identity is abcd-1234. Of the
  // three volumes below only the last matches it.
  facts.mount(folder, "/dev/sdb1", "ext4");
  facts.uuids["/dev/sdb1"] = "abcd-1234";
  facts.add(folder);
  const int64_t by_mount = volume("Old", std::string("/media/old"));
  // An identity made from a mount path says nothing about which disk is behind it, so this volume
  // must not be offered for relinking.
  write([&](db::Session& s) { s.exec("UPDATE storage_location SET volume_id = 'mount-x' WHERE id = ?", {by_mount}); });
  const int64_t other = volume("3333-4444", std::string("/media/other"));
  const int64_t same = volume("abcd-1234", std::string("/media/gone"));
  const int64_t r1 = source(by_mount, "a");
  const int64_t r2 = source(other, "b");
  const int64_t r3 = source(same, "c");
  Page page;
  page.set_volume_facts(&facts);

  page.tree()->setCurrentItem(page.source_node(r1));
  // The action stays visible but disabled, so that its tooltip can explain why relinking is not
  // possible here.
  EXPECT_TRUE(page.relink_action()->isVisible());
  EXPECT_FALSE(page.relink_action()->isEnabled());
  EXPECT_EQ(page.relink_action()->toolTip(),
            QStringLiteral("Relinking requires a stable filesystem or network-share identity. A mount path alone "
                           "cannot identify disconnected storage."));

  page.tree()->setCurrentItem(page.source_node(r2));
  ASSERT_TRUE(page.relink_action()->isEnabled());
  {
    // No button presses are scripted; the second argument is the folder that the file dialog
    // returns.
    Answers answers({}, QString::fromStdString(folder));
    page.relink_action()->trigger();
    ASSERT_EQ(answers.chosen, std::vector<QString>{"Select the relocated volume"});
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Could not relink the volume"));
    EXPECT_EQ(answers.boxes[0].text, QStringLiteral("The selected folder belongs to a different storage. The existing "
                                                    "catalogue entries have been kept."));
  }

  page.tree()->setCurrentItem(page.source_node(r3));
  // Watched only from here, so the count of one belongs to the successful relink and not to the
  // refused attempt.
  QSignalSpy changed(&page, &Page::changed);
  {
    Answers answers({}, QString::fromStdString(folder));
    page.relink_action()->trigger();
    EXPECT_TRUE(answers.boxes.empty());
  }
  EXPECT_EQ(page.result_line()->text(), QString::fromStdString("Relinked abcd-1234 to " + folder + "."));
  EXPECT_EQ(changed.count(), 1);
  // Read back from the catalogue, because the message on the page alone would not prove that the
  // new mount was stored.
  EXPECT_EQ(write([&](db::Session& s) { return db::get<db::StorageLocation>(s, same)->last_known_mount; }), folder);
}

TEST_F(FileActions, WhileACatalogueChangeRunsTheEditsWait) {
  TaskController& rt = ready_runtime();
  const int64_t disk = volume("Disk", "/mnt/disk");
  const int64_t root = source(disk, "M31");
  frame(disk, "M31/a.fits", {.scan_root_id = root});
  Page page(nullptr, &rt, {});
  // With a runtime the page loads in the background, so its row has to arrive before anything can
  // be selected.
  ASSERT_TRUE(wait_until([&] { return page.count() == 1; }));
  page.tree()->setCurrentItem(page.source_node(root));
  // There is only one volume, so no condition is needed. It gets a stable identity, without which
  // relinking would be disabled for a different reason than the running task. The page has already
  // read the old value and must reload.
  write([&](db::Session& s) { s.exec("UPDATE storage_location SET volume_id = 'fsuuid-abcd-1234'"); });
  page.reload();
  ASSERT_TRUE(wait_until([&] { return page.relink_action()->isEnabled(); }));
  EXPECT_TRUE(page.remove_action()->isEnabled());

  Gate& hold = gate();
  // The task claims the catalogue for changes and stays at the gate until it is opened, so the
  // blocked state lasts as long as the checks need it.
  running(rt, spec("catalogue.scan", "Scan of /data", {Claim(Resource::MUTATION)}), hold);
  ASSERT_TRUE(wait_until([&] { return !page.scan_button()->isEnabled(); }));
  for (QAction* a : {page.rescan_action(), page.ignore_action(), page.auxiliary_action(), page.relink_action(),
                     page.remove_action(), page.delete_action()})
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  // Checking does not edit the catalogue, so it stays available during the change.
  EXPECT_TRUE(page.check_action()->isEnabled());
  // Collects the notice's labels and buttons together, so the checks do not depend on how it is
  // laid out.
  const QStringList texts = [&] {
    QStringList out;
    for (QLabel* l : page.notice()->findChildren<QLabel*>()) out << l->text();
    for (QAbstractButton* b : page.notice()->findChildren<QAbstractButton*>()) out << b->text();
    return out;
  }();
  EXPECT_TRUE(texts.contains(QStringLiteral("Catalogue editing is in use by Scan of /data.")))
      << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("Show blocking task"))) << texts.join(" | ").toStdString();

  Answers answers;
  page.table()->setFocus();
  page.delete_action()->trigger();
  // Calling the handler directly goes around the disabled action. It must hold back by itself,
  // which shows in no question being asked.
  page.on_ignore();
  EXPECT_TRUE(answers.boxes.empty());

  // Lets the task finish and release its claim. The page learns of this later, so the test waits
  // for the actions to come back.
  hold.open();
  ASSERT_TRUE(wait_until([&] { return page.remove_action()->isEnabled(); }));
  EXPECT_TRUE(page.delete_action()->isEnabled());
}

}  // namespace
