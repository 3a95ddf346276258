/*
 * Collects a setup's name, camera, optic, colour and optional sensor data, and offers sensor
 * values found in the chosen camera's headers. A change of the camera text runs `camera_step`,
 * which looks up the header values, shows them, derives a proposal and, for a new setup, passes it
 * to `apply_proposal`. When an existing setup is edited, the proposal waits for the button. The
 * dialog remembers which numbers came from the headers, so that a switch of camera can replace
 * those and leave typed ones alone. In the sensor and reducer fields 0 stands for no value.
 */
#include "ui/equipment/setup_dialog.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/equipment/equipment_texts.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::equipment {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("SetupDialog", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

kit::WrappingLabel* hint(const QString& text) {
  auto* label = new kit::WrappingLabel(text);
  label->setProperty("role", "muted");
  return label;
}

// The value a spin box with `decimals` shows for `value`.
double shown(double value, int decimals) { return QString::number(value, 'f', decimals).toDouble(); }

}  // namespace

// Proposes a value only where the headers agree on a single one. With binnings 1×1 and 2×2 nothing
// is proposed; with 1×1 alone, one resolution of 6248 × 4176 and two pixel sizes, width and height
// are proposed and the pixel size stays absent.
SensorProposal propose_sensor(const corvane::equipment::CameraHeaderValues& values) {
  using Binning = std::pair<int64_t, int64_t>;
  // Binning lowers the pixel count of a frame, so its resolution is not that of the sensor. An
  // empty list of binnings passes as unbinned.
  if (!values.binnings.empty() && values.binnings != std::vector<Binning>{{1, 1}}) return {};
  SensorProposal proposal;
  if (values.resolutions.size() == 1) {
    proposal.width_px = values.resolutions.front().first;
    proposal.height_px = values.resolutions.front().second;
  }
  if (values.pixel_sizes_um.size() == 1) proposal.pixel_size_um = values.pixel_sizes_um.front();
  return proposal;
}

