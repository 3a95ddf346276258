// Renders the versions tab to PNG files in the build tree (gallery/backup-versions-*.png): the
// second page of the versions with a card of every state word and a protected version, the trash
// with a version being purged, and the protection question; light and dark, English and German;
// the list also in a narrow window. Checks that no label or button of the list is clipped and the
// toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include "ui/backup/manager_page.hpp"
#include "ui/backup/repository/versions_tab.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"

namespace corvane::test {
namespace {

using VersionRun = backup_workspace::Run;
using ui::backup::BackupManagerPage;

struct Look {
  const char* theme;
  const char* language;
};
const std::vector<Look> LOOKS{{"dark", "en"}, {"light", "en"}, {"light", "de"}, {"dark", "de"}};

VersionRun run(int number, const std::string& status, const std::string& name) {
  VersionRun out;
  out.id = "run-" + std::to_string(number);
  out.name = name;
  out.root = "/mnt/backup";
  out.started_at = "2024-05-" + std::string(number % 28 < 9 ? "0" : "") + std::to_string(number % 28 + 1) +
                   "T21:30:00+00:00";
  out.status = status;
  out.file_count = 1200 + number;
  out.size_bytes = (48LL << 30) + number;
  return out;
}

// Thirty plain versions, then one of every state, and two whose last check failed.
backup_workspace::Snapshot snapshot() {
  backup_workspace::Snapshot out;
  for (int i = 0; i < 30; ++i) out.runs.push_back(run(i, "complete", "Nightly archive"));
  VersionRun protected_version = run(30, "complete", "Before the new camera");
  protected_version.protected_ = true;
  protected_version.verified_at = "2024-06-01T08:00:00+00:00";
  out.latest_tests[protected_version.id] = Json{{"id", "t"},         {"started_at", "2024-06-02T08:00:00+00:00"},
                                                {"mode", "sample"},  {"status", "complete"},
                                                {"selected_files", 20}, {"total_files", 1200}};
  out.runs.push_back(protected_version);
  VersionRun live = run(31, "running", "Nightly archive");
  live.live = true;
  out.runs.push_back(live);
  out.runs.push_back(run(32, "running", "Nightly archive"));
  VersionRun failed = run(33, "failed", "Nightly archive");
  failed.error = "No space left on device";
  out.runs.push_back(failed);
  out.runs.push_back(run(34, "stopped", "Nightly archive"));
  out.runs.push_back(run(35, "incomplete", "Nightly archive"));
  VersionRun attention = run(36, "complete", "Nightly archive");
  attention.error = "checksum mismatch: M31/Light_0001.fits";
  out.runs.push_back(attention);
  VersionRun verified = run(37, "imported", "Found on the old drive");
  verified.verified_at = "2024-06-01T08:00:00+00:00";
  out.runs.push_back(verified);
  out.runs.push_back(run(38, "imported", "Found on the old drive"));
  out.runs.push_back(run(39, "other", "Nightly archive"));
  VersionRun damaged = run(42, "complete", "Nightly archive");
  damaged.check_status = "failed";
  damaged.check_error = "M31/Light_0001.fits: checksum mismatch\nM31/Light_0002.fits: missing";
  out.runs.push_back(damaged);
  VersionRun unfinished = run(43, "complete", "Nightly archive");
  unfinished.check_status = "failed";
  unfinished.check_error = "OSError: [Errno 5] Input/output error";
  out.runs.push_back(unfinished);
  out.runs.push_back(run(40, "purging", "Nightly archive"));
  out.runs.push_back(run(41, "deleted", "Nightly archive"));
  return out;
}

class VersionsGallery : public ThemeTest {
 protected:
  void TearDown() override {
    ui::kit::set_dialog_answerer({});
    ThemeTest::TearDown();
  }
  static QString name(const char* what, const Look& look) {
    QString text = QStringLiteral("backup-versions-%1-%2").arg(QLatin1String(what), QLatin1String(look.theme));
    if (std::string(look.language) != "en") text += QLatin1Char('-') + QLatin1String(look.language);
    return text;
  }
};

TEST_F(VersionsGallery, RendersVersionsTrashAndTheProtectionQuestion) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  for (const Look& look : LOOKS) {
    SCOPED_TRACE(std::string(look.theme) + " " + look.language);
    apply(QString::fromLatin1(look.theme));
    const InLanguage language(look.language);
    WarningCollector warnings;

    BackupManagerPage page;
    page.resize(1100, 900);
    page.show();
    page.apply(snapshot());
    page.tabs->setCurrentIndex(2);
    page.versions->older->click();
    ASSERT_EQ(page.versions->cards.size(), 12u);
    ASSERT_TRUE(shot(*page.tabs, name("list", look), clipped_labels_and_buttons));
    // A narrow window wraps the longer hints onto more lines: the cards still give every button
    // and line the room it needs.
    page.resize(640, 900);
    ASSERT_TRUE(shot(*page.tabs, name("list-narrow", look), clipped_labels_and_buttons));
    page.resize(1100, 900);
    page.versions->set_trash_view(true);
    ASSERT_TRUE(shot(*page.tabs, name("trash", look)));

    bool asked = false;
    ui::kit::set_dialog_answerer([&](QDialog& dialog) {
      dialog.resize(dialog.sizeHint());
      dialog.show();
      EXPECT_TRUE(shot(dialog, name("protection", look)));
      asked = true;
      dialog.reject();
      return true;
    });
    VersionRun shown = snapshot().runs.at(30);
    page.versions->protect_run(shown);
    EXPECT_TRUE(asked);
    ui::kit::set_dialog_answerer({});
    page.shutdown();
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
}

}  // namespace
}  // namespace corvane::test
