#pragma once
// The form behind "Add site…" and "Edit": name, position (typed or chosen on the map),
// elevation, sky quality as a measured SQM or a Bortle class, the site's own assessment
// thresholds (shown only while the window assessment is on), time zone, colour and notes.
// Save refuses a blank name and a name another site already has, and keeps the dialog open.
// Texts in context "SiteDialog"; names and notes are shown as plain text. GUI thread only.

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "domain/reference/sites.hpp"
#include "ui/kit/dialogs.hpp"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::ui::kit {
class ColorButton;
}

namespace corvane::ui::sites {

// The choices of the time-zone field, in this order.
inline const std::array<const char*, 5> COMMON_TIMEZONES = {"", "Europe/Berlin", "Europe/London", "UTC",
                                                            "Africa/Windhoek"};
// The lowest value of the SQM and threshold fields: shown as a text and read back as null.
inline constexpr double UNSET = -1.0;

// What the dialog hands to `save_site`.
struct SiteValues {
  QString name;  // trimmed
  double latitude = 0.0;
  double longitude = 0.0;
  std::optional<double> elevation_m;  // null for 0
  std::optional<double> sqm;          // null for "not measured"
  std::optional<double> bortle;       // a whole class 1 to 9, null for "not set"
  std::optional<QString> timezone;    // trimmed, null when empty
  QString color;
  std::optional<QString> notes;  // trimmed, null when empty
  // With the window assessment on, the fields (null for "from settings"); off, the values the
  // site had when the dialog opened, so that they survive an edit.
  std::optional<double> threshold_broadband;
  std::optional<double> threshold_narrowband;
  bool operator==(const SiteValues&) const = default;

  // The same values as the catalogue operation takes them.
  corvane::sites::SiteInput input(std::optional<int64_t> site_id) const;
};

class SiteDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // `site` to edit, or none for a new one that starts at `latitude`/`longitude` when both are
  // given. `taken_names` are the names of the other sites. Reads once whether the window
  // assessment is on.
  explicit SiteDialog(const std::optional<corvane::sites::SiteUsage>& site = std::nullopt,
                      std::optional<double> latitude = std::nullopt, std::optional<double> longitude = std::nullopt,
                      QStringList taken_names = {}, QWidget* parent = nullptr);

  SiteValues result_values() const;
  bool talix_enabled() const { return talix_; }
  // Whether the position fields hold a place a person gave (editing, given, typed or chosen).
  bool has_location() const { return has_location_; }

  // Closes as accepted unless the name is blank or taken; a taken name is said in the dialog.
  void accept() override;
  // Opens the map picker at the position fields (or at its default view without a location).
  void choose_on_map();

  QLineEdit* name_field() const { return name_; }
  QDoubleSpinBox* latitude_field() const { return latitude_; }
  QDoubleSpinBox* longitude_field() const { return longitude_; }
  QPushButton* map_button() const { return map_button_; }
  QDoubleSpinBox* elevation_field() const { return elevation_; }
  QDoubleSpinBox* sqm_field() const { return sqm_; }
  QComboBox* bortle_field() const { return bortle_; }
  QDoubleSpinBox* broadband_field() const { return broadband_; }    // null with the assessment off
  QDoubleSpinBox* narrowband_field() const { return narrowband_; }  // null with the assessment off
  QComboBox* timezone_field() const { return timezone_; }
  kit::ColorButton* color_button() const { return color_; }
  QLineEdit* notes_field() const { return notes_; }
  QLabel* hint_label() const { return hint_; }
  QLabel* refusal_label() const { return refusal_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<double> kept_broadband_;
  std::optional<double> kept_narrowband_;
  QStringList taken_names_;
  bool talix_ = false;
  bool has_location_ = false;
  QLineEdit* name_;
  QDoubleSpinBox* latitude_;
  QDoubleSpinBox* longitude_;
  QPushButton* map_button_;
  QDoubleSpinBox* elevation_;
  QDoubleSpinBox* sqm_;
  QComboBox* bortle_;
  QDoubleSpinBox* broadband_ = nullptr;
  QDoubleSpinBox* narrowband_ = nullptr;
  QComboBox* timezone_;
  kit::ColorButton* color_;
  QLineEdit* notes_;
  QLabel* hint_;
  QLabel* refusal_;
};

}  // namespace corvane::ui::sites
