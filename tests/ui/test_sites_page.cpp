// The Sites page over a real catalogue: the empty state, the cards, adding, editing and
// deleting through its dialogs, refusals, and its place in the window's registry.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include "domain/calibration/measure_frames.hpp"
#include "ui/guide/tours.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/sites/site_dialog.hpp"
#include "ui/sites/site_estimates.hpp"
#include "ui/sites/sites_page.hpp"
#include "ui/sites_support.hpp"
#include "ui/window/page.hpp"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::sites;
using corvane::sites::SiteInput;
using corvane::sites::SiteUsage;

namespace {

// What a card shows, line by line, in reading order.
QStringList card_texts(QWidget* card) {
  QStringList texts;
  for (QLabel* label : card->findChildren<QLabel*>()) texts << shown_text(*label);
  return texts;
}

QPushButton* card_button(QWidget* card, const QString& text) {
  for (QPushButton* button : card->findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

// Fills the site dialog as a person would and saves.
std::function<void(QDialog&)> save_as(QString name, double latitude, double longitude, int bortle_index) {
  return [=](QDialog& dialog) {
    auto& form = dynamic_cast<SiteDialog&>(dialog);
    form.name_field()->setText(name);
    form.latitude_field()->setValue(latitude);
    form.longitude_field()->setValue(longitude);
    form.bortle_field()->setCurrentIndex(bortle_index);
    form.accept();
  };
}

using SitesPageTest = SitesTest;

TEST_F(SitesPageTest, AnEmptyCatalogueShowsOnlyTheInvitation) {
  SitesPage page;
  page.reload();
  EXPECT_TRUE(page.cards().isEmpty());
  ASSERT_NE(page.empty_label(), nullptr);
  EXPECT_EQ(page.empty_label()->text(), QStringLiteral("No observing site yet. Add the first place you image from."));
  const auto* header = page.findChild<ui::kit::PageHeader*>();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->title->text(), QStringLiteral("Sites"));
  EXPECT_EQ(page.add_button()->text(), QStringLiteral("Add site…"));
  EXPECT_EQ(page.add_button()->property("component").toString(), QStringLiteral("primary-action"));
  EXPECT_EQ(page.add_button()->property(ui::guide::ANCHOR_PROPERTY).toString(), QStringLiteral("sites.add"));
}

TEST_F(SitesPageTest, CardsShowEachSitesPositionSkyQualityAndAttachedBlocks) {
  const int64_t measured =
      add_site("Sonneberg", {.latitude = 50.35971, .longitude = 11.16984, .sqm = 21.3, .bortle = 4});
  add_site("Backyard", {.latitude = 52.5, .longitude = 13.4, .bortle = 4, .color = "#d9822b"});
  add_site("attic <b>window</b>", {.latitude = -0.00004, .longitude = 0.0});
  attach(measured, 2);

  SitesPage page;
  page.reload();
  EXPECT_EQ(page.empty_label(), nullptr);
  const QList<QWidget*> cards = page.cards();
  ASSERT_EQ(cards.size(), 3);
  // By name in code-point order: capitals first.
  EXPECT_EQ(card_texts(cards[0]), (QStringList{"Backyard", "52.5000, 13.4000  ·  Bortle 4", "0 assigned sessions"}));
  EXPECT_EQ(card_texts(cards[1]), (QStringList{"Sonneberg", "50.3597, 11.1698  ·  SQM 21.30", "2 assigned sessions"}));
  EXPECT_EQ(card_texts(cards[2]),
            (QStringList{"attic <b>window</b>", "-0.0000, 0.0000  ·  Sky quality not set", "0 assigned sessions"}));
  EXPECT_EQ(cards[1]->findChild<QLabel*>(QStringLiteral("equipmentCardDetail"))->text(),
            QStringLiteral("50.3597, 11.1698  ·  SQM 21.30"));
}

TEST_F(SitesPageTest, SkyQualityPrefersTheMeasuredValue) {
  const struct {
    std::optional<double> sqm;
    std::optional<double> bortle;
    const char* text;
  } cases[] = {
      {21.3, 4.0, "SQM 21.30"},
      {19.125, std::nullopt, "SQM 19.12"},
      {std::nullopt, 4.0, "Bortle 4"},
      {std::nullopt, 4.5, "Bortle 4.5"},
      {std::nullopt, std::nullopt, "Sky quality not set"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sky_quality_text(SiteUsage{.sqm = c.sqm, .bortle = c.bortle}), QString::fromUtf8(c.text));
}

TEST_F(SitesPageTest, AddingStoresTheDialogsResultAndTellsTheWindow) {
  SitesPage page;
  page.reload();
  QSignalSpy changed(&page, &SitesPage::changed);
  answer_with(save_as(QStringLiteral(" Hakos "), -23.2335, 16.3613, 1));
  page.add_button()->click();
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(stored().size(), 1u);
  const SiteUsage site = stored()[0];
  EXPECT_EQ(site.name, "Hakos");
  EXPECT_EQ(site.latitude, -23.2335);
  EXPECT_EQ(site.bortle, 1.0);
  EXPECT_EQ(site.sqm, std::nullopt);
  EXPECT_EQ(site.elevation_m, std::nullopt);
  EXPECT_EQ(site.color, "#4f8fda");
  EXPECT_EQ(page.cards().size(), 1);

  // A cancelled dialog changes nothing.
  answer_with([](QDialog& dialog) { dialog.reject(); });
  page.add_button()->click();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(SitesPageTest, EditingRewritesTheSameSiteAndKeepsItsThresholds) {
  const int64_t id = add_site("Garden", {.latitude = 50.0,
                                         .longitude = 10.0,
                                         .elevation_m = 320.0,
                                         .sqm = 20.4,
                                         .timezone = "Europe/Berlin",
                                         .notes = "behind the shed",
                                         .threshold_broadband = 20.1,
                                         .threshold_narrowband = 18.9});
  attach(id, 3);
  SitesPage page;
  page.reload();
  QSignalSpy changed(&page, &SitesPage::changed);
  answer_with(save_as(QStringLiteral("Garden east"), 50.001, 10.002, 5));
  card_button(page.cards()[0], QStringLiteral("Edit"))->click();
  EXPECT_EQ(changed.count(), 1);
  const std::vector<SiteUsage> sites = stored();
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_EQ(sites[0], (SiteUsage{.site_id = id,
                                 .name = "Garden east",
                                 .latitude = 50.001,
                                 .longitude = 10.002,
                                 .elevation_m = 320.0,
                                 .sqm = 20.4,
                                 .bortle = 5.0,
                                 .threshold_broadband = 20.1,
                                 .threshold_narrowband = 18.9,
                                 .timezone = "Europe/Berlin",
                                 .color = "#4f8fda",
                                 .notes = "behind the shed",
                                 .sessions = 3}));
}

TEST_F(SitesPageTest, ATakenNameIsRefusedInTheDialogAndByTheCatalogue) {
  add_site("Garden", {.latitude = 50.0, .longitude = 10.0});
  SitesPage page;
  page.reload();
  QSignalSpy changed(&page, &SitesPage::changed);

  bool refused_in_dialog = false;
  answer_with([&](QDialog& dialog) {
    auto& form = dynamic_cast<SiteDialog&>(dialog);
    form.name_field()->setText(QStringLiteral("Garden"));
    form.accept();
    refused_in_dialog = form.result() != QDialog::Accepted && !form.refusal_label()->text().isEmpty();
  });
  page.add_button()->click();
  EXPECT_TRUE(refused_in_dialog);
  EXPECT_EQ(changed.count(), 0);

  // A site the page has not read yet: the catalogue refuses, and the page says so.
  add_site("Club", {.latitude = 51.0, .longitude = 9.0});
  QString box_title;
  QString box_text;
  answer_with([&](QDialog& dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
      box_title = box->windowTitle();
      box_text = box->text();
      return;
    }
    save_as(QStringLiteral("Club"), 1.0, 1.0, 0)(dialog);
  });
  page.add_button()->click();
  EXPECT_EQ(box_title, QStringLiteral("Site not saved"));
  EXPECT_TRUE(box_text.contains(QStringLiteral("Club"))) << box_text.toStdString();
  EXPECT_EQ(changed.count(), 0);
  ASSERT_EQ(stored().size(), 2u);
  EXPECT_EQ(stored()[0].latitude, 51.0);
}

TEST_F(SitesPageTest, DeletingAsksFirstAndDetachesTheBlocks) {
  const int64_t id = add_site("Garden <i>", {.latitude = 50.0, .longitude = 10.0});
  attach(id, 3);
  SitesPage page;
  page.reload();
  QSignalSpy changed(&page, &SitesPage::changed);

  QMessageBox::StandardButton answer = QMessageBox::No;
  QMessageBox::StandardButton preset = QMessageBox::NoButton;
  QString text;
  answer_with([&](QDialog& dialog) {
    auto& box = dynamic_cast<QMessageBox&>(dialog);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Delete site?"));
    EXPECT_EQ(box.textFormat(), Qt::PlainText);
    preset = box.standardButton(box.defaultButton());
    text = box.text();
    box.button(answer)->click();
  });
  card_button(page.cards()[0], QStringLiteral("Delete"))->click();
  EXPECT_EQ(preset, QMessageBox::No);
  EXPECT_EQ(text, QStringLiteral("Delete Garden <i>? Assigned sessions keep their coordinates but lose the named site "
                                 "and its sky quality."));
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_EQ(changed.count(), 0);

  answer = QMessageBox::Yes;
  card_button(page.cards()[0], QStringLiteral("Delete"))->click();
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(page.cards().isEmpty());
  ASSERT_NE(page.empty_label(), nullptr);
  const auto blocks = write([](db::Session& session) { return db::select<db::ObservingSession>(session); });
  ASSERT_EQ(blocks.size(), 3u);
  for (const auto& block : blocks) {
    EXPECT_EQ(block.site_id, std::nullopt);
    EXPECT_EQ(block.site_lat, 50.0);
  }
}

TEST_F(SitesPageTest, TheSkyEstimatesOfTheLastMeasurementStandUnderTheCards) {
  add_site("Garden");
  SitesPage page;
  page.reload();
  SiteEstimatesPanel& panel = *page.estimates();
  EXPECT_EQ(panel.model->rowCount(), 0);
  EXPECT_TRUE(panel.summary->text().startsWith("The sky has not been measured yet."));

  measure_frames::RunRecord record;
  record.computed_at = "2025-01-28T21:00:00+00:00";
  record.sky = {.groups = 2, .groups_calibrated = 1, .frames = 30, .frames_measured = 24};
  record.site_estimates = {
      {.site_name = "Garden", .group = "Cam · 300 s · L", .session_dates = {"2024-01-08", "2024-01-13"},
       .channel = "g", .upper_bound_mag = 20.417, .channel_agreement_mag = 0.123, .broadband = true, .frames = 22},
      {.site_name = "Garden", .group = "Cam · 300 s · Duo", .session_dates = {"2024-01-13"}, .channel = "r",
       .upper_bound_mag = 19.9, .broadband = false, .frames = 14}};
  write([&](db::Session& s) { measure_frames::save_record(s, record); });
  page.reload();
  ASSERT_EQ(panel.model->rowCount(), 2);
  QStringList first;
  for (int c = 0; c < panel.model->columnCount(); ++c) first << panel.model->index(0, c).data().toString();
  EXPECT_EQ(first, (QStringList{"Garden", "Cam · 300 s · L", "g", "20.42 mag/arcsec²", "0.12 mag", "22", "2",
                                "includes airglow, zodiacal light and everything else in the field"}));
  EXPECT_EQ(panel.model->index(1, 4).data().toString(), "\u2014");
  EXPECT_EQ(panel.model->index(1, 7).data().toString(),
            "narrowband: the band is dominated by airglow lines, so this is not a V band brightness at all");
  EXPECT_TRUE(panel.summary->text().contains("1 of 2 groups calibrated, measured sky for 24 of 30 lights"));
}

TEST_F(SitesPageTest, TheWindowOffersThePageForTheSitesSection) {
  const ui::window::Workspaces& workspaces = ui::window::application_workspaces();
  ASSERT_TRUE(workspaces.has(ui::window::Section::SITES));
  QWidget host;
  std::unique_ptr<ui::window::Page> page(workspaces.create(ui::window::Section::SITES, {}, &host));
  ASSERT_NE(dynamic_cast<SitesPage*>(page.get()), nullptr);
  EXPECT_TRUE(page->offers(ui::window::Page::Member::RELOAD));
}

}  // namespace
