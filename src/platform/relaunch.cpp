/*
 * Finds the running executable and starts it again as a process that outlives this one.
 */
#include "platform/relaunch.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>

#include "platform/fs.hpp"

namespace corvane::platform {

Command relaunch_command() {
  Command command;
  if (QCoreApplication::instance()) {
    command.program = QCoreApplication::applicationFilePath().toStdString();
  }
  // Also covers a process without an application object, where Qt was not asked and the path is
  // still empty.
  if (command.program.empty()) command.program = executable_path();
  return command;
}

bool start_detached(const Command& command) {
  // An empty path counts as not started.
  if (command.program.empty()) return false;
  QStringList arguments;
  for (const std::string& a : command.arguments) arguments << QString::fromStdString(a);
  return QProcess::startDetached(QString::fromStdString(command.program.string()), arguments, QDir::currentPath());
}

bool relaunch() { return start_detached(relaunch_command()); }

}  // namespace corvane::platform
