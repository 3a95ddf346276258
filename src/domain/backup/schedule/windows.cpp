/*
 * Keeps one Task Scheduler task per data folder in step with whether background automation is
 * wanted. The name from identity is also written as the task's description, and sync_task reads it
 * back to prove ownership before it deletes or replaces anything. To create a task, it looks up
 * the user's SID, builds the XML, encodes it as UTF-16 in a temporary file and hands that to
 * schtasks.
 */
#include "domain/backup/schedule/windows.hpp"

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <fstream>
#include <regex>

#include "db/engine.hpp"
#include "platform/fs.hpp"
#include "platform/system_programs.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_windows {

namespace {

constexpr const char* TASK_NAMESPACE = "http://schemas.microsoft.com/windows/2004/02/mit/task";
constexpr const char* SCHTASKS = "schtasks.exe";

// Turns a non-zero exit into a RuntimeError that names the program, so the command must have at
// least one element. The query in sync_task doesn't go through here, because there a failing exit
// is an ordinary answer.
platform::ProgramOutput checked(const std::vector<std::string>& command) {
  auto output = platform::run_program(command);
  if (output.exit_code != 0) {
    throw RuntimeError(platform::failure_text(command.front(), output, platform::decode_console_output));
  }
  return output;
}

class ScheduledTask : public backup_platform::BackgroundTask {
 public:
  bool available() override {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
  }
  void sync(bool needed, const fs::path& data_folder) override { sync_task(needed, data_folder); }
};

}  // namespace

// The result must stay the same for the same folder: a change to any step here gives a new name,
// and the task registered under the old one would no longer be found. Under the Windows rules
// C:/Data/App and c:\data\app give the same name.
std::string identity(const fs::path& data_folder, PathRules rules) {
  // Explicit rules take the folder as written (it may name another system's path).
  std::string text = data_folder.string();
  // Native makes the path absolute first, so the name doesn't depend on the working directory. The
  // normalisation works on the text alone and doesn't follow links.
  if (rules == PathRules::Native) {
    text = fs::absolute(data_folder).lexically_normal().string();
#ifdef _WIN32
    rules = PathRules::Windows;
#else
    rules = PathRules::Posix;
#endif
  }
  if (rules == PathRules::Windows) {
    text = QString::fromStdString(text).replace('/', '\\').toLower().toStdString();
  }
  return "CORVANE-Backup-" + sha256_hex(text).substr(0, 16);
}

std::vector<std::string> own_command() { return {platform::executable_path().string()}; }

std::vector<std::string> dispatcher_command(const fs::path& data_folder,
                                            const std::optional<std::vector<std::string>>& command) {
  std::vector<std::string> out = command ? *command : own_command();
  out.insert(out.end(), {"--backup-schedule", "--profile", data_folder.string()});
  return out;
}

std::string windows_arguments(const std::vector<std::string>& arguments) {
  std::string out;
  for (const std::string& argument : arguments) {
    if (!out.empty()) out += ' ';
    const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
    if (quote) out += '"';
    size_t backslashes = 0;
    for (char c : argument) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      if (c == '"') {
        out.append(backslashes * 2 + 1, '\\');
      } else {
        out.append(backslashes, '\\');
      }
      backslashes = 0;
      out += c;
    }
    // Backslashes before the closing quote are doubled so that it stays a quote.
    out.append(quote ? backslashes * 2 : backslashes, '\\');
    if (quote) out += '"';
  }
  return out;
}

