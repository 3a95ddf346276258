#pragma once
// The form in which a person creates or edits one named imaging setup: name, camera, telescope
// or optic, colour, and an optional sensor specification. It shows what the FITS headers
// recorded for the chosen camera and proposes the sensor values only when they are unambiguous
// (one resolution and one pixel size, from unbinned frames): on its own for a new setup, on
// request otherwise; a value typed by hand is never replaced without that request. A field at 0
// means "not specified". Save stays refused while the name, camera or telescope is blank or
// the name is another setup's. Writes nothing; the caller stores the answers. GUI thread only.

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>

#include "domain/reference/equipment.hpp"
#include "ui/equipment/equipment_dialogs.hpp"
#include "ui/kit/dialogs.hpp"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace corvane::ui::kit {
class ColorButton;
}

namespace corvane::ui::equipment {

// The sensor values the header facts of one camera support: width and height from its one
// resolution, the pixel size from its one pixel size, and nothing at all when any binning other
// than exactly one 1 × 1 was recorded.
struct SensorProposal {
  std::optional<int64_t> width_px;
  std::optional<int64_t> height_px;
  std::optional<double> pixel_size_um;
  bool empty() const { return !width_px && !height_px && !pixel_size_um; }
  bool operator==(const SensorProposal&) const = default;
};
SensorProposal propose_sensor(const corvane::equipment::CameraHeaderValues& values);

class SetupDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // `setup` absent: a new setup. `camera_headers` maps camera names to their header facts (a
  // camera without an entry has none); `taken_names` are the names of the other setups.
  SetupDialog(const QStringList& cameras, const QStringList& telescopes,
              const std::optional<corvane::equipment::SetupUsage>& setup, QWidget* parent = nullptr,
              std::map<std::string, corvane::equipment::CameraHeaderValues> camera_headers = {},
              const QStringList& taken_names = {});

  // Refuses without closing while a required text is blank or the name is taken.
  void accept() override;
  QSize sizeHint() const override { return fitted_size_hint(*this, FittedDialog::sizeHint()); }

  QString name() const;
  QString camera() const;
  QString telescope() const;
  QString color() const;
  // Each absent while its field stands at 0.
  std::optional<int64_t> sensor_width_px() const;
  std::optional<int64_t> sensor_height_px() const;
  std::optional<double> pixel_size_um() const;
  std::optional<double> focal_reducer() const;

  QLineEdit* name_field() const { return name_; }
  QComboBox* camera_choice() const { return camera_; }
  QComboBox* telescope_choice() const { return telescope_; }
  kit::ColorButton* color_button() const { return color_; }
  QLabel* header_text() const { return header_text_; }
  QPushButton* use_button() const { return use_; }
  QSpinBox* width_field() const { return width_; }
  QSpinBox* height_field() const { return height_; }
  QDoubleSpinBox* pixel_field() const { return pixel_; }
  QDoubleSpinBox* reducer_field() const { return reducer_; }
  QLabel* refusal() const { return refusal_; }

 private:
  // Shows the facts of the camera text and works out its proposal; applies it to a new setup.
  void camera_step(bool apply);
  void apply_proposal(bool force);

  bool editing_;
  std::map<std::string, corvane::equipment::CameraHeaderValues> camera_headers_;
  QStringList taken_names_;
  SensorProposal proposal_;
  // The values last put into the three sensor fields from the headers; 0 for none.
  int64_t filled_width_ = 0;
  int64_t filled_height_ = 0;
  double filled_pixel_ = 0.0;

  QLineEdit* name_;
  QComboBox* camera_;
  QComboBox* telescope_;
  kit::ColorButton* color_;
  QLabel* header_text_;
  QPushButton* use_;
  QSpinBox* width_;
  QSpinBox* height_;
  QDoubleSpinBox* pixel_;
  QDoubleSpinBox* reducer_;
  QLabel* refusal_;
};

}  // namespace corvane::ui::equipment
