// The words, tones, cells and sort facts the Storage and copies page shows for safety records,
// in English and German.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include "platform/fs.hpp"
#include "ui/safety/safety_presenter.hpp"

namespace corvane::ui::safety {
namespace {

// Checks how SafetyPresenter turns VolumeSafety and ProjectSafety records into the texts, tones,
// cells and sort values of a SafetyItem. disk() and partial() each build a healthy or
// half-evidenced record, and the tests copy one, change a few fields and look at what the
// presenter makes of it. Displayed text and sort values are checked apart, because the first
// follows locale and language and the second must not. The default locale is shared by the whole
// process, so it is set before each test and put back afterwards.
class Presenter : public ::testing::Test {
 protected:
  // Digit grouping follows the default locale, so it is pinned here: 12345 is expected as
  // "12,345", whatever the machine is set to.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  // Also undoes the German locale, which the last test sets and does not reset itself.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // connected and identity_matches are both true, the one combination that reads "Connected". The
  // label has a capital so that the lowercased sort value can be told from the cell.
  static VolumeSafety disk() {
    return {.location_id = 4,
            .label = "Archive",
            .mount = "/mnt/archive",
            .connected = true,
            .identity_matches = true,
            .frames = 12345,
            .projects = 1,
            .bytes = 1536,
            .total_bytes = 2048,
            .free_bytes = 1024,
            .last_scanned_at = "2024-05-01T10:00:00+00:00"};
  }
  // 3 files, 2 with a checksum, 1 of them evidenced, on two connected volumes.
  static ProjectSafety partial() {
    // The counts step down 3, 2, 1, so each difference has its own meaning: 3 - 2 = 1 file without
    // a checksum, 2 - 1 = 1 with a checksum but no second copy. recorded_verified_files equals
    // verified_files; a higher value would bring up the stored-evidence state instead.
    return {.project_id = 7,
            .name = "M 31",
            .status = "active",
            .files = 3,
            .bytes = 3 * 1024 * 1024,
            .volumes = {"A", "B"},
            .online_volumes = 2,
            .hashed_files = 2,
            .verified_files = 1,
            .safety = "attention",
            .volume_ids = {1, 2},
            .recorded_verified_files = 1};
  }

