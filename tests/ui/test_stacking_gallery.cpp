// Renders the stacking tab at the dossier's 760 px in both themes and in German to PNG files in
// the build tree (gallery/stacking-*.png): a selection with warnings, a reviewed dry run, a
// finished output and a blocked removal. Checks what a machine can: no label is given less room
// than its text needs, and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <QLineEdit>
#include <QPushButton>

#include "domain/assessment/quality_failures.hpp"
#include "ui/gallery_support.hpp"
#include "ui/stacking_panel_support.hpp"
#include "support/private_mounts.hpp"

namespace corvane::test {
namespace {

// The looks a picture is taken in: theme, language and the name's suffix.
struct Look {
  const char* theme;
  const char* language;
  const char* suffix;
};
constexpr Look LOOKS[] = {{"light", "en", "light"}, {"dark", "en", "dark"}, {"light", "de", "de"}, {"dark", "de", "de-dark"}};

class StackingGallery : public StackingPanelTest {
 protected:
  void SetUp() override {
    StackingPanelTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(GALLERY));
  }
  void shoot(const QString& name) {
    // Wrapped texts know their height once laid out at the dossier's width.
    panel->resize(760, 1200);
    settle();
    panel->resize(760, std::max(panel->sizeHint().height(), panel->minimumSizeHint().height()));
    settle();
    EXPECT_TRUE(shot(*panel, name, squeezed_wrapped_labels));
    EXPECT_TRUE(clipped_labels(*panel).isEmpty()) << clipped_labels(*panel).join(", ").toStdString();
  }
};

TEST_F(StackingGallery, SelectionDryRunFinishedOutputAndBlockedRemoval) {
  struct Variant {
    const char* theme;
    const char* language;
    const char* suffix;
  };
  for (const Variant& v : {Variant{"light", "en", "light"}, Variant{"dark", "en", "dark"},
                           Variant{"light", "de", "de"}}) {
    SCOPED_TRACE(v.suffix);
    const InLanguage language(v.language);
    const WarningCollector warnings;
    ui::theme::apply(application(), QString::fromLatin1(v.theme));
    open(project_);
    panel->show();
    const QString suffix = QString::fromLatin1(v.suffix);
    shoot("stacking-selection-" + suffix);

    final_plan();
    const fs::path destination = root() / "out" / v.suffix;
    check(destination);
    shoot("stacking-dry-run-" + suffix);

    create();
    shoot("stacking-finished-" + suffix);

    write_file(destination / "M 42/Final/Duo - Ha" / NIGHT / "both.fits", "edited");
    fs::rename(raw() / "n1/ha.fits", raw() / "n1/ha.moved");
    panel->check_removal_button->click();
    shoot("stacking-removal-blocked-" + suffix);
    fs::rename(raw() / "n1/ha.moved", raw() / "n1/ha.fits");

    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
    panel->shutdown();
    panel.reset();
    refuse_dialogs();
    db().exec("DELETE FROM stacking_plan");
    db().commit();
  }
}

// A kept light whose file turned out damaged leaves the selection's figures (three raw subframes
// become two), pictured as stacking-damaged-<suffix>.png.
TEST_F(StackingGallery, AKeptLightWhoseFileIsDamagedIsLeftOut) {
  open(project_);
  EXPECT_EQ(metric("Raw subframes"), "3");
  panel->shutdown();
  panel.reset();
  quality_failures::save(db(), {{ha_only_, *quality_failures::failure_of(db(), ha_only_, "OSError: image larger than "
                                                                                             "its file")}});
  db().commit();
  for (const Look& v : LOOKS) {
    SCOPED_TRACE(v.suffix);
    const InLanguage language(v.language);
    const WarningCollector warnings;
    ui::theme::apply(application(), QString::fromLatin1(v.theme));
    open(project_);
    panel->show();
    const bool german = std::string_view(v.language) == "de";
    EXPECT_EQ(metric(german ? QStringLiteral("Roh-Einzelbilder") : QStringLiteral("Raw subframes")), "2");
    shoot("stacking-damaged-" + QString::fromLatin1(v.suffix));
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
    panel->shutdown();
    panel.reset();
  }
}

// A finished output with a failure (its cause and its manifest's folder in the status, the
// history entry marked failed) and a destination that refuses writes, blocked at the dry run.
TEST_F(StackingGallery, AFailedOutputAndAFolderThatCannotBeWritten) {
  if (!in_private_namespace()) return;
  for (const Look& v : LOOKS) {
    SCOPED_TRACE(v.suffix);
    const InLanguage language(v.language);
    const WarningCollector warnings;
    ui::theme::apply(application(), QString::fromLatin1(v.theme));
    open(project_);
    panel->show();
    const QString suffix = QString::fromLatin1(v.suffix);
    final_plan();
    const fs::path destination = root() / "out" / v.suffix;
    check(destination);
    answer(QStringLiteral("Yes"), [&] {
      write_file(destination / "M 42/Final/Duo - Ha" / NIGHT / "ha.fits", "someone else's");
    });
    QSignalSpy ended(panel.get(), &ui::stacking::StackingPlanPanel::run_ended);
    panel->create_button->click();
    ASSERT_TRUE(ended.wait(60000));
    shoot("stacking-failed-" + suffix);

    const fs::path read_only = root() / (std::string("read-only-") + v.suffix);
    mount_tmpfs(read_only, "1m");
    remount_read_only(read_only);
    check(read_only / "stacks");
    EXPECT_FALSE(panel->create_button->isEnabled());
    // The folder the try was made in is named: the output's own folder does not exist yet.
    EXPECT_TRUE(panel->output_status->text().contains(QString::fromStdString(read_only.string())))
        << panel->output_status->text().toStdString();
    shoot("stacking-unwritable-" + suffix);

    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
    panel->shutdown();
    panel.reset();
    refuse_dialogs();
    db().exec("DELETE FROM stacking_plan");
    db().commit();
  }
}

// An output stopped after its first file (the status naming what was not written, the history
// entry marked stopped, "Stop" offered only while it ran) and the removal review of an earlier
// output whose files a later output wrote again.
TEST_F(StackingGallery, AStoppedOutputAndAnOutputWrittenAgainLater) {
  for (const Look& v : LOOKS) {
    SCOPED_TRACE(v.suffix);
    const InLanguage language(v.language);
    const WarningCollector warnings;
    ui::theme::apply(application(), QString::fromLatin1(v.theme));
    open(project_);
    panel->show();
    const QString suffix = QString::fromLatin1(v.suffix);
    final_plan();
    const fs::path destination = root() / "out" / v.suffix;
    check(destination);
    {
      Gate gate("output writing");
      answer(QStringLiteral("Yes"));
      QSignalSpy ended(panel.get(), &ui::stacking::StackingPlanPanel::run_ended);
      panel->create_button->click();
      gate.wait_until_reached();
      panel->stop_output_button->click();
      shoot("stacking-stopping-" + suffix);
      gate.release();
      ASSERT_TRUE(ended.wait(60000));
    }
    shoot("stacking-stopped-" + suffix);
    const fs::path stopped = panel->history().at(static_cast<size_t>(panel->history_combo->currentIndex() - 1));

    // The rest written by a second output; the first one's files written again by it as well.
    for (const auto& entry : fs::recursive_directory_iterator(destination)) {
      if (entry.is_regular_file()) fs::remove(entry.path());
    }
    check(destination);
    create();
    const auto& history = panel->history();
    const auto at = std::find(history.begin(), history.end(), stopped);
    ASSERT_NE(at, history.end());
    panel->history_combo->setCurrentIndex(static_cast<int>(at - history.begin()) + 1);
    panel->check_removal_button->click();
    shoot("stacking-removal-later-" + suffix);

    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
    panel->shutdown();
    panel.reset();
    refuse_dialogs();
    db().exec("DELETE FROM stacking_plan");
    db().commit();
  }
}

}  // namespace
}  // namespace corvane::test
