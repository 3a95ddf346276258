#pragma once
// The folder chooser of the backup dialogs, behind one replaceable function so that tests and the
// acceptance audit answer it instead of a person. GUI thread only.

#include <QString>
#include <functional>

class QWidget;

namespace corvane::ui::backup {

// The chosen folder, or empty when the person cancelled.
using FolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;

// Installs `chooser` (empty: the toolkit's own) and returns the one it replaced.
FolderChooser set_folder_chooser(FolderChooser chooser);

// Asks for a folder with `title`, starting at `start`.
QString choose_folder(QWidget* parent, const QString& title, const QString& start);

}  // namespace corvane::ui::backup