SetupDialog::SetupDialog(const QStringList& cameras, const QStringList& telescopes,
                         const std::optional<corvane::equipment::SetupUsage>& setup, QWidget* parent,
                         std::map<std::string, corvane::equipment::CameraHeaderValues> camera_headers,
                         const QStringList& taken_names)
    : FittedDialog(parent),
      editing_(setup.has_value()),
      camera_headers_(std::move(camera_headers)),
      taken_names_(taken_names) {
  setWindowTitle(editing_ ? tx("Edit setup") : tx("New setup"));
  setMinimumWidth(440);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(theme::SPACE_MD);

  auto* form = new kit::FormLayout;
  name_ = new QLineEdit(this);
  name_->setPlaceholderText(tx("For example: Widefield rig"));
  camera_ = new QComboBox(this);
  camera_->setEditable(true);
  camera_->setInsertPolicy(QComboBox::NoInsert);
  camera_->addItems(cameras);
  telescope_ = new QComboBox(this);
  telescope_->setEditable(true);
  telescope_->setInsertPolicy(QComboBox::NoInsert);
  telescope_->addItems(telescopes);
  color_ = new kit::ColorButton(setup ? q(setup->color) : QStringLiteral("#8b6fcf"), this);
  if (setup) {
    name_->setText(q(setup->name));
    // Set as text, not by index, so the stored name appears even when the list does not contain
    // it.
    camera_->setEditText(q(setup->camera_name));
    telescope_->setEditText(q(setup->telescope_name));
  }
  form->addRow(tx("Setup name"), name_);
  form->addRow(tx("Camera"), camera_);
  form->addRow(tx("Telescope / optic"), telescope_);
  form->addRow(tx("Colour"), color_);
  layout->addLayout(form);

  layout->addWidget(hint(tx("A setup is a named camera and telescope combination. Mounts and additional components "
                            "can be added to this model later.")));
  auto* heading = new QLabel(tx("Sensor and light path"), this);
  heading->setObjectName(QStringLiteral("dashboardHeading"));
  layout->addWidget(heading);

  auto* card = new kit::Card(QStringLiteral("quiet"), this);
  auto* title = new QLabel(tx("Recognised in FITS headers"));
  title->setProperty("role", "strong");
  card->add(title);
  header_text_ = hint({});
  header_text_->setObjectName(QStringLiteral("setupCameraHeaderValues"));
  card->add(header_text_);
  use_ = new QPushButton(tx("Use recognised sensor values"));
  use_->setObjectName(QStringLiteral("useCameraHeaderValues"));
  auto* use_row = new QHBoxLayout;
  use_row->addWidget(use_);
  use_row->addStretch(1);
  card->body->addLayout(use_row);
  layout->addWidget(card);

  auto* sensor = new kit::FormLayout;
  width_ = new QSpinBox(this);
  height_ = new QSpinBox(this);
  for (QSpinBox* field : {width_, height_}) {
    // The minimum doubles as "no value": at 0 Qt shows the special text instead of a number, and
    // the getters turn 0 into an absent value.
    field->setRange(0, 100000);
    field->setSuffix(QStringLiteral(" px"));
    field->setSpecialValueText(tx("not specified"));
  }
  pixel_ = new QDoubleSpinBox(this);
  pixel_->setRange(0.0, 100.0);
  pixel_->setDecimals(2);
  pixel_->setSingleStep(0.01);
  pixel_->setSuffix(QStringLiteral(" µm"));
  pixel_->setSpecialValueText(tx("not specified"));
  reducer_ = new QDoubleSpinBox(this);
  reducer_->setRange(0.0, 10.0);
  reducer_->setDecimals(2);
  reducer_->setSingleStep(0.05);
  reducer_->setSuffix(QStringLiteral(" ×"));
  reducer_->setSpecialValueText(tx("none"));
  if (setup) {
    width_->setValue(static_cast<int>(setup->sensor_width_px.value_or(0)));
    height_->setValue(static_cast<int>(setup->sensor_height_px.value_or(0)));
    pixel_->setValue(setup->pixel_size_um.value_or(0.0));
    reducer_->setValue(setup->focal_reducer.value_or(0.0));
  }
  sensor->addRow(tx("Sensor width"), width_);
  sensor->addRow(tx("Sensor height"), height_);
  sensor->addRow(tx("Pixel size"), pixel_);
  sensor->addRow(tx("Reducer / Barlow"), reducer_);
  layout->addLayout(sensor);

  layout->addWidget(hint(tx("Optional, and only ever used where the FITS header is silent. The reducer or Barlow is a "
                            "factor on the focal length the header states — leave it empty when your capture software "
                            "already writes the reduced focal length.")));
  refusal_ = new kit::WrappingLabel;
  refusal_->setProperty("role", "body");
  refusal_->setProperty("tone", "warning");
  refusal_->setObjectName(QStringLiteral("setupRefusal"));
  refusal_->hide();
  layout->addWidget(refusal_);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  connect(box, &QDialogButtonBox::accepted, this, &SetupDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &SetupDialog::reject);
  layout->addWidget(box);

  loosen_wrapped_labels(*this);
  connect(use_, &QPushButton::clicked, this, [this] { apply_proposal(true); });
  // Called by hand because the camera text set above had no listener yet; without it the header
  // card would open blank. It has to follow the creation of the sensor fields, which it may write
  // to. `!editing_` keeps stored values untouched.
  camera_step(!editing_);
  connect(camera_, &QComboBox::currentTextChanged, this, [this] { camera_step(!editing_); });
}

