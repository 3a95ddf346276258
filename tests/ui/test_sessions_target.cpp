// The target choice dialog and the texts it shows: positions, candidate lines, object types.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTranslator>
#include <cmath>
#include <limits>

#include "platform/fs.hpp"
#include "ui/kit_support.hpp"
#include "ui/nights/object_types.hpp"
#include "ui/nights/target_dialog.hpp"

using namespace corvane;
using namespace corvane::ui::nights;
using target_identification::SessionCandidate;

namespace {

using TargetDialogTest = test::KitTest;

// Builds a catalogue hit for the dialog tests. The separation is given in arcminutes, as the
// candidate lines show it, but stored in degrees, so 3.0 becomes 0.05.
catalog::Match match(const std::string& name, const std::string& common, const std::string& type,
                     double separation_arcmin) {
  catalog::Match m;
  m.obj.name = name;
  // An empty common name leaves the list of names untouched, which is how the tests get a line
  // without the part in parentheses.
  if (!common.empty()) m.obj.names = {common};
  m.obj.type = type;
  m.separation_deg = separation_arcmin / 60.0;
  return m;
}

// Builds a block of 24 lights from one night. The defaults give it a position but no matches; pass
// std::nullopt for both coordinates to get a block whose position is unknown.
SessionCandidate candidate(std::vector<catalog::Match> matches = {}, std::optional<double> ra = 83.8221,
                           std::optional<double> dec = -5.3911) {
  return SessionCandidate{.session_id = 7,
                          .night = "2024-01-10",
                          .lights = 24,
                          .ra_deg = ra,
                          .dec_deg = dec,
                          .matches = std::move(matches)};
}

// Rounding to a tenth of a second has to come before the split into hours, minutes and seconds, so
// that a carry runs through all the fields. The first row: 83.8221° times 240 is 20117.304 s,
// which rounds to 20117.3 and splits into 5 h, 35 min and 17.3 s. In the fourth row 59 min 59.96 s
// becomes 3600.0 s and reads 01h 00m 00.0s. A missing or NaN coordinate turns the whole text into
// "unknown", even if the other one is valid.
TEST(TargetPosition, IsRoundedBeforeItIsSplit) {
  const QString three(QStringLiteral("   "));
  const struct {
    std::optional<double> ra;
    std::optional<double> dec;
    QString text;
  } cases[] = {
      {83.8221, -5.3911, QStringLiteral("05h 35m 17.3s") + three + QStringLiteral("-05° 23′ 28.0″")},
      {10.6847, 41.2687, QStringLiteral("00h 42m 44.3s") + three + QStringLiteral("+41° 16′ 07.3″")},
      // 59.97 seconds round up into the next minute, never to "60.0".
      {0.249875, 0.0, QStringLiteral("00h 01m 00.0s") + three + QStringLiteral("+00° 00′ 00.0″")},
      {15.0 * (59.0 + 59.96 / 60.0) / 60.0, 10.0 + 59.0 / 60.0 + 59.97 / 3600.0,
       QStringLiteral("01h 00m 00.0s") + three + QStringLiteral("+11° 00′ 00.0″")},
      // Just short of a full circle is 0h, and a right ascension outside 0..360 goes around.
      {359.99999, -89.99999, QStringLiteral("00h 00m 00.0s") + three + QStringLiteral("-90° 00′ 00.0″")},
      {-15.0, 0.5, QStringLiteral("23h 00m 00.0s") + three + QStringLiteral("+00° 30′ 00.0″")},
      {std::nullopt, 10.0, QStringLiteral("unknown")},
      {10.0, std::nullopt, QStringLiteral("unknown")},
      {std::numeric_limits<double>::quiet_NaN(), 10.0, QStringLiteral("unknown")},
  };
  for (const auto& c : cases) {
    // The expected text labels the row in a failure message; the two "unknown" rows and the NaN
    // row share a label.
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(format_position(c.ra, c.dec), c.text);
  }
}

// A code is looked up as a whole and with its case: "*", "**" and "*Ass" are three different
// types, and "g" is not "G". A code without a wording comes back as it is, so an unfamiliar type
// stays readable.
TEST(TargetPosition, ObjectTypesAreWordedWhenShown) {
  const struct {
    std::optional<QString> code;
    QString word;
  } cases[] = {
      {std::nullopt, QString()},
      {QString(), QString()},
      {"G", "Galaxy"},
      {"Cl+N", "Cluster with nebula"},
      {"*Ass", "Stellar association"},
      {"**", "Double star"},
      {"*", "Star"},
      {"g", "g"},
      {"Dup", "Dup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code.value_or("none").toStdString());
    // QString compares null and empty as equal, so the first two rows accept either form.
    EXPECT_EQ(type_name(c.code), c.word);
  }
}

// Exact halves go to the even neighbour: 12.5 gives 12 while 13.5 gives 14. Plain rounding up
// would show 13 for the first line.
TEST(TargetPosition, CandidateLinesRoundTheSeparationToEven) {
  EXPECT_EQ(candidate_text(match("M 42", "Orion Nebula", "HII", 12.5)),
            QStringLiteral("M 42 (Orion Nebula) - 12′ from centre, HII region"));
  EXPECT_EQ(candidate_text(match("NGC 1977", "", "RfN", 13.5)),
            QStringLiteral("NGC 1977 - 14′ from centre, Reflection nebula"));
  // A missing type shows as "?" here, although type_name() gives an empty text for it; otherwise
  // the line would end in a bare comma.
  EXPECT_EQ(candidate_text(match("X 1", "", "", 1.0)), QStringLiteral("X 1 - 1′ from centre, ?"));
  EXPECT_EQ(candidate_text(match("X 2", "", "Dup", 1.0)), QStringLiteral("X 2 - 1′ from centre, Dup"));
}

// With neither a position nor matches, the typed name is the one way to a result. The OK button
// and selected_name() must agree at each step: disabled goes with no name, enabled with a name.
TEST_F(TargetDialogTest, ABlockWithoutPositionWaitsForATypedName) {
  TargetDialog dialog(candidate({}, std::nullopt, std::nullopt));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Target of 2024-01-10"));
  EXPECT_EQ(dialog.position()->text(), QStringLiteral("unknown"));
  EXPECT_EQ(dialog.caption()->text(), QStringLiteral("24 lights, no target in the header."));
  EXPECT_FALSE(dialog.caption()->isEnabled());
  // The dialog is not shown in this test, so isVisible() would be false for every child.
  // isVisibleTo() tells whether the child would appear once the dialog does.
  EXPECT_FALSE(dialog.candidates()->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.no_match()->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.ok_button()->isEnabled());
  EXPECT_EQ(dialog.selected_name(), std::nullopt);

  // The field is trimmed before it is judged, so three blanks count as empty and do not enable OK.
  dialog.name_field()->setText(QStringLiteral("   "));
  EXPECT_FALSE(dialog.ok_button()->isEnabled());
  dialog.name_field()->setText(QStringLiteral("  Sh2 155 "));
  EXPECT_TRUE(dialog.ok_button()->isEnabled());
  // The outer blanks are dropped but the one inside the name stays.
  EXPECT_EQ(dialog.selected_name(), QStringLiteral("Sh2 155"));
}

// Without a night the title ends in "?" in place of the date, and a count of one takes the
// singular "light". The caption speaks of the missing target even though this block has a
// position.
TEST_F(TargetDialogTest, OneLightWithoutANightReadsAsSuch) {
  SessionCandidate one = candidate();
  one.night.reset();
  one.lights = 1;
  TargetDialog dialog(one);
  EXPECT_TRUE(dialog.windowTitle().endsWith(QLatin1Char('?')));
  EXPECT_EQ(dialog.caption()->text(), QStringLiteral("1 light, no target in the header."));
  EXPECT_GE(dialog.minimumWidth(), 480);
}

// Walks one dialog through its two sources of a name, the list and the text field. The steps build
// on each other, since each one starts from the selection the previous one left behind.
TEST_F(TargetDialogTest, TheListAndTheTypedNameNeverBothLookChosen) {
  TargetDialog dialog(candidate({match("M 42", "Orion Nebula", "HII", 3.0), match("M 43", "", "HII", 7.4)}));
  dialog.show();
  // The clicks further down use the item rectangles of the list, so the window has to be laid out
  // and on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QListWidget* list = dialog.candidates();
  ASSERT_EQ(list->count(), 2);
  // 7.4 arcminutes round down to 7, and the empty common name leaves no parentheses.
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("M 43 - 7′ from centre, HII region"));
  EXPECT_FALSE(dialog.no_match()->isVisible());
  // The best candidate is chosen at opening.
  EXPECT_TRUE(dialog.ok_button()->isEnabled());
  EXPECT_EQ(dialog.selected_name(), QStringLiteral("M 42"));

  // Blanks are no name and leave the choice alone.
  dialog.name_field()->setText(QStringLiteral("  "));
  EXPECT_TRUE(list->item(0)->isSelected());
  EXPECT_EQ(dialog.selected_name(), QStringLiteral("M 42"));

  // Typed text wins and clears the list's choice.
  dialog.name_field()->setText(QStringLiteral("  M 42  "));
  // The typed name equals the first entry, so selected_name() alone could not tell the two sources
  // apart. The empty selection shows that the field now supplies the name.
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_EQ(dialog.selected_name(), QStringLiteral("M 42"));

  dialog.name_field()->clear();
  // Emptying the field does not bring back the earlier choice; the user has to pick again, and
  // until then OK stays disabled.
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_FALSE(dialog.ok_button()->isEnabled());
  EXPECT_EQ(dialog.selected_name(), std::nullopt);

  // Clicking the entry that is still current chooses it again.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  // The current row did not change with this click, so a reaction tied to row changes alone would
  // miss it and leave OK disabled.
  EXPECT_TRUE(dialog.ok_button()->isEnabled());
  EXPECT_EQ(dialog.selected_name(), QStringLiteral("M 42"));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(dialog.selected_name(), QStringLiteral("M 43"));
}

// The name must reach both the list entry and the result unchanged, with nothing escaped, stripped
// or interpreted on the way.
TEST_F(TargetDialogTest, OutsideNamesShowLiterally) {
  TargetDialog dialog(candidate({match(test::HOSTILE.toStdString(), "", "G", 1.0)}));
  EXPECT_EQ(dialog.candidates()->item(0)->text(), test::HOSTILE + QStringLiteral(" - 1′ from centre, Galaxy"));
  EXPECT_EQ(dialog.selected_name(), test::HOSTILE);
}

TEST_F(TargetDialogTest, TextsFollowTheInstalledLanguage) {
  QTranslator german;
  // A failed load ends the test here, before the translator is installed.
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  // Both the type name and the dialog have to be made while the translator is installed, because
  // that is when their texts are looked up. The checks run after its removal on strings already
  // composed.
  const QString galaxy = type_name(QStringLiteral("G"));
  TargetDialog dialog(candidate({}, std::nullopt, std::nullopt));
  QCoreApplication::removeTranslator(&german);
  EXPECT_EQ(galaxy, QStringLiteral("Galaxie"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ziel von 2024-01-10"));
  // The position text stays English even under the German translation.
  EXPECT_EQ(dialog.position()->text(), QStringLiteral("unknown"));
}

}  // namespace