  // The German test uses this same object before and after it installs the translator, so the
  // presenter has to look its texts up at each call and not keep them from construction.
  SafetyPresenter presenter;
};

TEST_F(Presenter, VolumeStatesSayWhetherTheStoredVolumeIsThereNow) {
  struct Case {
    // Empty means not known, which differs from false: connected = false reads "Not connected", an
    // empty one "Availability unknown".
    std::optional<bool> connected, matches;
    const char* state;
    const char* tone;
  };
  // A reachable volume is neutral only when its identity is confirmed. An empty match gives a
  // warning, a false one danger.
  for (const Case& c : {Case{true, false, "Different volume at this mount", "danger"},
                        Case{false, std::nullopt, "Not connected", "warning"},
                        Case{std::nullopt, std::nullopt, "Availability unknown", "neutral"},
                        Case{true, std::nullopt, "Reachable · identity unconfirmed", "warning"},
                        Case{true, true, "Connected", "neutral"}}) {
    // All rows fail at the same source lines, so the trace names the row.
    SCOPED_TRACE(c.state);
    VolumeSafety row = disk();
    row.connected = c.connected;
    row.identity_matches = c.matches;
    const SafetyItem item = presenter.volume(row);
    EXPECT_EQ(item.state.toStdString(), c.state);
    EXPECT_EQ(item.tone.toStdString(), c.tone);
    EXPECT_EQ(item.cells.at(0), item.state);
  }
}

TEST_F(Presenter, AVolumeItemShowsItsFiguresAndSortsByThem) {
  const SafetyItem item = presenter.volume(disk());
  EXPECT_EQ(item.key, 4);
  EXPECT_EQ(item.name, "Archive");
  EXPECT_TRUE(item.evidence.isEmpty());
  EXPECT_EQ(item.context, "1 project · last mount /mnt/archive");
  // An assertion that stops the test, because the fixed cell indexes below rely on one cell per
  // column.
  ASSERT_EQ(item.cells.size(), presenter.volume_columns().size());
  // Takes cells 1 to 6, leaving out the state and the scan time. 1536 bytes are 1.5 KB, shown
  // rounded as "2 KB".
  EXPECT_EQ(item.cells.mid(1, 6), (QStringList{"Archive", "/mnt/archive", "12,345", "1", "2 KB",
                                               "1 KB of 2 KB free (stored)"}));
  EXPECT_NE(item.cells.at(7), "Never");
  // One sort value per column, as raw figures: 12345 and not "12,345", bytes and not "2 KB".
  // Numbers then order by size, and text in lower case.
  EXPECT_EQ(item.sort_values, (std::vector<kit::Value>{"connected", "archive", "/mnt/archive", 12345, 1, 1536, 1024,
                                                       "2024-05-01T10:00:00+00:00"}));

  // Nothing known: no mount, no sizes, never scanned, no project.
  VolumeSafety bare = disk();
  bare.mount.reset();
  bare.connected.reset();
  bare.identity_matches.reset();
  // total_bytes stays at 2048, so a missing free figure alone is enough for "Unknown". The reverse
  // case follows further down.
  bare.free_bytes.reset();
  bare.projects = 0;
  bare.last_scanned_at.reset();
  const SafetyItem unknown = presenter.volume(bare);
  EXPECT_EQ(unknown.state, "Availability unknown");
  EXPECT_EQ(unknown.context, "0 projects · last mount Unknown");
  EXPECT_EQ(unknown.cells.at(2), "Unknown");
  EXPECT_EQ(unknown.cells.at(6), "Unknown");
  EXPECT_EQ(unknown.cells.at(7), "Never");
  EXPECT_EQ(unknown.sort_values.at(2), kit::Value(QString()));
  // Absent and not 0, so an unknown amount is not mistaken for a full disk.
  EXPECT_TRUE(unknown.sort_values.at(6).absent());
  EXPECT_TRUE(unknown.sort_values.at(7).absent());

  bare.free_bytes = 1024;
  bare.total_bytes.reset();
  EXPECT_EQ(presenter.free_space(bare), "Unknown");
  // Text that is no timestamp is passed through instead of being dropped.
  bare.last_scanned_at = "yesterday";
  EXPECT_EQ(presenter.last_scanned(bare), "yesterday") << "shown as stored";
  bare.last_scanned_at = "";
  EXPECT_EQ(presenter.last_scanned(bare), "Never");
}

TEST_F(Presenter, ProjectStatesAndNextStepsTakeTheFirstRuleThatHolds) {
  struct Case {
    const char* name;
    // Applied to a fresh partial(), so each row lists only how it differs from 3 files, 2 hashed,
    // 1 evidenced.
    std::function<void(ProjectSafety&)> change;
    const char* state;
    const char* tone;
    const char* next;
  };
  const char* rescan = "Rescan the changed source files before relying on older matching copies.";
  const std::vector<Case> cases = {
      {"no volume", [](ProjectSafety& p) { p.online_volumes = 0;
         // This row also meets the critical and the changed-files rules, which proves that a
         // missing volume is tested before both.
         p.safety = "critical";
         p.changed_files = 2; },
       "No volume available", "danger", "Connect a known storage volume to access the files."},
      {"changed, critical", [](ProjectSafety& p) { p.changed_files = 1;
         // Changed files outrank the verdict, here the worst one and in the next row the best one.
         p.safety = "critical"; },
       "Source files need rescanning", "warning", rescan},
      {"changed, protected", [](ProjectSafety& p) { p.changed_files = 1;
         p.safety = "protected"; },
       "Source files need rescanning", "warning", rescan},
      {"critical", [](ProjectSafety& p) { p.safety = "critical"; }, "Single location", "danger",
       "Create a versioned backup in the Backup manager. To evidence an ordinary file copy, import its storage "
       "location and compute its checksums."},
      {"protected",
       [](ProjectSafety& p) { p.safety = "protected";
         // All three counts equal the 3 files, so nothing is left without evidence.
         p.hashed_files = p.verified_files = p.recorded_verified_files = 3; },
       "Copies evidenced", "good", "Copy evidence is present for all catalogued raw files in this project."},
      {"stored evidence unusable now", [](ProjectSafety& p) { p.recorded_verified_files = 2; },
       "Stored copy evidence needs checking", "warning",
       "Connect the recorded volumes and rescan the files with checksums before relying on their copies."},
      {"no checksum", [](ProjectSafety& p) { p.hashed_files = p.verified_files = p.recorded_verified_files = 0; },
       "Not verified", "warning",
       "Without known checksums, CORVANE cannot evidence every copy. \"Compute missing checksums…\" on this page can "
       "read the missing ones."},
      {"partial", [](ProjectSafety&) {}, "Partially evidenced", "warning",
       "Without known checksums, CORVANE cannot evidence every copy. \"Compute missing checksums…\" on this page can "
       "read the missing ones."},
      {"all hashed, none evidenced",
       [](ProjectSafety& p) { p.hashed_files = 3;
         // With 3 of 3 files hashed no checksum is missing, so the advice no longer points to
         // computing them.
         p.verified_files = p.recorded_verified_files = 0; },
       "No second copy evidenced", "warning", "The catalogue does not evidence a second copy of every raw file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectSafety row = partial();
    c.change(row);
    const auto [state, tone] = presenter.project_state(row);
    EXPECT_EQ(state.toStdString(), c.state);
    EXPECT_EQ(tone.toStdString(), c.tone);
    EXPECT_EQ(presenter.next_step(row).toStdString(), c.next);
  }

  // The state word never changes where a project sorts: by verdict rank.
  ProjectSafety changed = partial();
  changed.safety = "critical";
  changed.changed_files = 1;
  // "critical" ranks 0 and "attention" 1, although the changed project displays the rescanning
  // state with a mere warning tone.
  EXPECT_EQ(presenter.project(changed).sort_values.at(0), kit::Value(0));
  EXPECT_EQ(presenter.project(partial()).sort_values.at(0), kit::Value(1));
}

TEST_F(Presenter, AProjectItemCountsFilesAndLocations) {
  const SafetyItem item = presenter.project(partial());
  EXPECT_EQ(item.key, 7);
  EXPECT_EQ(item.evidence, "1 of 3 raw files with usable copy evidence");
  EXPECT_EQ(item.context, "2 storage locations · 2 connected");
  EXPECT_EQ(item.cells, (QStringList{"Partially evidenced", "M 31", "3", "3.0 MB", "A, B · 2 connected", item.evidence}));
  // The size sorts as 3145728 bytes and the evidence as its count of 1, not as the sentence in the
  // cell.
  EXPECT_EQ(item.sort_values, (std::vector<kit::Value>{1, "m 31", 3, 3 * 1024 * 1024, "a, b · 2 connected", 1}));
  // The details are made from the item and not from the record, so the item has to carry the
  // counts they need.
  const std::vector<std::pair<QString, QString>> details = presenter.project_details(item);
  const std::vector<std::pair<QString, QString>> expected = {
      {"Files with changed source stamps", "0"},
      {"Stored matching-copy evidence", "1"},
      {"Known checksums", "2"},
      {"Without a checksum", "1"},
      {"Checksum known, no second copy evidenced", "1"},
      {"Raw data", "3.0 MB"},
  };
  EXPECT_EQ(details, expected);
  // A volume item has no project figures and gives an empty list instead of rows of zeros.
  EXPECT_TRUE(presenter.project_details(presenter.volume(disk())).empty());

  ProjectSafety big = partial();
  big.files = 2000;
  big.verified_files = 1234;
  // Only the first figure is grouped: 1234 becomes "1,234" while 2000 stays as it is. The German
  // text below expects the same.
  EXPECT_EQ(presenter.project(big).evidence, "1,234 of 2000 raw files with usable copy evidence");
  ProjectSafety one = partial();
  one.files = 1;
  one.verified_files = 0;
  one.volumes = {"A"};
  one.volume_ids = {};
  one.online_volumes = 1;
  const SafetyItem single = presenter.project(one);
  EXPECT_EQ(single.evidence, "0 of 1 raw file with usable copy evidence");
  EXPECT_EQ(single.context, "1 storage location · 1 connected") << "counted from the labels without ids";
}

TEST_F(Presenter, GermanGroupsDigitsAndTranslatesEveryText) {
  // Read before the translator is installed, to have the English headings for the comparison at
  // the end.
  const QStringList english = presenter.volume_columns() + presenter.project_columns();
  QTranslator german;
  ASSERT_TRUE(
      german.load(QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  // The translator changes the words and the locale the digit grouping, so both have to be
  // switched.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(presenter.number(12345), "12.345");
  ProjectSafety big = partial();
  big.files = 2000;
  big.verified_files = 1234;
  const SafetyItem item = presenter.project(big);
  EXPECT_EQ(item.evidence, "1.234 von 2000 Rohdateien mit verwertbarem Kopiebeleg");
  EXPECT_EQ(item.context, "2 Speicherorte · 2 verbunden");
  EXPECT_EQ(presenter.next_step(partial()),
            "Ohne bekannte Prüfsummen kann CORVANE nicht jede Kopie belegen. „Fehlende Prüfsummen berechnen…“ auf "
            "dieser Seite kann die fehlenden lesen.");
  EXPECT_EQ(presenter.volume(disk()).context, "1 Projekt · zuletzt eingehängt unter /mnt/archive");
  const QStringList headings = presenter.volume_columns() + presenter.project_columns();
  // Finds headings left untranslated. A heading spelled alike in both languages would fail here
  // too.
  for (qsizetype i = 0; i < headings.size(); ++i) EXPECT_NE(headings[i], english[i]) << english[i].toStdString();
  // The translator is a local object and TearDown() does not remove it. The checks after its
  // installation do not end the test early, so this line is reached.
  QCoreApplication::removeTranslator(&german);
}

}  // namespace
}  // namespace corvane::ui::safety
