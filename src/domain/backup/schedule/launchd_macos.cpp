// The background start on macOS: a per-user launchd agent that starts the headless dispatcher
// every minute, labelled with the profile's identity, which its plist also carries as the
// ownership mark. No notifications on this system.
#ifdef __APPLE__

#include <QDir>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "domain/backup/schedule/platform.hpp"
#include "domain/backup/schedule/windows.hpp"
#include "platform/fs.hpp"
#include "platform/system_programs.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::backup_platform {

namespace {

// Covers the characters that would break XML element content. Quotes pass unchanged, which is
// enough here because the result is placed between tags and not inside an attribute.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Builds one string element per word, so launchd receives the arguments already split and a path
// with spaces stays one argument. The command must hold at least one word, because the folder of
// its first word becomes the working directory.
std::string plist(const std::string& label, const std::vector<std::string>& command) {
  std::string arguments;
  for (const auto& word : command) arguments += "    <string>" + escaped(word) + "</string>\n";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n  <key>Label</key>\n  <string>" + label +
         "</string>\n  <key>ProgramArguments</key>\n  <array>\n" + arguments +
         "  </array>\n  <key>StartInterval</key>\n  <integer>60</integer>\n"
         "  <key>WorkingDirectory</key>\n  <string>" + escaped(std::filesystem::path(command.front()).parent_path().string()) +
         "</string>\n</dict>\n</plist>\n";
}

// Turns a non-zero exit code into an exception, so a failed step ends sync before the steps after
// it run.
void launchctl(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"/bin/launchctl"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const auto output = platform::run_program(command);
  if (output.exit_code != 0) throw RuntimeError(platform::failure_text(command.front(), output));
}

class Agent : public BackgroundTask {
 public:
  bool available() override { return true; }
  void sync(bool needed, const fs::path& data_folder) override {
    const std::string label = backup_windows::identity(data_folder);
    const fs::path file = fs::path(QDir::homePath().toStdString()) / "Library" / "LaunchAgents" / (label + ".plist");
    std::error_code error;
    const bool present = fs::exists(file, error);
    if (present) {
      std::ifstream in(file);
      std::stringstream text;
      text << in.rdbuf();
      // The label comes from the data folder and is searched in the same form in which plist
      // writes it. A file under this name without it is neither unloaded nor overwritten, whether
      // or not the task is needed.
      if (text.str().find("<string>" + label + "</string>") == std::string::npos) {
        throw RuntimeError("the matching launchd agent belongs to another configuration");
      }
    }
    if (!needed) {
      if (!present) return;
      // Unloading comes before removal because launchctl is given the file's path; if it fails,
      // the file stays in place.
      launchctl({"unload", file.string()});
      fs::remove(file);
      return;
    }
    fs::create_directories(file.parent_path());
    // The previous agent is unloaded while its own file still describes it; the load at the end
    // then picks up the new content.
    if (present) launchctl({"unload", file.string()});
    const fs::path scratch = file.parent_path() / ("." + label + ".tmp");
    {
      std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
      out << plist(label, backup_windows::dispatcher_command(data_folder));
      // The stream keeps earlier errors, so this one test also catches a failed open or write,
      // before the scratch file can replace the real one.
      if (!out.flush()) throw_os_error(errno, scratch.string());
    }
    // The content is forced to disk before the rename, so the final name does not come to point at
    // a half-written file after a crash.
    platform::fsync_file(scratch);
    fs::rename(scratch, file);
    launchctl({"load", file.string()});
  }
};

}  // namespace

std::shared_ptr<BackgroundTask> system_background_task() { return std::make_shared<Agent>(); }
std::shared_ptr<Notifier> system_notifier() { return unavailable_notifier(); }

}  // namespace corvane::backup_platform

#endif
