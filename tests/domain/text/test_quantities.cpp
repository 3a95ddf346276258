/*
 * Pins the exact texts that the counted nouns and the quantity formatters return, mostly as tables
 * of input and expected output. The date tests change process-wide state: the default locale, the
 * installed translators and, in one test, the time zone. They set the locale to C and take their
 * translator out again at the end, because later tests in the same process share that state.
 * German output needs the German catalogue installed as well as the German locale; the locale
 * alone leaves dates in the English shape.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <ctime>

#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "platform/fs.hpp"
#include "util/error.hpp"

using namespace corvane;

TEST(CountedNouns, SingularOnlyForExactlyOne) {
  EXPECT_EQ(plurals::files(1), "1 file");
  EXPECT_EQ(plurals::files(0), "0 files");
  EXPECT_EQ(plurals::lights(1234), "1234 lights");
  // The singular is chosen on the signed value, so -1 takes the plural and keeps its sign.
  EXPECT_EQ(plurals::lights(-1), "-1 lights");
  EXPECT_EQ(plurals::nights_after_preposition(1), "1 night");
  EXPECT_EQ(plurals::nights(1), "1 night");
  EXPECT_EQ(plurals::observing_sessions(2), "2 observing sessions");
  EXPECT_EQ(plurals::raw_files(1), "1 raw file");
}

// Seconds are rounded to whole minutes first and split into hours afterwards: 3570 s is 59.5 min,
// which goes to the even 60 and shows as "1 h 00 min". Likewise 90 s (1.5) and 150 s (2.5) both
// give 2. Hours never roll over into days.
TEST(Durations, WholeMinutesHalvesToEven) {
  const std::pair<double, const char*> cases[] = {
      {0, "0 min"},           {30, "0 min"},          {90, "2 min"},          {150, "2 min"},
      {3569, "59 min"},       {3570, "1 h 00 min"},   {3630, "1 h 00 min"},   {45296, "12 h 35 min"},
      {469200, "130 h 20 min"}, {43500, "12 h 05 min"},
  };
  for (auto [s, text] : cases) EXPECT_EQ(quantities::format_duration(s), text) << s;
}

// One byte below a megabyte is still counted in KB and rounds to "1024 KB". KB has no decimals and
// rounds halves to even (1.5 and 2.5 both give 2), larger units have one decimal, and TB is the
// last unit, so 1024 TB stays in TB.
TEST(Sizes, UnitsChosenOnTheUnroundedValue) {
  // 64-bit constants, since TB is 2^40 and the products in the table go up to 2^51.
  const int64_t KB = 1024, MB = KB * KB, GB = MB * KB, TB = GB * KB;
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 B"},          {512, "512 B"},         {1023, "1023 B"},        {1024, "1 KB"},
      {1536, "2 KB"},      {2560, "2 KB"},         {MB - 1, "1024 KB"},     {MB, "1.0 MB"},
      {GB - 1, "1024.0 MB"}, {3973000000LL, "3.7 GB"}, {TB * KB, "1024.0 TB"}, {TB * 2 * KB, "2048.0 TB"},
  };
  for (auto [b, text] : cases) EXPECT_EQ(quantities::format_bytes(b), text) << b;
}

// Halves round to even (12.5 to 12, 37.5 to 38), then a true part is held between 1 and 99: 1 of
// 200 would round to 0 and shows 1, 199 of 200 would round to 100 and shows 99. An empty whole
// gives 0 instead of a division by zero.
TEST(Percents, AShareNeverReadsAsAllOrNothingWhenItIsNot) {
  struct Case {
    int64_t part;
    int64_t whole;
    int64_t percent;
  };
  const Case cases[] = {
      {0, 0, 0},     {0, 10, 0},      {1, 8, 12},   {1, 200, 1},  {1, 1000, 1},   {5, 8, 62},
      {3, 8, 38},    {199, 200, 99},  {535, 536, 99}, {999, 1000, 99}, {10, 10, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(quantities::whole_percent(c.part, c.whole), c.percent) << c.part << "/" << c.whole;
}

TEST(LocalTimes, StoredTimestampsInLocalTime) {
  setenv("TZ", "Europe/Berlin", 1);
  // Makes the C library take up the changed TZ. Berlin is one hour ahead of UTC in December, hence
  // 20:40 becomes 21:40 below.
  tzset();
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(quantities::local_time(std::nullopt), "—");
  EXPECT_EQ(quantities::local_time(std::string()), "—");
  // Without the German catalogue the date keeps the English shape; the time follows the locale.
  EXPECT_EQ(quantities::local_time(std::string("2026-12-13T20:40:00+00:00")), "Dec 13, 2026 · 21:40");
  // The fraction is dropped, never rounded up.
  EXPECT_EQ(quantities::local_time(std::string("2026-12-13T20:03:07.900000+00:00"), true),
            "Dec 13, 2026 · 21:03:07");
  // A timestamp without an offset is read as local time already, so it is not shifted.
  EXPECT_EQ(quantities::local_time(std::string("2026-12-13T21:40:00"), false), "Dec 13, 2026 · 21:40");
  // One time shape in English whatever the locale's own short format: no seconds, no AM/PM.
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
    QLocale::setDefault(locale);
    EXPECT_EQ(quantities::local_time(std::string("2026-12-13T20:40:05+00:00")), "Dec 13, 2026 · 21:40")
        << locale.name().toStdString();
  }
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QTranslator german;
  ASSERT_TRUE(german.load(QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  EXPECT_EQ(quantities::local_time(std::string("2026-12-13T20:40:00+00:00")), "13.12.2026 · 21:40");
  QCoreApplication::removeTranslator(&german);
  // Unlike the date-only functions, which hand back text they cannot read, this one throws.
  EXPECT_THROW(quantities::local_time(std::string("yesterday")), ValueError);
  QLocale::setDefault(QLocale::c());
  unsetenv("TZ");
  tzset();
}

TEST(LongDates, OneShapePerLanguage) {
  // English is one shape whatever the locale's own long format says.
  for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale::c()}) {
    QLocale::setDefault(locale);
    EXPECT_EQ(quantities::long_date("2024-03-06"), "Wednesday, March 6, 2024") << locale.name().toStdString();
    EXPECT_EQ(quantities::long_date("2024-01-10"), "Wednesday, January 10, 2024");
  }
  QTranslator german;
  ASSERT_TRUE(german.load(QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(quantities::long_date("2024-03-06"), "Mittwoch, 6. März 2024");
  EXPECT_EQ(quantities::long_date("2024-01-10"), "Mittwoch, 10. Januar 2024");
  QCoreApplication::removeTranslator(&german);
  QLocale::setDefault(QLocale::c());
  // Not a date: shown as it stands.
  EXPECT_EQ(quantities::long_date("unknown night"), "unknown night");
  // Empty text counts as not a date and stays empty.
  EXPECT_EQ(quantities::long_date(""), "");
}

// Each case pairs a catalogue with a locale, because the language of the text follows the
// catalogue and not the locale.
TEST(ShortDates, OneShapePerLanguageWhateverTheLocale) {
  struct Case {
    const char* language;  // the catalogue installed; "en" installs none
    QLocale locale;
    const char* iso;
    const char* short_date;
    const char* weekday_date;
  };
  const Case cases[] = {
      {"en", QLocale(QLocale::English, QLocale::UnitedStates), "2026-12-17", "Dec 17, 2026", "Thu, Dec 17, 2026"},
      {"en", QLocale(QLocale::English, QLocale::UnitedKingdom), "2026-01-05", "Jan 5, 2026", "Mon, Jan 5, 2026"},
      // An English interface under a German system locale still reads English.
      {"en", QLocale(QLocale::German, QLocale::Germany), "2026-12-17", "Dec 17, 2026", "Thu, Dec 17, 2026"},
      {"de", QLocale(QLocale::German, QLocale::Germany), "2026-12-17", "17.12.2026", "Do., 17.12.2026"},
      {"de", QLocale(QLocale::German, QLocale::Germany), "2026-01-05", "05.01.2026", "Mo., 05.01.2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.iso);
    QTranslator german;
    if (std::string(c.language) == "de") {
      ASSERT_TRUE(german.load(QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
      QCoreApplication::installTranslator(&german);
    }
    QLocale::setDefault(c.locale);
    EXPECT_EQ(quantities::short_date(c.iso), c.short_date);
    EXPECT_EQ(quantities::weekday_date(c.iso), c.weekday_date);
    // Also runs for the English cases, where nothing was installed; Qt then just returns false.
    QCoreApplication::removeTranslator(&german);
  }
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(quantities::short_date("not a night"), "not a night");
  EXPECT_EQ(quantities::weekday_date(""), "");
}
