#pragma once
// One shape for every duration, size and stored timestamp shown in the program.

#include <QLocale>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane::quantities {

// "45 min", "12 h 05 min": whole minutes, halves to the even minute; units untranslated.
std::string format_duration(double seconds);
// "512 B", "2 KB", "1.0 MB" … "2048.0 TB": steps of 1024 chosen on the unrounded value;
// B and KB without decimals, larger units with one.
std::string format_bytes(int64_t bytes);
// `part` of `whole` as a whole percent, halves to even; never 100 while part is short of whole
// and never 0 while part is above 0, so a share always reads as what it is (0 for no whole).
int64_t whole_percent(int64_t part, int64_t whole);
// A stored timestamp in local time: "<short_date> · <short time>" (or "HH:mm:ss" with
// `seconds`), the short time one pattern per interface language like the date ("21:40" in
// English and German, never with seconds); "—" for none or empty text. Text that is not ISO-8601
// raises ValueError; text without an offset is taken as local time.
std::string local_time(const std::optional<std::string>& stamp, bool seconds = false);

// A calendar day written out, the one long date of the program: "Wednesday, March 6, 2024" in
// English, "Mittwoch, 6. März 2024" in German. The pattern comes from the installed catalogue
// (context "Dates"); without a translation the English pattern and English names are used
// whatever the locale, so one language never shows two shapes. `iso_date` is "YYYY-MM-DD";
// any other text is returned as it is.
std::string long_date(const std::string& iso_date);
// The one short date of the program, in the same way: "Dec 17, 2026" in English, "17.12.2026"
// in German; stored timestamps shown by local_time use it too.
std::string short_date(const std::string& iso_date);
// The short date after the short weekday name: "Thu, Dec 17, 2026", "Do., 17.12.2026".
std::string weekday_date(const std::string& iso_date);
// The locale whose month and weekday names match the installed catalogue (context "Dates"):
// English without a translation, whatever the system's locale. Calendars take their names from it.
QLocale date_names();

}  // namespace corvane::quantities
