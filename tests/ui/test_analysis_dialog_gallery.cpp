// Renders the night analysis dialog over a fixture night (a dual-band and a broadband filter,
// one line restricted, a profile applied) in both themes to gallery/analysis-dialog-*.png, and
// checks what a machine can: no label is given less room than its text needs.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTest>

#include "db/session.hpp"
#include "domain/sky/analysis_profiles.hpp"
#include "ui/analysis_dialog_support.hpp"
#include "ui/assessment/analysis_dialog.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit_support.hpp"
#include "ui/settings/time_window_editor.hpp"

using namespace corvane;
using namespace corvane::test;
using analysis_options::LineOption;
using analysis_options::NightAnalysisOptions;

namespace {

const QString GALLERY = QStringLiteral(CORVANE_GALLERY_DIR);

void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

QStringList clipped_labels(QWidget& root) {
  QStringList out;
  for (QLabel* l : root.findChildren<QLabel*>()) {
    if (!l->isVisibleTo(&root) || l->width() <= 0 || l->text().isEmpty()) continue;
    if (qobject_cast<ui::kit::ElidedLabel*>(l)) continue;
    const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
    if (l->height() < needed || (!l->wordWrap() && l->width() < l->minimumSizeHint().width()))
      out.append(QStringLiteral("%1 (%2×%3)").arg(l->text().left(40)).arg(l->width()).arg(l->height()));
  }
  return out;
}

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
    settle();
    const QStringList clipped = clipped_labels(dialog);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join("; ").toStdString();
    ASSERT_TRUE(render(dialog).save(GALLERY + "/analysis-dialog-" + mode + ".png"));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("; ").toStdString();
    dialog.close();
  }
}

}  // namespace
