#pragma once
// The "talix" category of the Settings workspace: the switch that offers or withdraws the
// window assessment, the editor of its two thresholds (relative to each site's sky or absolute)
// and a live preview of the thresholds at every described site. Built once: the stored switch,
// the stored thresholds and the site list are read only then. Texts in context
// "SettingsPage". GUI thread only.

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "db/features.hpp"
#include "domain/sky/settings.hpp"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace corvane::ui::kit {
class Card;
class SectionHeader;
class WrappingLabel;
}  // namespace corvane::ui::kit

namespace corvane::ui::settings {

// One described site as the preview shows it.
struct PreviewSite {
  std::string name;
  std::optional<double> sky;  // the measured SQM, else from the Bortle class, else absent
  std::optional<double> threshold_broadband;
  std::optional<double> threshold_narrowband;
  bool operator==(const PreviewSite&) const = default;
};

// The preview of `form` at every site, in the order given: a four-column rich-text table with
// the names escaped, or the sentence for no sites.
QString preview_text(const std::vector<PreviewSite>& sites, const corvane::settings::AssessmentSettings& form);

// One threshold: title, spin box and unit over a wrapped description. Its minimum height
// follows what heading and description need at the width it is drawn at.
class ThresholdField : public QWidget {
  Q_OBJECT
 public:
  ThresholdField(const QString& title, const QString& unit, const QString& description, double minimum,
                 double maximum, QWidget* parent = nullptr);
  QDoubleSpinBox* spin;
  QLabel* title;
  QLabel* unit;
  kit::WrappingLabel* description;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void keep_room();
};

class TalixSettings : public QWidget {
  Q_OBJECT
 public:
  // Reads the stored switch (its own unit of work), then the stored thresholds and the sites
  // (one unit of work). A stored thresholds row that fails validation shows the defaults and
  // says so; saving replaces it.
  explicit TalixSettings(QWidget* parent = nullptr);

  const db::features::Features& stored_features() const { return features_; }
  // The stored thresholds with the five fields of the form.
  corvane::settings::AssessmentSettings form_thresholds() const;
  const corvane::settings::AssessmentSettings& stored_thresholds() const { return stored_; }
  const std::vector<PreviewSite>& sites() const { return sites_; }

  // Shows the thresholds and their preview exactly while the area is on.
  void set_area_visible(bool on);
  // Stores the form's thresholds (refusals raise, nothing is stored) and rebuilds the texts.
  void save_thresholds();

  QCheckBox* talix_switch;
  kit::WrappingLabel* switch_note;
  kit::SectionHeader* thresholds_header;
  kit::Card* thresholds_card;
  kit::WrappingLabel* read_error;  // visible while the stored row could not be read
  QCheckBox* relative;
  ThresholdField* broadband_offset;
  ThresholdField* narrowband_offset;
  ThresholdField* broadband_threshold;
  ThresholdField* narrowband_threshold;
  kit::WrappingLabel* mode_note;
  QPushButton* save_button;
  kit::SectionHeader* preview_header;
  QLabel* preview;

 private:
  void fill();
  void apply_mode();
  void describe();

  db::features::Features features_;
  corvane::settings::AssessmentSettings stored_;
  std::vector<PreviewSite> sites_;
  QWidget* relative_pair_;
  QWidget* absolute_pair_;
};

}  // namespace corvane::ui::settings
