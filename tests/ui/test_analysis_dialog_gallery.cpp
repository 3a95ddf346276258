// Renders the night analysis dialog over a fixture night (a dual-band and a broadband filter,
// one line restricted, a profile applied) in both themes to gallery/analysis-dialog-*.png, and
// checks what a machine can: no label is given less room than its text needs.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QTest>

#include "db/session.hpp"
#include "domain/sky/analysis_profiles.hpp"
#include "ui/analysis_dialog_support.hpp"
#include "ui/assessment/analysis_dialog.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit_support.hpp"
#include "ui/settings/time_window_editor.hpp"

using namespace corvane;
using namespace corvane::test;
using analysis_options::LineOption;
using analysis_options::NightAnalysisOptions;

namespace {

using AnalysisDialogGallery = KitTest;

TEST_F(AnalysisDialogGallery, RendersTheFixtureNightInBothThemes) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  db::session_scope([](db::Session& s) {
    analysis_profiles::create(s, "Ha strict",
                              NightAnalysisOptions("Ha strict", "any_line", 0.9,
                                                   {{"Ha", LineOption(true, "restrict", {{"22:00", "01:30"}})},
                                                    {"OIII", LineOption(true)},
                                                    {"RGB", LineOption(true)}}));
  });
  for (const QString mode : {"dark", "light"}) {
    apply(mode);
    WarningCollector warnings;
    ui::assessment::AnalysisConfigDialog dialog(dual_band_night(), NightAnalysisOptions(), std::nullopt, nullptr, 4);
    dialog.profile_choice->setCurrentIndex(dialog.profile_choice->findText("Ha strict"));
    ASSERT_EQ(dialog.profile_state(), "clean");
    dialog.resize(900, 980);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(shot(dialog, "analysis-dialog-" + mode));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("; ").toStdString();
    dialog.close();
  }
}

}  // namespace
