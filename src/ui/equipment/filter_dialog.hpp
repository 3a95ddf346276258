#pragma once
// The dialog that describes one filter: its kind, the emission lines it passes with their
// bandwidths or its effective width, and the name it is shown under; for a new filter also the
// name no header carries. It opens from the stored description, or for an undescribed filter
// from what its name suggests (and says so). Writes nothing: the caller stores `result_values`.
// GUI thread only.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "domain/reference/filters.hpp"
#include "ui/equipment/equipment_dialogs.hpp"
#include "ui/kit/dialogs.hpp"
#include "util/json.hpp"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace corvane::ui::equipment {

// One emission line of the dialog: a check box ("Ha  (656.3 nm)") and its bandwidth, editable
// only while the box is ticked.
class LineRow : public QWidget {
  Q_OBJECT
 public:
  explicit LineRow(const QString& line, double center_nm, QWidget* parent = nullptr);
  // Ticks or unticks; a bandwidth that is absent or zero leaves the field as it is.
  void set_state(bool ticked, std::optional<double> bandwidth_nm = std::nullopt);
  // Absent when unticked, else {"line", "center_nm", "bandwidth_nm"}.
  std::optional<Json> value() const;

  const QString& line() const { return line_; }
  QCheckBox* check() const { return check_; }
  QDoubleSpinBox* bandwidth() const { return bandwidth_; }

 private:
  QString line_;
  double center_nm_;
  QCheckBox* check_;
  QDoubleSpinBox* bandwidth_;
};

// (kind, label) in the order the dialog offers them, translated now.
std::vector<std::pair<QString, QString>> filter_kind_choices();

class FilterDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // For a new filter: `usage` with an empty raw name, kind "unassigned" and zero counts, and
  // the names already taken (compared case-folded).
  explicit FilterDialog(const filters::FilterUsage& usage, QWidget* parent = nullptr, bool is_new = false,
                        const QStringList& taken_names = {});

  // Refuses without closing, the reason in the hint line, while the answers are incomplete.
  void accept() override;
  QSize sizeHint() const override { return fitted_size_hint(*this, FittedDialog::sizeHint()); }

  // The typed name with white space runs collapsed to one blank and none around.
  QString filter_name() const;
  // kind, lines (line kinds only; absent when none is ticked), width (broadband and blocking
  // only) and display name (absent when blank).
  filters::Description result_values() const;

  QLineEdit* name_field() const { return name_; }
  QLineEdit* shown_as_field() const { return shown_as_; }
  QComboBox* kind_choice() const { return kind_; }
  QDoubleSpinBox* width_field() const { return width_; }
  QGroupBox* lines_group() const { return lines_group_; }
  const std::vector<LineRow*>& line_rows() const { return rows_; }
  QLabel* hint() const { return hint_; }

 private:
  QString chosen_kind() const;
  void kind_changed();
  void refuse(const QString& text);

  bool new_;
  QStringList taken_;
  QLineEdit* name_ = nullptr;
  QLineEdit* shown_as_;
  QComboBox* kind_;
  QDoubleSpinBox* width_;
  QGroupBox* lines_group_;
  std::vector<LineRow*> rows_;
  QLabel* hint_;
};

}  // namespace corvane::ui::equipment
