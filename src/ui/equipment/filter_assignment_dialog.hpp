#pragma once
// The dialog in which a person states, for as many capture blocks as they select at once, which
// filter was really in the light path, or takes such a statement back (the header's value).
// Writes nothing: the caller stores the answer for `selected_session_ids`. Header and project
// texts are shown as plain text. GUI thread only.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "domain/projects/night_summaries.hpp"
#include "ui/equipment/equipment_dialogs.hpp"
#include "ui/kit/dialogs.hpp"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace corvane::ui::equipment {

class FilterAssignmentDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // Describes and creates a new filter; its name, or absent when the person gave up.
  using MakeFilter = std::function<std::optional<QString>()>;

  // `nights` in the order shown (the Sessions page passes newest night first); `filter_names`
  // in the order offered. Without `make_filter` there is no "New filter…" button.
  FilterAssignmentDialog(const std::vector<night_summaries::NightSummary>& nights, const QStringList& filter_names,
                         QWidget* parent = nullptr, MakeFilter make_filter = {});

  // The session ids of the selected rows, in ascending row order.
  std::vector<int64_t> selected_session_ids() const;
  // The chosen filter name; absent for the header's value.
  std::optional<QString> chosen_filter() const;
  // Appends `name` to the choices unless it is there, and chooses it.
  void add_filter(const QString& name);
  QSize sizeHint() const override { return fitted_size_hint(*this, FittedDialog::sizeHint()); }

  QTableWidget* table() const { return table_; }
  QComboBox* choice() const { return choice_; }
  QPushButton* apply_button() const { return apply_; }
  QPushButton* new_filter_button() const { return new_filter_; }
  QPushButton* without_header_button() const { return without_header_; }
  QLabel* summary() const { return summary_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Sizes the columns to their contents and the dialog to the columns.
  void fit_columns();
  void refresh();
  void select_without_header_filter();

  std::vector<night_summaries::NightSummary> nights_;
  MakeFilter make_filter_;
  QTableWidget* table_;
  QComboBox* choice_;
  QPushButton* apply_;
  QPushButton* new_filter_;
  QPushButton* without_header_;
  QLabel* summary_;
};

}  // namespace corvane::ui::equipment
