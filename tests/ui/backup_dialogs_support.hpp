#pragma once
// Shared by the tests of the backup job, schedule and recovery-test dialogs: a themed fixture with
// its own catalogue, and a folder chooser that answers instead of a person and remembers what it
// was asked.

#include <QString>
#include <optional>

#include "ui/backup/backup_folder_chooser.hpp"
#include "ui/overview_support.hpp"

namespace corvane::test {

class BackupDialogTest : public OverviewTest {};

// Answers every folder chooser with `answer` (empty: cancelled) while alive.
class AnsweredChooser {
 public:
  explicit AnsweredChooser(QString answer) {
    previous_ = ui::backup::set_folder_chooser([this, answer](QWidget*, const QString& title, const QString& start) {
      asked_title = title;
      asked_start = start;
      return answer;
    });
  }
  ~AnsweredChooser() { ui::backup::set_folder_chooser(previous_); }
  AnsweredChooser(const AnsweredChooser&) = delete;
  AnsweredChooser& operator=(const AnsweredChooser&) = delete;
  QString asked_title;
  QString asked_start;

 private:
  ui::backup::FolderChooser previous_;
};

}  // namespace corvane::test
