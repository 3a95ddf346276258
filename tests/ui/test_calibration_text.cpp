// Calibration matches worded from their reason code, in English and in German.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>
#include <map>

#include "domain/calibration/matching.hpp"
#include "platform/fs.hpp"
#include "ui/calibration/calibration_text.hpp"

using namespace corvane;
using corvane::ui::calibration::_settings;
using corvane::ui::calibration::match_detail;

namespace {

// The status is always "missing", even for "short" reasons, which shows that the wording follows
// the reason and not the status. The default detail is a marker: if it turned up in a result, the
// fallback would have been taken where a sentence was expected.
matching::Match match(std::string kind, std::string reason, std::vector<std::string> args = {}, int64_t frames = 0,
                      std::string detail = "English detail") {
  return {.kind = std::move(kind), .frames = frames, .status = "missing", .detail = std::move(detail),
          .reason = std::move(reason), .reason_args = std::move(args)};
}

// Runs each reason through match_detail(). The "short" cases also pin the frames each kind needs:
// 30 bias, 20 darks, 15 flats and 15 dark flats. Unknown setting keys are dropped from a list, and
// an unknown or empty reason falls back to the match's own detail.
TEST(CalibrationText, EveryReasonHasItsSentence) {
  const struct {
    matching::Match match;
    const char* expected;
  } cases[] = {
      {match("dark", "dark-settings-differ", {"gain", "set_temp_c"}), "Available darks differ in: gain, temperature."},
      {match("dark", "dark-settings-differ", {"read_mode", "nonsense", "exposure_seconds", "binning", "offset"}),
       "Available darks differ in: readout mode, exposure, binning, offset."},
      {match("dark_flat", "dark-flat-exposure"), "No dark flats at the exposure of the flats."},
      {match("dark_flat", "dark-flat-exposure", {"bias"}),
       "No dark flats at the exposure of the flats. A bias could stand in."},
      {match("bias", "short", {"12× · gain 100"}, 12), "12 of 30 · 12× · gain 100"},
      {match("dark", "short", {"5× · 300 s"}, 5), "5 of 20 · 5× · 300 s"},
      {match("flat", "short", {"3× · Ha"}, 3), "3 of 15 · 3× · Ha"},
      {match("dark_flat", "short", {"2× · 2 s"}, 2), "2 of 15 · 2× · 2 s"},
      {match("dark", "no-darks-for-camera"), "No darks for this camera."},
      {match("dark", "dark-exposure", {"60 s, 120 s"}), "No darks at this exposure; available: 60 s, 120 s"},
      {match("bias", "no-bias"), "No bias frames for this camera and gain."},
      {match("flat", "flat-other-nights", {"2024-03-01, 2024-03-04"}),
       "No flats from this night; flats exist from 2024-03-01, 2024-03-04"},
      {match("flat", "no-flat-for-filter"), "No flats for this filter."},
      {match("dark_flat", "no-flats"), "No flats to calibrate, so no dark flats are needed."},
      // An "ok" match carries no reason: its English detail is the matching set's label.
      {match("dark", "", {}, 40, "40× · 300 s · gain 100"), "40× · 300 s · gain 100"},
      {match("dark", "some-future-reason", {"x"}, 0, "said in English"), "said in English"},
  };
  // Both sides are compared as std::string so that a failure prints readable text, and the reason
  // names the case that failed.
  for (const auto& c : cases) EXPECT_EQ(match_detail(c.match).toStdString(), c.expected) << c.match.reason;
}

TEST(CalibrationText, CountTonesMeanWhatTheMatchStatesMeanOnTheAnalysisTab) {
  // The Analysis tab paints a match "missing", "short" or "ok"; the Calibration page paints the
  // same counts, so a set green on one is green on the other.
  const std::map<std::string, QString> tone_of_state{{"missing", "danger"}, {"short", "warning"}, {"ok", "good"}};
  // The counts sit on both sides of each limit: 14 and 15 for flats, 19 and 20 for darks, 29 and
  // 30 for bias. An off-by-one in either place shows up at once.
  for (const std::string_view kind : matching::KINDS) {
    for (const int64_t frames : {0, 1, 14, 15, 19, 20, 25, 29, 30, 45}) {
      const matching::Match reported = matching::detail::report(kind, frames, "");
      // The expected tone is derived from the matcher's own status and not from a second table of
      // limits. at() throws on a status without a tone, so a new state cannot slip through.
      EXPECT_EQ(ui::calibration::count_tone(kind, frames), tone_of_state.at(reported.status))
          << kind << " " << frames;
    }
  }
  // The cases the two pages used to disagree on.
  EXPECT_EQ(ui::calibration::count_tone("flat", 15), "good");
  // The same 25 frames are enough for darks, which need 20, but not for bias, which needs 30.
  EXPECT_EQ(ui::calibration::count_tone("dark", 25), "good");
  EXPECT_EQ(ui::calibration::count_tone("bias", 25), "warning");
  EXPECT_EQ(ui::calibration::count_tone("dark", 0), "danger");
}

// Names come out in the order given, not sorted. "camera" is no setting, so on its own it leaves
// an empty list.
TEST(CalibrationText, SettingNamesKeepTheirOrderAndDropUnknownKeys) {
  EXPECT_EQ(_settings({"set_temp_c", "gain"}), "temperature, gain");
  EXPECT_EQ(_settings({"camera"}), "");
  EXPECT_EQ(_settings({}), "");
}

TEST(CalibrationText, GermanWording) {
  QTranslator german;
  // An assertion, because without the translation file in the installed data directory every
  // comparison below would only report English text.
  ASSERT_TRUE(german.load(QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  // The translator applies to the whole process. Only EXPECT checks follow, so a failed one still
  // reaches the removal at the end and later tests get English again.
  QCoreApplication::installTranslator(&german);
  EXPECT_EQ(match_detail(match("dark", "dark-settings-differ", {"gain", "set_temp_c"})).toStdString(),
            "Vorhandene Darks weichen ab in: Gain, Temperatur.");
  EXPECT_EQ(match_detail(match("dark_flat", "dark-flat-exposure", {"bias"})).toStdString(),
            "Keine Darkflats mit der Belichtungszeit der Flats. Ein Bias könnte sie ersetzen.");
  EXPECT_EQ(match_detail(match("bias", "short", {"12×"}, 12)).toStdString(), "12 von 30 · 12×");
  // A match without a reason shows its label as it stands, in any language.
  EXPECT_EQ(match_detail(match("dark", "", {}, 40, "40× · 300 s")).toStdString(), "40× · 300 s");
  QCoreApplication::removeTranslator(&german);
}

}  // namespace