std::string task_xml(const fs::path& data_folder, const std::string& sid,
                     const std::optional<std::vector<std::string>>& command) {
  const std::vector<std::string> full = dispatcher_command(data_folder, command);
  // The definition keeps the program and its arguments in separate elements, so the first entry is
  // split off here and goes into Command below.
  const std::vector<std::string> arguments(full.begin() + 1, full.end());
  QDateTime start = QDateTime::fromMSecsSinceEpoch(clock::now_ms(), Qt::LocalTime);
  // With the seconds cleared the start is not in the future and the repeats fall on whole minutes:
  // 14:37:52 becomes 14:37:00.
  start.setTime(QTime(start.time().hour(), start.time().minute(), 0));
  const QString q = QString::fromLatin1(TASK_NAMESPACE);
  QString body;
  QXmlStreamWriter xml(&body);
  xml.setAutoFormatting(true);
  const auto text = [&](const char* name, const QString& value) { xml.writeTextElement(q, name, value); };
  xml.writeDefaultNamespace(q);
  xml.writeStartElement(q, "Task");
  xml.writeAttribute("version", "1.2");
  xml.writeStartElement(q, "RegistrationInfo");
  text("Description", QString::fromStdString(identity(data_folder)));
  xml.writeEndElement();
  xml.writeStartElement(q, "Triggers");
  xml.writeStartElement(q, "CalendarTrigger");
  text("Enabled", "true");
  text("StartBoundary", start.toString("yyyy-MM-ddTHH:mm:ss"));
  // The trigger repeats each minute for one day, and the daily schedule below starts it again, so
  // the runs go on without a gap.
  xml.writeStartElement(q, "Repetition");
  text("Interval", "PT1M");
  text("Duration", "P1D");
  text("StopAtDurationEnd", "false");
  xml.writeEndElement();
  xml.writeStartElement(q, "ScheduleByDay");
  text("DaysInterval", "1");
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeStartElement(q, "Principals");
  xml.writeStartElement(q, "Principal");
  xml.writeAttribute("id", "CurrentUser");
  text("UserId", QString::fromStdString(sid));
  // An interactive token needs no stored password, but the task then runs only while this user is
  // logged on.
  text("LogonType", "InteractiveToken");
  text("RunLevel", "LeastPrivilege");
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeStartElement(q, "Settings");
  // A start that comes while the last run is still working is dropped, so a backup longer than a
  // minute isn't started twice. The PT0S limit below means no time limit, so a long run isn't cut
  // off.
  text("MultipleInstancesPolicy", "IgnoreNew");
  text("DisallowStartIfOnBatteries", "false");
  text("StopIfGoingOnBatteries", "false");
  text("AllowHardTerminate", "false");
  text("StartWhenAvailable", "true");
  text("Enabled", "true");
  text("Hidden", "true");
  text("ExecutionTimeLimit", "PT0S");
  xml.writeEndElement();
  xml.writeStartElement(q, "Actions");
  // The context must equal the id of the principal above, or the action has no account to run
  // under.
  xml.writeAttribute("Context", "CurrentUser");
  xml.writeStartElement(q, "Exec");
  text("Command", QString::fromStdString(full.front()));
  text("Arguments", QString::fromStdString(windows_arguments(arguments)));
  text("WorkingDirectory", QString::fromStdString(fs::path(full.front()).parent_path().string()));
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndElement();
  // The declaration is added by hand because the writer was never asked for one. It names UTF-16
  // while this string is still UTF-8, so the text must pass through utf16_file before it is
  // stored.
  return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body.toStdString() + "\n";
}

std::string utf16_file(const std::string& text) {
  const QString value = QString::fromStdString(text);
  std::string out("\xFF\xFE", 2);
  // Each code unit is written low byte first, so A becomes 41 00. A character outside the basic
  // plane is already two units and stays a pair.
  for (const QChar c : value) {
    const char16_t unit = c.unicode();
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

bool needed(db::Session& db) {
  // The background flag alone isn't enough: the job must also have a backup, check, test or launch
  // check switched on. One such row settles the answer for the whole profile.
  return db.scalar(
             "SELECT 1 FROM backup_schedule s JOIN backup_job j ON j.id = s.job_id "
             "WHERE j.deleted_at IS NULL AND s.background = 1 AND (s.enabled = 1 OR s.check_days > 0 "
             "OR s.test_days > 0 OR s.test_after_backup = 1 OR s.startup_check = 'launch') LIMIT 1")
      .has_value();
}

void sync_task(bool needed, const fs::path& data_folder) {
  const std::string name = identity(data_folder);
  const auto query = platform::run_program({SCHTASKS, "/Query", "/TN", name, "/XML"});
  bool owned = false;
  // A failed query is taken as no task of this name. A task that exists but carries another
  // description stops the whole step, even when nothing is needed.
  if (query.exit_code == 0) {
    owned = task_description(platform::decode_console_output(query.out)) == name;
    if (!owned) throw RuntimeError(FOREIGN_TASK);
  }
  if (!needed) {
    if (owned) checked({SCHTASKS, "/Delete", "/TN", name, "/F"});
    return;
  }
  const auto who = checked({"whoami.exe", "/user", "/fo", "csv", "/nh"});
  const std::string sid = parse_sid(platform::decode_console_output(who.out));
  // Owner-only on every system; the folder goes with the object.
  QTemporaryDir folder(QDir::tempPath() + "/corvane-backup-task-XXXXXX");
  if (!folder.isValid()) throw OSError("cannot create a temporary folder: " + folder.errorString().toStdString());
  const fs::path file = fs::path(folder.path().toStdString()) / "task.xml";
  {
    // The inner block closes the file before schtasks opens it.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << utf16_file(task_xml(data_folder, sid));
    if (!out.flush()) throw_os_error(errno, file.string());
  }
  // The /F switch replaces an existing task without asking, which is why ownership has to be
  // settled above.
  checked({SCHTASKS, "/Create", "/TN", name, "/XML", file.string(), "/F"});
}

std::shared_ptr<backup_platform::BackgroundTask> scheduled_task() { return std::make_shared<ScheduledTask>(); }

}  // namespace corvane::backup_windows