// Also runs while a camera name is being typed. A half-typed name without header values empties
// the proposal, which in a new setup withdraws the numbers filled before; they come back once the
// name matches.
void SetupDialog::camera_step(bool apply) {
  const auto found = camera_headers_.find(camera_->currentText().toStdString());
  const corvane::equipment::CameraHeaderValues values =
      found != camera_headers_.end() ? found->second : corvane::equipment::CameraHeaderValues{};
  QStringList lines;
  for (const auto& [label, value] : camera_header_rows(values)) {
    lines << label + QStringLiteral(": ") + QString(value).replace(QLatin1Char('\n'), QStringLiteral(", "));
  }
  header_text_->setText(lines.isEmpty() ? tx("No sensor values are known from this camera's FITS headers.")
                                        : lines.join(QLatin1Char('\n')));
  proposal_ = propose_sensor(values);
  use_->setEnabled(!proposal_.empty());
  // The tooltip explains the disabled button only when the headers do state something; for a
  // camera without values the text above already says so.
  use_->setToolTip(values.known() && proposal_.empty()
                       ? tx("Only unambiguous values from unbinned frames can be transferred.")
                       : QString());
  if (apply) apply_proposal(false);
}

// `force` overwrites a field that has a proposal; otherwise only an empty field or a number filled
// from the headers changes. Example: one camera proposes width 6248, so 0 becomes 6248 and is
// remembered; the next proposes none, so the field returns to 0. If the person then types 5000,
// going back to the first camera changes nothing, since 5000 is neither 0 nor remembered.
void SetupDialog::apply_proposal(bool force) {
  // One field at a time; `filled` is what the headers last put there (0: nothing).
  const auto whole = [force](QSpinBox* field, std::optional<int64_t> proposed, int64_t& filled) {
    const int value = static_cast<int>(proposed.value_or(0));
    if (force && proposed) {
      field->setValue(value);
    } else if (filled != 0 && field->value() == filled) {
      field->setValue(value);
    } else if (proposed && field->value() == 0) {
      field->setValue(value);
    }
    // Remembered only while the field shows the proposal; a typed number that equals it counts as
    // filled from the headers from here on.
    filled = proposed && field->value() == value ? value : 0;
  };
  whole(width_, proposal_.width_px, filled_width_);
  whole(height_, proposal_.height_px, filled_height_);

  // Rounded as the field rounds, or the exact comparisons below would fail: a proposed 3.764 is
  // held as 3.76, would not equal 3.764, and so would not be remembered or withdrawn later.
  const double pixel = shown(proposal_.pixel_size_um.value_or(0.0), pixel_->decimals());
  const bool proposed = proposal_.pixel_size_um.has_value();
  if (force && proposed) {
    pixel_->setValue(pixel);
  } else if (filled_pixel_ != 0.0 && pixel_->value() == filled_pixel_) {
    pixel_->setValue(pixel);
  } else if (proposed && pixel_->value() == 0.0) {
    pixel_->setValue(pixel);
  }
  filled_pixel_ = proposed && pixel_->value() == pixel ? pixel : 0.0;
}

void SetupDialog::accept() {
  // The getters trim, so blanks alone count as empty. The dialog then stays open, and a message
  // about a taken name from an earlier try is removed.
  if (name().isEmpty() || camera().isEmpty() || telescope().isEmpty()) {
    refusal_->hide();
    return;
  }
  // An exact comparison: names that differ only in case count as different.
  if (taken_names_.contains(name())) {
    refusal_->setText(tx("A setup with this name already exists."));
    refusal_->show();
    return;
  }
  FittedDialog::accept();
}

QString SetupDialog::name() const { return name_->text().trimmed(); }
QString SetupDialog::camera() const { return camera_->currentText().trimmed(); }
QString SetupDialog::telescope() const { return telescope_->currentText().trimmed(); }
QString SetupDialog::color() const { return color_->color(); }

std::optional<int64_t> SetupDialog::sensor_width_px() const {
  if (width_->value() == 0) return std::nullopt;
  return width_->value();
}

std::optional<int64_t> SetupDialog::sensor_height_px() const {
  if (height_->value() == 0) return std::nullopt;
  return height_->value();
}

std::optional<double> SetupDialog::pixel_size_um() const {
  // Testing for exactly 0.0 works because the field rounds to two decimals: it holds either 0.0 or
  // at least 0.01.
  if (pixel_->value() == 0.0) return std::nullopt;
  return pixel_->value();
}

std::optional<double> SetupDialog::focal_reducer() const {
  if (reducer_->value() == 0.0) return std::nullopt;
  return reducer_->value();
}

}  // namespace corvane::ui::equipment
