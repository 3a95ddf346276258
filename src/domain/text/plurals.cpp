/*
 * Builds each counted noun by choosing the English singular or plural, translating it under the
 * context "Plurals" and putting the number in afterwards.
 */
#include "domain/text/plurals.hpp"

#include <QCoreApplication>

namespace corvane::plurals {
namespace {

std::string counted(int64_t count, const char* singular, const char* plural, const char* disambiguation = nullptr) {
  // Only exactly 1 takes the singular, so 0 reads "0 files". The number is filled in after the
  // lookup, because the catalogue entry is found by the text that still holds the place; a
  // translation may move the place but must keep it, or the count is not shown.
  QString text = QCoreApplication::translate("Plurals", count == 1 ? singular : plural, disambiguation);
  return text.replace(QStringLiteral("{count}"), QString::number(count)).toStdString();
}

}  // namespace

std::string files(int64_t n) { return counted(n, "{count} file", "{count} files"); }
std::string frames(int64_t n) { return counted(n, "{count} frame", "{count} frames"); }
std::string lights(int64_t n) { return counted(n, "{count} light", "{count} lights"); }
std::string subframes(int64_t n) {
  return counted(n, "{count} subframe", "{count} subframes");
}
std::string nights(int64_t n) { return counted(n, "{count} night", "{count} nights"); }
// The disambiguation makes this a separate catalogue entry from nights, although the English texts
// are the same.
std::string nights_after_preposition(int64_t n) {
  return counted(n, "{count} night",
                 "{count} nights", "after a preposition");
}
std::string projects_after_preposition(int64_t n) {
  return counted(n, "{count} project",
                 "{count} projects", "after a preposition");
}
std::string sessions(int64_t n) {
  return counted(n, "{count} session", "{count} sessions");
}
std::string observing_sessions(int64_t n) {
  return counted(n, "{count} observing session",
                 "{count} observing sessions");
}
std::string projects(int64_t n) {
  return counted(n, "{count} project", "{count} projects");
}
std::string cameras(int64_t n) { return counted(n, "{count} camera", "{count} cameras"); }
std::string raw_files(int64_t n) {
  return counted(n, "{count} raw file", "{count} raw files");
}

}  // namespace corvane::plurals
