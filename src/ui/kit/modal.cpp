/*
 * Runs modal dialogs either through an installed answerer or through their own event loop.
 * exec_dialog and exec_message_box copy the process-wide answerer and call it first; when it is
 * empty or returns false, the dialog executes normally. choose_folder and show_message build their
 * dialog and hand it to these two. environment_answerer turns a rule string into such an answerer,
 * which presses buttons through press_button and rejects whatever it cannot answer.
 */
#include "ui/kit/modal.hpp"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>

#include <utility>

#include "util/log.hpp"

namespace corvane::ui::kit {
namespace {

const log::Logger logger("corvane.ui.kit.modal");

// A function-local static is built on first use, so an answerer can be installed at any point of
// start-up.
DialogAnswerer& installed() {
  static DialogAnswerer answerer;
  return answerer;
}

// "Save && &Close" becomes "Save & Close": double ampersands are parked as \x01 first, or the
// removal of single ones would delete them too.
QString without_mnemonic(QString text) {
  // "&&" is a literal ampersand; a single "&" only marks the shortcut letter.
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

}  // namespace

// Handing back the previous answerer lets a caller restore it afterwards.
DialogAnswerer set_dialog_answerer(DialogAnswerer answerer) { return std::exchange(installed(), std::move(answerer)); }

int exec_dialog(QDialog& dialog) {
  // A copy: an answerer may install another one while it answers.
  if (const DialogAnswerer answerer = installed(); answerer && answerer(dialog)) return dialog.result();
  return dialog.exec();
}

QAbstractButton* exec_message_box(QMessageBox& box) {
  if (const DialogAnswerer answerer = installed(); answerer && answerer(box)) return box.clickedButton();
  box.exec();
  return box.clickedButton();
}

QString choose_folder(QWidget* parent, const QString& title, const QString& start) {
  QFileDialog chooser(parent, title, start);
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setOption(QFileDialog::ShowDirsOnly, true);
  chooser.setProperty(START_FOLDER_PROPERTY, start);
  if (exec_dialog(chooser) != QDialog::Accepted) return {};
  // value(0) yields an empty string instead of failing when the selection list is empty.
  return chooser.selectedFiles().value(0);
}

void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  exec_message_box(box);
}

bool press_button(QDialog& dialog, const QString& text) {
  for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
    if (button->isEnabled() && without_mnemonic(button->text()) == text) {
      button->click();
      return true;
    }
  }
  return false;
}

DialogAnswerer environment_answerer(const QString& answers) {
  std::vector<std::pair<QString, QString>> rules;
  for (const QString& entry : answers.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    // The first "=" splits the entry, so a button text may contain "=" but a title may not;
    // entries without "=" or with nothing before it are dropped.
    if (equals > 0) rules.emplace_back(entry.left(equals), entry.mid(equals + 1));
  }
  return [rules](QDialog& dialog) {
    const QString title = dialog.windowTitle();
    QString text;
    if (const auto* box = qobject_cast<QMessageBox*>(&dialog)) text = box->text();
    for (const auto& [wanted, button] : rules) {
      // Rules are tried in order and the first with this title decides, so a second rule for the
      // same title is not reached.
      if (wanted != title) continue;
      const bool pressed = press_button(dialog, button);
      logger.info(QStringLiteral("test answer: dialog \"%1\" (%2) answered with \"%3\"%4")
                      .arg(title, text, button, pressed ? QString() : QStringLiteral(" (no such button)"))
                      .toStdString());
      if (!pressed) dialog.reject();
      return true;
    }
    logger.info(
        QStringLiteral("test answer: dialog \"%1\" (%2) has no answer; rejected").arg(title, text).toStdString());
    dialog.reject();
    return true;
  };
}

}  // namespace corvane::ui::kit
