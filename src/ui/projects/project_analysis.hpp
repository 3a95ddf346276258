#pragma once
// The dossier's "Analysis" tab: the project over all its nights. What was aimed for (the capture
// plan and the readiness of its computations), what has been caught (kept, excluded and open
// lights per filter with their capture settings and calibration coverage) and what the assessed
// nights say about the losses. It renders the read model the dossier hands in, opens no catalogue
// session and writes nothing: everything asked for here leaves as a signal. GUI thread only.

#include <QFrame>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/projects/capture_goals.hpp"
#include "domain/projects/project_detail.hpp"
#include "domain/projects/readiness.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvane::ui::projects {

class CapturePlanBlock;
class ComputationReadinessBoard;
class PixelQualitySection;

// The words of an exclusion cause; any unknown key reads as another model verdict.
QString exclusion_cause_label(const QString& key);

class ProjectAnalysisPanel : public QFrame {
  Q_OBJECT
 public:
  explicit ProjectAnalysisPanel(QWidget* parent = nullptr);
  void set_detail(const project_detail::ProjectDetail& detail,
                  const std::map<std::string, std::string>& techniques = {},
                  const std::optional<readiness::ProjectReadiness>& readiness = std::nullopt);

  const std::vector<QFrame*>& filter_cards() const { return filter_cards_; }
  const std::vector<QFrame*>& cause_rows() const { return cause_rows_; }
  const std::vector<QFrame*>& night_rows() const { return night_rows_; }

  QPushButton* open_frames_button;
  QLabel* focus_name;
  QLabel* focus_detail;
  ComputationReadinessBoard* readiness_board;
  CapturePlanBlock* plan;
  QPushButton* plan_button;
  std::array<QLabel*, 4> metrics;
  QLabel* no_filters_note;
  QLabel* quality_summary;
  QLabel* weakest_night;
  QLabel* quality_note;
  // The pixel measurement of the project's lights per night and filter; the dossier fills it.
  PixelQualitySection* pixel_quality;
  QLabel* no_nights_note;

 signals:
  void frames_requested();
  void session_requested(qint64 session_id);
  void goals_saved(const std::vector<corvane::capture_goals::GoalDraft>& drafts);
  void planning_requested();
  void parameter_requested(const QString& key);
  void measure_requested();

 private:
  void render_focus(const project_detail::ProjectDetail& detail);
  void render_quality(const project_detail::ProjectDetail& detail);
  QFrame* filter_card(const project_detail::ProjectDetail& detail, const project_detail::FilterAnalysis& filter,
                      double largest);
  QFrame* night_row(const project_detail::ProjectNight& night, double largest);

  std::optional<project_detail::ProjectDetail> detail_;
  std::map<std::string, std::string> techniques_;
  QVBoxLayout* filter_layout_;
  QVBoxLayout* cause_layout_;
  QVBoxLayout* night_layout_;
  std::vector<QFrame*> filter_cards_;
  std::vector<QFrame*> cause_rows_;
  std::vector<QFrame*> night_rows_;
};

}  // namespace corvane::ui::projects
