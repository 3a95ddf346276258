#pragma once
// The About window: what the program is, that the archive stays on this computer, and the facts
// that identify the running installation, which can be copied in one step. Texts are
// translated in context "AboutDialog". GUI thread only.

#include <QString>

#include "ui/kit/dialogs.hpp"

class QLabel;
class QPushButton;

namespace corvane::ui::window {

// Gathered afresh at every call. The source revision is read from the installed build
// identity: "source checkout" without one; a malformed one raises ValueError.
struct RuntimeDetails {
  QString version;
  QString revision;
  QString operating_system;  // name, a blank, release
  QString qt;                // the Qt library in use at run time
  QString program;           // the running executable, links resolved
  QString data;              // the per-user data folder, links resolved
  bool operator==(const RuntimeDetails&) const = default;
};
RuntimeDetails runtime_details();

// The six lines "Copy system information" puts on the clipboard, without a final line break.
QString system_information(const RuntimeDetails& details);

class AboutDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  static constexpr int MIN_WIDTH = 680;
  static constexpr int MIN_HEIGHT = 560;

  // Raises what `runtime_details` raises; then nothing is shown.
  explicit AboutDialog(QWidget* parent = nullptr);

  QPushButton* copy_button() const { return copy_; }
  QPushButton* open_data_button() const { return open_data_; }
  QPushButton* close_button() const { return close_; }
  // The value label of a fact row, by its row (0 = "Installed version" … 5 = "Data folder").
  QLabel* fact(int row) const;

  // Puts `system_information` of fresh details on the clipboard; nothing without a clipboard.
  void copy_system_information();
  // Asks the desktop to show the data folder in the file manager.
  void open_data_folder();

 private:
  QPushButton* copy_;
  QPushButton* open_data_;
  QPushButton* close_;
  std::vector<QLabel*> facts_;
};

}  // namespace corvane::ui::window
