#pragma once
// Shared by the tests of the backup job, schedule and recovery-test dialogs: a themed fixture with
// its own catalogue, and a folder chooser that answers instead of a person and remembers what it
// was asked.

#include <QFileDialog>
#include <QString>
#include <optional>

#include "ui/kit/modal.hpp"
#include "ui/overview_support.hpp"

namespace corvane::test {

class BackupDialogTest : public OverviewTest {};

// Answers every folder chooser with `answer` (empty: cancelled) while alive.
class AnsweredChooser {
 public:
  explicit AnsweredChooser(QString answer) {
    previous_ = ui::kit::set_dialog_answerer([this, answer](QDialog& dialog) {
      auto* chooser = qobject_cast<QFileDialog*>(&dialog);
      if (!chooser) return previous_ && previous_(dialog);
      asked_title = chooser->windowTitle();
      asked_start = chooser->property(ui::kit::START_FOLDER_PROPERTY).toString();
      if (answer.isEmpty()) {
        chooser->reject();
      } else {
        chooser->selectFile(answer);
        static_cast<QDialog*>(chooser)->done(QDialog::Accepted);
      }
      return true;
    });
  }
  ~AnsweredChooser() { ui::kit::set_dialog_answerer(previous_); }
  AnsweredChooser(const AnsweredChooser&) = delete;
  AnsweredChooser& operator=(const AnsweredChooser&) = delete;
  QString asked_title;
  QString asked_start;

 private:
  ui::kit::DialogAnswerer previous_;
};

}  // namespace corvane::test
