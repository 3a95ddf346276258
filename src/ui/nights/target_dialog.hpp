#pragma once
// The dialog that names the target of a capture block whose headers carry none: the deep-sky
// catalogue's candidates around the block's pointing, best first, and a field for a name the
// catalogue lacks. Reads and writes nothing; the caller files the block under
// `selected_name()`. Texts in context "TargetDialog"; names are shown as plain text. GUI
// thread only.

#include <QDialog>
#include <QString>
#include <optional>

#include "domain/reference/target_identification.hpp"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace corvane::ui::nights {

// "05h 35m 17.3s   -05° 23′ 28.0″", or "unknown" when either coordinate is missing or not a
// number. Both values are rounded to a tenth of a second before they are split, so a carry
// reaches the minutes (never "60.0"); right ascension is taken around the circle.
QString format_position(std::optional<double> ra_deg, std::optional<double> dec_deg);

// "{label} - {separation}′ from centre, {type}" of one candidate.
QString candidate_text(const catalog::Match& match);

class TargetDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TargetDialog(const target_identification::SessionCandidate& candidate, QWidget* parent = nullptr);

  // The typed name without surrounding white space when there is one; else the main
  // designation of the current list entry while it is selected; else none.
  std::optional<QString> selected_name() const;

  QLabel* caption() const { return caption_; }
  QLabel* position() const { return position_; }
  QLabel* no_match() const { return no_match_; }
  QListWidget* candidates() const { return list_; }
  QLineEdit* name_field() const { return name_; }
  QPushButton* ok_button() const;

 private:
  void text_changed(const QString& text);
  void update_ok();

  QLabel* caption_;
  QLabel* position_;
  QLabel* no_match_;
  QListWidget* list_;
  QLineEdit* name_;
  QDialogButtonBox* buttons_;
};

}  // namespace corvane::ui::nights
