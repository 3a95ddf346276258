// Sentences that count two things ("1 of 2 nights offers …"): each noun follows its own number
// and the verb the number it belongs to, at 1 and 2, in English and in German.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTranslator>
#include <functional>
#include <string>
#include <vector>

#include "domain/calibration/sky_measurement.hpp"
#include "platform/fs.hpp"
#include "ui/measure/measure_texts.hpp"
#include "ui/planning/planner_roadmap.hpp"
#include "ui/recovery/backup_dialog.hpp"
#include "ui/sites/site_estimates.hpp"

using namespace corvane;

namespace {

// Builds each sentence through the function or panel that words it and looks for an expected
// fragment in the result. A row holds a callable instead of a finished text, because the German
// translator is installed around the call in the loop, long after the table was built. The helpers
// turn bare counts into the structures that the wording code takes, so that a row shows just its
// numbers.
struct Case {
  const char* language;  // "de" installs the German catalogue over the English forms
  std::function<QString()> text;
  const char* expected;  // contained in the text
};

// Keeps the two texts fixed, so the rows differ by their counts alone. planner(1, 2) has to give
// "1 of 2 nights offers": the noun follows `total`, the verb `usable`.
QString planner(int64_t usable, int64_t total) {
  return ui::planning::usable_nights_text(QStringLiteral("Ha"), usable, total, QStringLiteral("D"));
}

// The parameters stand in the order the sentence reads them, 11 of 12, while the designated
// initialisers have to follow the order of the fields.
QString few_frames(int64_t in_night, int64_t frames) {
  return ui::measure::group_reason({.frames = frames,
                                    .reason_code = std::string(sky_measurement::REASON_FEW_FRAMES),
                                    .frames_in_night = in_night});
}

// The outcome's own total and measured stay at 3, different from the sky counts in the rows, so a
// sentence that took the wrong pair would not match.
QString measured_sky(int64_t measured, int64_t lights) {
  measure_frames::Outcome outcome{.total = 3, .measured = 3};
  outcome.sky = sky_measurement::SkyResult{.frames = lights, .frames_measured = measured};
  return ui::measure::outcome_text(outcome);
}

// The panel is built inside the call, so its texts are made under the translator of the row. Its
// sentence holds two pairs: sites(1, 2, 1, 1) needs "groups" beside "light".
QString sites(int64_t calibrated, int64_t groups, int64_t measured, int64_t lights) {
  ui::sites::SiteEstimatesPanel panel;
  measure_frames::RunRecord record{.computed_at = "2024-01-14T02:00:00+00:00"};
  record.sky = {.groups = groups, .groups_calibrated = calibrated, .frames = lights, .frames_measured = measured};
  panel.set_record(record);
  return panel.summary->text();
}

// `each` fills the six smaller counts alike, so one row can check several bullet lines at once.
QString reset(int64_t frames, int64_t projects, int64_t each) {
  const db::database_reset::ResetSummary counts{.frames = frames, .projects = projects, .described_filters = each,
                                                .sites = each, .aliases = each, .settings = each,
                                                .calibration_exclusions = each, .assessed_lights = each};
  return ui::recovery::reset_question(counts, QStringLiteral("copy.db"), QStringLiteral("RESET"));
}

TEST(CountedSentences, EachNounAndVerbFollowTheirOwnNumber) {
  const std::vector<Case> cases = {
      {"en", [] { return planner(1, 1); }, "Ha: 1 of 1 night offers an exposure window. Selected: D."},
      {"en", [] { return planner(1, 2); }, "Ha: 1 of 2 nights offers an exposure window."},
      {"en", [] { return planner(2, 366); }, "Ha: 2 of 366 nights offer an exposure window."},
      {"de", [] { return planner(1, 1); }, "Ha: 1 von 1 Nacht bietet ein Belichtungsfenster. Ausgewählt: D."},
      {"de", [] { return planner(2, 2); }, "Ha: 2 von 2 Nächten bieten ein Belichtungsfenster."},
      {"en", [] { return few_frames(1, 1); }, "only 1 of 1 frame sits in a computed night"},
      {"en", [] { return few_frames(11, 12); }, "only 11 of 12 frames sit in a computed night"},
      {"de", [] { return few_frames(1, 2); }, "nur 1 von 2 Aufnahmen liegt in einer berechneten Nacht"},
      {"de", [] { return few_frames(2, 2); }, "nur 2 von 2 Aufnahmen liegen in einer berechneten Nacht"},
      {"en", [] { return measured_sky(1, 1); }, " · measured sky for 1 of 1 light"},
      {"de", [] { return measured_sky(1, 2); }, " · gemessener Himmel für 1 von 2 Lights"},
      {"en", [] { return sites(1, 1, 1, 2); }, ": 1 of 1 group calibrated, measured sky for 1 of 2 lights."},
      {"en", [] { return sites(1, 2, 1, 1); }, ": 1 of 2 groups calibrated, measured sky for 1 of 1 light."},
      {"de", [] { return sites(1, 1, 2, 2); }, ": 1 von 1 Gruppe kalibriert, gemessener Himmel für 2 von 2 Lights."},
      {"en", [] { return reset(1, 1, 1); }, "This removes 1 catalogued frame and 1 project from CORVANE."},
      {"en", [] { return reset(2, 1, 1); }, "This removes 2 catalogued frames and 1 project from CORVANE."},
      {"en", [] { return reset(1, 2, 2); }, "• 2 described filters\n• 2 observing sites\n"},
      {"en", [] { return reset(1, 1, 1); }, "• 1 described filter\n• 1 observing site\n• 1 target or equipment alias\n"
                                           "• 1 saved setting or threshold set\n• 1 calibration exclusion\n"
                                           "• 1 assessed light\n\nThe verified safety copy copy.db was created"},
      {"de", [] { return reset(1, 2, 1); }, "Dies entfernt 1 katalogisierte Aufnahme und 2 Projekte aus CORVANE."},
      {"de", [] { return reset(1, 1, 2); }, "• 2 beschriebene Filter\n• 2 Beobachtungsstandorte\n"},
      {"de", [] { return reset(1, 1, 1); }, "Geben Sie RESET ein, um die Datenbank zurückzusetzen."},
  };
  QTranslator german;
  // Without the catalogue the German rows would fail one by one for the same reason, so the test
  // stops here.
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  for (const Case& c : cases) {
    // The language is a plain pointer; the std::string makes this compare characters, not
    // addresses.
    const bool in_german = std::string(c.language) == "de";
    if (in_german) QCoreApplication::installTranslator(&german);
    const QString text = c.text();
    // Removed before the check, so the next English row does not meet the German catalogue.
    if (in_german) QCoreApplication::removeTranslator(&german);
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.expected)))
        << c.language << ": " << text.toStdString() << "\n  lacks: " << c.expected;
  }
}

}  // namespace
