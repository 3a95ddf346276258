/*
 * Extracts single values from text alone, without running a program or opening a file. The SID is
 * required and its absence raises, while a missing description is an ordinary answer of none.
 */
#include <QString>
#include <QXmlStreamReader>

#include <regex>
#include <string>
#include <vector>

#include "domain/backup/schedule/systemd.hpp"
#include "domain/backup/schedule/windows.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

// The readers of what the system's scheduler programs answer and of unit files found on disk;
// kept apart from the programs themselves so the fuzzer links only these.
namespace corvane::backup_windows {

std::string parse_sid(const std::string& csv) {
  const std::string line = csv.substr(0, csv.find_first_of("\r\n"));
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Two quotes inside a quoted field stand for one; the extra step keeps the second from
      // closing the field.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  static const std::regex sid("S-[0-9]+(-[0-9]+)+");
  if (fields.size() < 2 || !std::regex_match(fields[1], sid)) throw ValueError(INVALID_SID);
  return fields[1];
}

// The path holds the names of the open elements, so a Description at another depth or under
// another parent is passed over. Broken XML ends the loop and gives none, unless the description
// came before the break.
std::optional<std::string> task_description(const std::string& xml) {
  QXmlStreamReader reader(QString::fromStdString(xml));
  std::vector<QString> path;
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      path.push_back(reader.name().toString());
      if (path.size() == 3 && path[0] == "Task" && path[1] == "RegistrationInfo" && path[2] == "Description") {
        return reader.readElementText().toStdString();
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (!path.empty()) path.pop_back();
    }
  }
  return std::nullopt;
}

}  // namespace corvane::backup_windows

namespace corvane::backup_systemd {

std::optional<std::string> unit_description(std::string_view text) {
  std::optional<std::string> found;
  // Later matches overwrite earlier ones, in whichever section they stand.
  for (const std::string& line : split(text, "\n")) {
    const std::string trimmed = strip(line);
    if (trimmed.rfind("Description=", 0) == 0) found = trimmed.substr(12);
  }
  return found;
}

}  // namespace corvane::backup_systemd
