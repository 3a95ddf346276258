/*
 * Keeps the user units that start the dispatcher in line with whether a background start is
 * needed. sync reads the descriptions of both unit files and refuses if either is foreign before
 * it changes anything. Installing writes the files and then tells the user manager; removing stops
 * the timer first and deletes the files afterwards.
 */
#include "domain/backup/schedule/systemd.hpp"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "domain/backup/schedule/windows.hpp"
#include "platform/fs.hpp"
#include "platform/system_programs.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::backup_systemd {

namespace {

constexpr const char* SYSTEMCTL = "systemctl";

platform::ProgramOutput systemctl(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{SYSTEMCTL, "--user"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  auto output = platform::run_program(command);
  if (output.exit_code != 0) throw RuntimeError(platform::failure_text(SYSTEMCTL, output));
  return output;
}

// The unit's Description, or none when the file is absent; a file that cannot be read raises.
std::optional<std::string> description_of(const fs::path& unit) {
  std::error_code error;
  // The link itself is examined, so a dangling link counts as present and raises when opened
  // instead of passing for an absent unit.
  if (!fs::exists(fs::symlink_status(unit, error))) return std::nullopt;
  std::ifstream in(unit, std::ios::binary);
  if (!in) throw_os_error(errno, unit.string());
  std::stringstream text;
  text << in.rdbuf();
  // A unit without a description is not ours either.
  return unit_description(text.str()).value_or("");
}

// Replaces the unit in one step: a reader sees the old text or the new one, never a part.
void publish(const fs::path& unit, const std::string& text) {
  // The scratch file lies in the unit's own folder because a rename replaces its target in one
  // step only within one file system.
  const fs::path scratch = unit.parent_path() / ("." + unit.filename().string() + ".tmp");
  {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw_os_error(errno, scratch.string());
  }
  // The text reaches the disk before the rename and the folder entry after it; otherwise a power
  // cut could leave the unit's name on an empty file.
  platform::fsync_file(scratch);
  fs::rename(scratch, unit);
  platform::fsync_dir(unit.parent_path());
}

class Timer : public backup_platform::BackgroundTask {
 public:
  bool available() override { return backup_systemd::available(); }
  void sync(bool needed, const fs::path& data_folder) override { backup_systemd::sync(needed, data_folder); }
};

}  // namespace

fs::path unit_folder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config && fs::path(config).is_absolute()) return fs::path(config) / "systemd" / "user";
  return fs::path(QDir::homePath().toStdString()) / ".config" / "systemd" / "user";
}

std::string quoted(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '%': out += "%%"; break;
      case '$': out += "$$"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// The command must hold at least the program, whose folder becomes the working folder. A oneshot
// service counts as starting until the dispatcher exits, so a timer tick during a long run starts
// no second one.
std::string service_text(const std::string& identity, const std::vector<std::string>& command) {
  std::string exec;
  for (const std::string& word : command) exec += (exec.empty() ? "" : " ") + quoted(word);
  std::string folder = fs::path(command.front()).parent_path().string();
  std::string escaped;
  for (char c : folder) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return "[Unit]\nDescription=" + identity +
         "\n\n[Service]\nType=oneshot\nExecStart=" + exec + "\nWorkingDirectory=" + escaped +
         "\nTimeoutStartSec=infinity\n";
}

// The timer names no service, so systemd starts the one with the same base name. AccuracySec is
// set because its default of one minute is as long as the interval itself.
std::string timer_text(const std::string& identity) {
  return "[Unit]\nDescription=" + identity +
         "\n\n[Timer]\nOnCalendar=minutely\nPersistent=true\nAccuracySec=1s\n\n[Install]\nWantedBy=timers.target\n";
}

bool available() {
  try {
    return platform::run_program({SYSTEMCTL, "--user", "show-environment"}).exit_code == 0;
  } catch (const std::exception&) {
    return false;
  }
}

void sync(bool needed, const fs::path& data_folder, const std::optional<std::vector<std::string>>& command) {
  const std::string name = backup_windows::identity(data_folder);
  const fs::path folder = unit_folder();
  const fs::path service = folder / (name + ".service");
  const fs::path timer = folder / (name + ".timer");
  const auto service_owner = description_of(service);
  const auto timer_owner = description_of(timer);
  for (const auto& owner : {service_owner, timer_owner}) {
    // A unit without a description yields an empty text, which differs from the name and is
    // refused too.
    if (owner && *owner != name) throw RuntimeError(FOREIGN_TIMER);
  }
  const bool present = service_owner || timer_owner;
  if (!needed) {
    if (!present) return;
    if (timer_owner) systemctl({"disable", "--now", name + ".timer"});
    std::error_code ignored;
    for (const auto& unit : {timer, service}) {
      // A file already gone gives false without an error, so half a pair left by an interrupted
      // removal can still be cleared.
      if (!fs::remove(unit, ignored) && ignored) throw_os_error(ignored.value(), unit.string());
    }
    systemctl({"daemon-reload"});
    return;
  }
  fs::create_directories(folder);
  // The service is in place before the timer that starts it, and the reload precedes enabling so
  // that the manager works with the new texts.
  publish(service, service_text(name, backup_windows::dispatcher_command(data_folder, command)));
  publish(timer, timer_text(name));
  systemctl({"daemon-reload"});
  systemctl({"enable", "--now", name + ".timer"});
}

std::shared_ptr<backup_platform::BackgroundTask> timer() { return std::make_shared<Timer>(); }

}  // namespace corvane::backup_systemd
