#pragma once
// The small widgets the project rail, the dossier and its tabs are built from, each showing one
// fact: the technique a filter or project was shot through, a project's standing, how much of a
// night's or filter's exposure survived the assessment, and which of the fixed one-click analysis
// profiles a night is judged under. None of them reads or writes the catalogue: whoever arranges
// them supplies the numbers and carries out what they ask for. GUI thread only.

#include <QFrame>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/sky/analysis_options.hpp"

class QButtonGroup;
class QToolButton;

namespace corvane::ui::projects {

// Profile keys, in the order they are offered.
inline constexpr const char* PROFILE_BALANCED = "balanced";
inline constexpr const char* PROFILE_STRICT = "strict";
inline constexpr const char* PROFILE_HA_FOCUS = "ha_focus";
inline constexpr const char* PROFILE_O3_FOCUS = "o3_focus";
inline constexpr const char* PROFILE_S2_FOCUS = "s2_focus";
inline constexpr const char* SCOPE_NIGHT = "night";
inline constexpr const char* SCOPE_PROJECT = "project";

// The segment texts of a known technique key joined ("HaO3"); empty for an unknown key.
QString technique_label(const QString& key);
// The technique of a signal line key ("Ha"/"Halpha" → "ha", "SII" → "s2", "OIII" → "o3"); empty
// for any other line.
QString line_technique(const QString& line);

// One technique drawn as coloured segments; an unknown key shows itself in a muted tone.
class TechniquePill : public QFrame {
  Q_OBJECT
 public:
  explicit TechniquePill(const QString& key, QWidget* parent = nullptr);
  const QString& key() const { return key_; }

 private:
  QString key_;
};

// Active, inactive or completed, as three exclusive pills.
class ProjectStatusSelector : public QWidget {
  Q_OBJECT
 public:
  static const std::vector<QString>& statuses();

  explicit ProjectStatusSelector(QWidget* parent = nullptr);
  // Checks that status's pill without emitting; an unknown status changes nothing.
  void set_status(const QString& status);
  // The checked status; empty when none is checked.
  QString status() const;
  QToolButton* button(const QString& status) const;

 signals:
  // Every click, also on the pill already checked.
  void changed(const QString& status);

 private:
  QButtonGroup* group_;
  std::vector<QToolButton*> buttons_;
};

// Recorded against usable exposure, scaled to the largest total of the list it stands in.
class ExposureBar : public QWidget {
  Q_OBJECT
 public:
  explicit ExposureBar(QWidget* parent = nullptr);
  void set_values(double total, double usable, double largest);

  double total() const { return total_; }
  double usable() const { return usable_; }
  double largest() const { return largest_; }
  // The painted widths within `track_width`: the recorded bar and the usable bar over it.
  double recorded_width(double track_width) const;
  double usable_width(double track_width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double total_ = 0.0;
  double usable_ = 0.0;
  double largest_ = 0.0;
};

// The profiles offered for a night with these line keys, in offering order.
std::vector<std::string> fixed_analysis_profile_keys(const std::set<std::string>& line_keys);
// The options of a profile for these line keys (ascending), named `name`; an unknown key, or a
// focus profile whose line the night lacks, gives the balanced options.
analysis_options::NightAnalysisOptions fixed_analysis_options(const std::string& key,
                                                              const std::set<std::string>& line_keys,
                                                              const std::string& name);

// The profile bar above a night's review.
class FixedAnalysisProfileSelector : public QFrame {
  Q_OBJECT
 public:
  explicit FixedAnalysisProfileSelector(QWidget* parent = nullptr);

  // The visible label of a profile; the key itself for an unknown key.
  QString label(const QString& key) const;
  // The night now shown: offers its profiles and checks the one its options match, if any.
  void set_context(int64_t session_id, const std::set<std::string>& line_keys,
                   const analysis_options::NightAnalysisOptions& options);

  // The checked profile key; empty when none is checked.
  QString checked_profile() const;
  QToolButton* profile_button(const QString& key) const;
  QToolButton* scope_button(const QString& scope) const;

 signals:
  void profile_requested(qint64 session_id, const QString& profile, const QString& scope);

 private:
  void on_profile_clicked(QToolButton* button);

  std::optional<int64_t> session_id_;
  std::set<std::string> line_keys_;
  QButtonGroup* profiles_;
  QButtonGroup* scopes_;
  std::vector<QToolButton*> profile_buttons_;
  std::vector<QToolButton*> scope_buttons_;
};

}  // namespace corvane::ui::projects
