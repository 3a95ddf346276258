#pragma once
// The one place where modal dialogs and message boxes run. Every modal the program shows goes
// through `exec_dialog` (or `exec_message_box`), which first asks the process-wide answerer:
// tests and the acceptance audit install one to answer a dialog instead of a person; without
// one the dialog runs its own loop as usual. GUI thread only.

#include <QMessageBox>
#include <QString>

#include <functional>

class QAbstractButton;
class QDialog;
class QWidget;

namespace corvane::ui::kit {

// Answers `dialog` in place of a person: acts on it (chooses, clicks a button, accepts or
// rejects) and returns true; returns false to let the dialog run as usual.
using DialogAnswerer = std::function<bool(QDialog& dialog)>;

// Installs `answerer` (empty: none) and returns the one it replaced.
DialogAnswerer set_dialog_answerer(DialogAnswerer answerer);

// Runs `dialog` modally, or lets the answerer answer it; the dialog's result code.
int exec_dialog(QDialog& dialog);
// The same for a message box; the button that was clicked, null when it was closed otherwise.
QAbstractButton* exec_message_box(QMessageBox& box);
// Asks for a folder with `title`, starting at `start`, through `exec_dialog`; empty when cancelled.
// The dialog opens at the nearest existing folder; answerers find `start` itself in its property
// START_FOLDER_PROPERTY.
inline constexpr const char* START_FOLDER_PROPERTY = "startFolder";
QString choose_folder(QWidget* parent, const QString& title, const QString& start);
// A message box with one OK button and `parent` (may be null), run through `exec_message_box`.
void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

// For answerers: clicks the enabled button under `dialog` whose text, with its mnemonic
// marker removed, equals `text`; false when there is none.
bool press_button(QDialog& dialog, const QString& text);

// The environment variable read by test runs of the program: answers separated by ";", each
// "<window title>=<button text>". A dialog whose title has an answer gets that button pressed;
// with the variable set, any other dialog is rejected, so a test run never waits for a person.
// Every answered dialog is logged with its title and text.
inline constexpr const char* TEST_ANSWERS_VARIABLE = "CORVANE_TEST_DIALOG_ANSWERS";
// The answerer for the variable's value (see above).
DialogAnswerer environment_answerer(const QString& answers);

}  // namespace corvane::ui::kit
