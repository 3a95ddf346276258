#pragma once
// Shared by the start-up, recovery and guide tests: the dark theme for every test and a
// recorder that answers every modal dialog in place of a person.

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <vector>

#include "ui/kit/modal.hpp"
#include "ui/theme_support.hpp"

namespace corvane::test {

// What a dialog showed when it was answered.
struct Shown {
  QString title;
  QString text;  // a message box's text, empty for other dialogs
};

// Answers every dialog while alive: `answer` acts on it (default: reject) and each dialog is
// recorded first.
class DialogRecorder {
 public:
  explicit DialogRecorder(std::function<void(QDialog&)> answer = {}) : answer_(std::move(answer)) {
    previous_ = ui::kit::set_dialog_answerer([this](QDialog& dialog) {
      const auto* box = qobject_cast<QMessageBox*>(&dialog);
      shown.push_back({dialog.windowTitle(), box ? box->text() : QString()});
      if (answer_) {
        answer_(dialog);
      } else {
        dialog.reject();
      }
      return true;
    });
  }
  ~DialogRecorder() { ui::kit::set_dialog_answerer(std::move(previous_)); }
  DialogRecorder(const DialogRecorder&) = delete;
  DialogRecorder& operator=(const DialogRecorder&) = delete;

  std::vector<Shown> shown;

 private:
  std::function<void(QDialog&)> answer_;
  ui::kit::DialogAnswerer previous_;
};

class StartupTest : public ThemeTest {
 protected:
  void SetUp() override {
    ThemeTest::SetUp();
    apply(QStringLiteral("dark"));
  }
};

}  // namespace corvane::test
