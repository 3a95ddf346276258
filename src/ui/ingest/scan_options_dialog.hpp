#pragma once
// The two questions asked before every scan, a new import and a rescan alike: whether to compute
// checksums while reading, and whether to leave XISF files unopened. The caller presets the boxes
// from the settings keys below and stores both answers after OK. GUI thread only; texts in
// context "ScanOptionsDialog".

#include "ui/kit/dialogs.hpp"

class QCheckBox;
class QStackedWidget;
class QLabel;

namespace corvane::ui::ingest {

class ScanOptionsDialog : public kit::FittedDialog {
  Q_OBJECT
  Q_PROPERTY(bool compute_hashes READ compute_hashes)
  Q_PROPERTY(bool skip_xisf READ skip_xisf)
 public:
  // Per-user settings keys of the last answers (booleans, default false).
  static constexpr const char* SETTING = "scan/compute_hashes";
  static constexpr const char* SETTING_SKIP_XISF = "scan/skip_xisf";

  explicit ScanOptionsDialog(bool compute_hashes, bool skip_xisf = false, QWidget* parent = nullptr);

  bool compute_hashes() const;
  bool skip_xisf() const;

  QCheckBox* checksum_box() const { return checksums_; }
  QCheckBox* xisf_box() const { return xisf_; }
  // The warning shown while checksums are asked for.
  QLabel* checksum_hint() const { return hint_; }

 protected:
  // Keeps the warning's room as tall as the whole warning at the dialog's width, shown or not.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void show_hint(bool shown);

  QCheckBox* checksums_;
  QCheckBox* xisf_;
  QLabel* hint_;
  QStackedWidget* hint_stack_;
};

}  // namespace corvane::ui::ingest
