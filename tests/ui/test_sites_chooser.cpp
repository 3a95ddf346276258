// The site chooser: its entries read from catalogue rows, what it hands back for a site and for
// "none", and its German texts.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>

#include "platform/fs.hpp"
#include "ui/sites/site_chooser.hpp"
#include "ui/sites_support.hpp"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::sites;

namespace {

class SiteChooserTest : public SitesTest {
 protected:
  // Stored through the catalogue and read back as the rows a caller passes, in their order.
  std::vector<db::ObservingSite> two_sites() {
    add_site("Backyard", {.latitude = 48.52, .longitude = 9.05});
    add_site("Dark site", {.latitude = 44.05, .longitude = 6.48});
    return write([](db::Session& session) { return corvane::sites::all_sites(session); });
  }
};

// Every entry of the field in list order, including the leading "none".
QStringList entries(const SiteChooser& chooser) {
  QStringList texts;
  for (int i = 0; i < chooser.site_field()->count(); ++i) texts << chooser.site_field()->itemText(i);
  return texts;
}

TEST_F(SiteChooserTest, OffersNoneThenEverySiteWithItsPositionAndHandsBackTheChosenId) {
  const auto sites = two_sites();
  // Fatal, because sites[1] is read next.
  ASSERT_EQ(sites.size(), 2u);
  const int64_t dark = sites[1].id;

  SiteChooser chooser(sites);
  EXPECT_EQ(chooser.windowTitle(), QStringLiteral("Assign site"));
  EXPECT_EQ(chooser.minimumWidth(), 360);
  // Positions are written with three decimals, so 48.52 is padded to 48.520.
  EXPECT_EQ(entries(chooser),
            (QStringList{"none", "Backyard  (48.520, 9.050)", "Dark site  (44.050, 6.480)"}));
  EXPECT_EQ(chooser.selected_site_id(), std::nullopt);

  // Entry 0 is "none", so sites[1] sits at index 2.
  chooser.site_field()->setCurrentIndex(2);
  // Clicks the real button instead of calling accept(), which also checks that the button box is
  // connected to the dialog.
  chooser.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(chooser.result(), QDialog::Accepted);
  EXPECT_EQ(chooser.selected_site_id(), dark);

  // The id is read from the field at the time of the call, so it changes even after the dialog was
  // accepted.
  chooser.site_field()->setCurrentIndex(0);
  EXPECT_EQ(chooser.selected_site_id(), std::nullopt);
}

TEST_F(SiteChooserTest, SignedPositionsAndAnEmptyListRead) {
  // The id of 9 differs from the entry's index 1, which shows that the id is handed back and not
  // the position in the list. Coordinates are rounded with their sign kept, -24.6272 to -24.627,
  // and the name appears as it is, angle brackets included.
  const db::ObservingSite south{.id = 9, .name = "Paranal <VLT>", .latitude = -24.6272, .longitude = -70.4042};
  SiteChooser chooser({south});
  EXPECT_EQ(entries(chooser), (QStringList{"none", "Paranal <VLT>  (-24.627, -70.404)"}));
  chooser.site_field()->setCurrentIndex(1);
  EXPECT_EQ(chooser.selected_site_id(), 9);

  // With no sites the chooser still works and can only answer "none".
  SiteChooser empty({});
  EXPECT_EQ(entries(empty), QStringList{"none"});
  EXPECT_EQ(empty.selected_site_id(), std::nullopt);
}

TEST_F(SiteChooserTest, SpeaksGerman) {
  const auto sites = two_sites();
  QTranslator german;
  // Fatal, because without the translation file the chooser would speak English and each check
  // below would fail for the wrong reason.
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  // The texts are fetched while the chooser is built, so the translator is needed for this line
  // only and can be removed before the checks.
  SiteChooser chooser(sites);
  QCoreApplication::removeTranslator(&german);
  EXPECT_EQ(chooser.windowTitle(), QStringLiteral("Standort zuweisen"));
  EXPECT_EQ(chooser.site_field()->itemText(0), QStringLiteral("keiner"));
  auto* form = chooser.findChild<QFormLayout*>();
  ASSERT_NE(form, nullptr);
  auto* label = qobject_cast<QLabel*>(form->labelForField(chooser.site_field()));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("Standort"));
}

}  // namespace
