// Which clock a modelled night is shown in, and the sentence that says it is a model.

#include <gtest/gtest.h>

#include "ui/planning/scientific_provenance.hpp"
#include "ui/planning_support.hpp"

namespace corvane::test {
namespace {

using ui::planning::display_zone;
using ui::planning::model_notice;
using ui::planning::time_basis;

// Shown for a missing, empty, unknown or malformed zone alike, so a reader can tell this fallback
// from a site whose zone really is UTC.
const QString FALLBACK = QStringLiteral("UTC (site time zone missing or invalid)");
const QString SOLAR_NOON = QStringLiteral("The model's night starts at mean solar noon from the longitude.");

// Builds the part of the notice common to both cases. The solar noon sentence is added by the rows
// that expect the fallback.
QString notice_with(const QString& basis) {
  return QStringLiteral("Model estimate from site, target and filter data; no image pixels are measured here. "
                        "Displayed times: ") +
         basis + u'.';
}

// The label, the notice and the clock must agree for each zone. A site set to "UTC" and a fallback
// share the clock, but the fallback alone carries the warning and the solar noon sentence.
TEST(ScientificProvenance, BasisNamesTheClockTimesAreShownIn) {
  const struct {
    const char* name;
    std::optional<std::string> zone;
    QString basis;
    QString notice;
    QTimeZone clock;
  } cases[] = {
      {"no zone", std::nullopt, FALLBACK, notice_with(FALLBACK) + u' ' + SOLAR_NOON, QTimeZone::utc()},
      {"empty name", "", FALLBACK, notice_with(FALLBACK) + u' ' + SOLAR_NOON, QTimeZone::utc()},
      {"unknown name", "Mars/Olympus", FALLBACK, notice_with(FALLBACK) + u' ' + SOLAR_NOON, QTimeZone::utc()},
      {"malformed name", "../../etc/passwd", FALLBACK, notice_with(FALLBACK) + u' ' + SOLAR_NOON, QTimeZone::utc()},
      {"UTC", "UTC", QStringLiteral("UTC"), notice_with(QStringLiteral("UTC")), QTimeZone("UTC")},
      {"Berlin", "Europe/Berlin", QStringLiteral("Europe/Berlin"), notice_with(QStringLiteral("Europe/Berlin")),
       QTimeZone("Europe/Berlin")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(time_basis(c.zone), c.basis);
    EXPECT_EQ(model_notice(c.zone), c.notice);
    // Zones are compared by id, which is "UTC" both for QTimeZone::utc() and for the zone built by
    // name.
    EXPECT_EQ(display_zone(c.zone).id(), c.clock.id());
  }
  // Written out in full, so that an error in notice_with cannot hide the same error in the notice.
  EXPECT_EQ(model_notice("Europe/Berlin"),
            QStringLiteral("Model estimate from site, target and filter data; no image pixels are measured here. "
                           "Displayed times: Europe/Berlin."));
}

TEST(ScientificProvenance, GermanWithTheGermanCatalogueEnglishWithout) {
  {
    // The catalogue lives until the end of this block. The check after it shows that texts are
    // translated at each call and not kept from the German ones.
    GermanCatalogue german;
    EXPECT_EQ(time_basis(std::nullopt), QStringLiteral("UTC (Zeitzone des Standorts fehlt oder ist ungültig)"));
    // A zone id is a name, not a text, and stays the same in each language.
    EXPECT_EQ(time_basis("Europe/Berlin"), QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(model_notice("Europe/Berlin"),
              QStringLiteral("Modellschätzung aus Standort-, Ziel- und Filterdaten; hier werden keine Bildpixel "
                             "gemessen. Angezeigte Zeiten: Europe/Berlin."));
    EXPECT_TRUE(model_notice(std::nullopt)
                    .endsWith(QStringLiteral(" Die Modellnacht beginnt am mittleren Sonnenmittag aus der "
                                             "geografischen Länge.")));
  }
  EXPECT_EQ(time_basis(std::nullopt), FALLBACK);
}

}  // namespace
}  // namespace corvane::test
