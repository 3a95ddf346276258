#pragma once
// Shared by the File browser action tests: an answerer that notes every box and answers it with
// the button named for its title (closing it otherwise), and picks a folder in a folder chooser.

#include <QFileDialog>
#include <QMessageBox>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "ui/file_browser_support.hpp"
#include "ui/kit/modal.hpp"

namespace corvane::test {

struct Box {
  QString title;
  QString text;
};

// Window title → the button text to press.
using Presses = std::map<QString, QString>;

class Answers {
 public:
  // Boxes without a press are closed unanswered; a folder chooser picks `folder`, or is cancelled.
  explicit Answers(Presses buttons = {}, std::optional<QString> folder = std::nullopt)
      : buttons_(std::move(buttons)), folder_(std::move(folder)) {
    ui::kit::set_dialog_answerer([this](QDialog& dialog) {
      if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
        chosen.push_back(chooser->windowTitle());
        if (!folder_) {
          chooser->reject();
          return true;
        }
        chooser->setDirectory(*folder_);
        chooser->selectFile(*folder_);
        static_cast<QDialog*>(chooser)->accept();  // the chooser's own accept takes the selection
        return true;
      }
      auto* box = qobject_cast<QMessageBox*>(&dialog);
      if (!box) return false;
      boxes.push_back({box->windowTitle(), box->text()});
      const auto answer = buttons_.find(box->windowTitle());
      if (answer == buttons_.end() || !ui::kit::press_button(*box, answer->second)) box->reject();
      return true;
    });
  }
  ~Answers() { ui::kit::set_dialog_answerer({}); }

  std::vector<Box> boxes;
  std::vector<QString> chosen;

 private:
  std::map<QString, QString> buttons_;
  std::optional<QString> folder_;
};

}  // namespace corvane::test
