/*
 * Shows a toast by writing two files, a fixed script and the caller's XML document, into a
 * temporary folder and running Windows PowerShell on them. The document reaches the script as a
 * file path in its first argument, so its text is read as data and not parsed as script. A write
 * that fails, a missing folder or a non-zero exit of PowerShell becomes an exception.
 */
#include "domain/backup/schedule/toasts.hpp"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/system_programs.hpp"
#include "util/error.hpp"

namespace corvane::backup_notifications {

namespace {

constexpr double POWERSHELL_TIMEOUT_SECONDS = 10.0;

// A failed open, write or flush leaves the stream in a failed state, so the one test after the
// flush covers all three. Flushing here brings out a write error that the destructor would
// swallow.
void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw_os_error(errno, path);
}

class Toasts : public backup_platform::Notifier {
 public:
  bool available() override {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
  }

  void show(const std::string& document) override {
    // An unset or empty SystemRoot falls back to the usual folder. The full path keeps the search
    // path out of the choice of program.
    const char* root = std::getenv("SystemRoot");
    const std::string windows = root && *root ? root : "C:\\Windows";
    const std::string program = windows + "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
    // Owner-only; the document holds the job's name, the script never does.
    QTemporaryDir folder(QDir::tempPath() + "/corvane-toast-XXXXXX");
    if (!folder.isValid()) throw OSError("cannot create a temporary folder: " + folder.errorString().toStdString());
    const std::string script = QDir(folder.path()).filePath("toast.ps1").toStdString();
    const std::string file = QDir(folder.path()).filePath("toast.xml").toStdString();
    // Windows PowerShell reads a script without a byte-order mark in the system's ANSI code page,
    // so the mark makes it read UTF-8.
    write_bytes(script, "\xEF\xBB\xBF" + toast_script());
    write_bytes(file, document);
    const auto output = platform::run_program(
        {program, "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File", script, file},
        POWERSHELL_TIMEOUT_SECONDS);
    // The script's error text is cut to 2000 UTF-16 units, so a long PowerShell trace can't fill
    // the message.
    if (output.exit_code != 0) {
      const QString text = QString::fromStdString(platform::utf8_replaced(output.err));
      throw RuntimeError(text.left(2000).toStdString());
    }
  }
};

}  // namespace

std::string toast_script() {
  // With the Stop preference an error ends the script with a non-zero exit code, which show turns
  // into an exception. Notifications switched off for this application take the same way through
  // the throw. APP_ID sits inside single quotes, so an apostrophe in it would end the literal.
  return "$ErrorActionPreference = 'Stop'\r\n"
         "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8\r\n"
         "[Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, ContentType = "
         "WindowsRuntime] | Out-Null\r\n"
         "[Windows.Data.Xml.Dom.XmlDocument, Windows.Data.Xml.Dom.XmlDocument, ContentType = WindowsRuntime] | "
         "Out-Null\r\n"
         "$document = New-Object Windows.Data.Xml.Dom.XmlDocument\r\n"
         "$document.LoadXml([System.IO.File]::ReadAllText($args[0], [System.Text.Encoding]::UTF8))\r\n"
         "$notifier = [Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier('" +
         std::string(APP_ID) +
         "')\r\n"
         "if ($notifier.Setting -ne [Windows.UI.Notifications.NotificationSetting]::Enabled) {\r\n"
         "  throw \"Windows notifications: $($notifier.Setting)\"\r\n"
         "}\r\n"
         "$toast = New-Object Windows.UI.Notifications.ToastNotification $document\r\n"
         "$toast.ExpirationTime = [DateTimeOffset]::Now.AddMinutes(30)\r\n"
         "$notifier.Show($toast)\r\n";
}

std::shared_ptr<backup_platform::Notifier> toast_notifier() { return std::make_shared<Toasts>(); }

}  // namespace corvane::backup_notifications
