#pragma once
// The "Target and field" tab of a project: where the project points and how much sky its frames
// cover, each figure beside its source; a to-scale preview over a sky cut-out; the project's
// fields when it covers several; and the catalogue objects in the field, each with a tick that
// shows or hides its ring (remembered per project in the catalogue setting
// "project_field_hidden_objects"). A dialog states focal length and position angle by hand.
// Reads and writes run synchronously in short catalogue sessions; a refused write reaches the
// application's catalogue error hook after the panel put its state back. Names and notes are
// plain text; the viewer link opens only http and https addresses. Texts in contexts
// "TargetFieldPanel" and "ManualFramingDialog". GUI thread only.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "domain/projects/field_of_view.hpp"
#include "ui/kit/dialogs.hpp"

class QDoubleSpinBox;
class QFrame;
class QLabel;
class QPushButton;
class QSplitter;

namespace corvane::ui::kit {
class RecordTableModel;
class RecordTableView;
class WrappingLabel;
}  // namespace corvane::ui::kit

namespace corvane::ui::field {

class FieldPreview;

// Focal length and position angle as a person states them; 0 and −1 mean "not stated".
class ManualFramingDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // Starts at the stored statements; the angle is shown to one decimal and taken around the
  // circle (359.96 shows 0.0).
  ManualFramingDialog(std::optional<double> focal_length_mm, std::optional<double> position_angle_deg,
                      QWidget* parent = nullptr);
  // None when left at 0 (not stated).
  std::optional<double> focal_length() const;
  // None when below 0 (not stated).
  std::optional<double> position_angle() const;

  QDoubleSpinBox* focal_box;
  QDoubleSpinBox* angle_box;
};

class TargetFieldPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TargetFieldPanel(QWidget* parent = nullptr);

  // Opens a project (none: closes it). A different project reads its hidden objects and clears
  // the preview's hidden set and highlight; every call reads the framing again.
  void show_project(std::optional<int64_t> project_id);
  // Reads the open project's framing again (with its mosaic panels) and shows it.
  void reload();

  std::optional<int64_t> project_id() const { return project_id_; }
  const std::optional<field_of_view::Framing>& framing() const { return framing_; }
  const std::set<std::string>& hidden() const { return hidden_; }
  // The value and source labels of a fact row ("centre", "field", "scale", "focal", "pixel",
  // "sensor", "rotation"); the acceptance audit reads the rotation row's value.
  QLabel* fact_value(const QString& key) const;
  QLabel* fact_source(const QString& key) const;

  FieldPreview* preview;
  QPushButton* state_button;
  QLabel* status_label;
  QPushButton* retry_button;
  QLabel* link_label;
  QLabel* notes_label;
  QWidget* fields_block;
  kit::RecordTableModel* fields_model;
  kit::RecordTableView* fields_table;
  kit::RecordTableModel* objects_model;
  kit::RecordTableView* objects_table;
  QSplitter* splitter;

 signals:
  // A statement made by hand was saved.
  void changed();

 private:
  void render(const field_of_view::Framing& framing);
  void clear();
  void set_facts(const std::optional<field_of_view::Framing>& framing);
  void tick_toggled(const std::string& name, bool shown);
  void follow_current_row();
  void update_retry();
  void update_link();
  void open_link(const QString& link);
  void state_by_hand();

  std::optional<int64_t> project_id_;
  std::optional<field_of_view::Framing> framing_;
  bool columns_fitted_ = false;
  std::set<std::string> hidden_;
  std::map<QString, std::pair<QLabel*, QLabel*>> facts_;
};

}  // namespace corvane::ui::field
