#pragma once
// A project's observing nights in the dossier, one capture block at a time and in the order the
// sky delivered them: a card per night on the "Nights" tab (wide, or a taller stack when narrow),
// the quiet strip of the latest eight in the overview, and the nights content with the review of
// the selected night, its fixed analysis profiles and its analysis dialog. The night assessment
// runs here, one at a time, on the "night-assessment" thread. Cards and strip read nothing; the
// nights content reads the shown night's review in one session each time a night is shown and
// writes a night configuration in one session. GUI thread only, except the assessment worker's run.

#include <QFrame>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/assessment/assessment.hpp"
#include "domain/projects/project_nights.hpp"
#include "ui/kit/workers.hpp"

class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace corvane::db {
class Engine;
}
namespace corvane::ui::kit {
class ElidedLabel;
class SectionHeader;
class WorkReporter;
}  // namespace corvane::ui::kit
namespace corvane::ui::planning {
class NightReviewPanel;
}
namespace corvane::ui::assessment {
class AssessmentWorker;
}

namespace corvane::ui::projects {

class ExposureBar;
class FixedAnalysisProfileSelector;

// The night as the interface language's short date; an invalid date unchanged, none as "-".
QString night_date_text(const std::optional<std::string>& night);
// "21:30–03:10 local time" in the night's zone, "… UTC" without a known zone, or "No capture
// times".
QString capture_period_text(const project_nights::ProjectNight& night);
// Panel, capture period, site and setup (else instrument) joined by " · ", with the filters as a
// fifth part for the strip.
QString night_context_line(const project_nights::ProjectNight& night, bool with_filters = false);

class ProjectNightCard : public QFrame {
  Q_OBJECT
 public:
  // How much wider than its wide minimum a compact card must be to turn wide again.
  static constexpr int HYSTERESIS = 24;
  static constexpr int WIDTH_CAP = 360;

  ProjectNightCard(project_nights::ProjectNight record, double largest,
                   const std::map<std::string, std::string>& filter_techniques, QWidget* parent = nullptr,
                   bool talix = true);

  const project_nights::ProjectNight& record() const { return record_; }
  void set_selected(bool selected);
  QSize minimumSizeHint() const override;
  bool compact() const { return compact_; }
  int wide_minimum() const { return wide_minimum_; }

  // The widths the wide arrangement's columns beside the bar need for this card; the page
  // gives every card the widest of each, so the bars of all cards start and end together.
  struct Columns {
    int lead = 0;
    int figures = 0;
    int profile = 0;
  };
  Columns natural_columns() const;
  void align(const Columns& columns);

  QToolButton* profile_button;
  QLabel* title;
  QLabel* context;
  QWidget* filters;
  ExposureBar* bar;
  QLabel* counts;
  QLabel* integration;

 signals:
  void activated(qint64 session_id);
  void profile_requested(qint64 session_id, const QString& profile);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void arrange(bool compact);

  project_nights::ProjectNight record_;
  QGridLayout* grid_;
  std::optional<bool> compact_arrangement_;
  bool compact_ = false;
  int wide_minimum_ = 0;
  Columns aligned_;
};

// Gives every card the widest lead, figures and profile column of all of them.
void align_cards(const std::vector<ProjectNightCard*>& cards);

class ProjectNightTimeline : public QWidget {
  Q_OBJECT
 public:
  static constexpr int SHOWN = 8;

  explicit ProjectNightTimeline(QWidget* parent = nullptr);
  // Applies from the next `set_records`.
  void set_talix_enabled(bool enabled) { talix_ = enabled; }
  // Oldest first; shows the latest eight, newest first, bars scaled to the longest of all.
  void set_records(const std::vector<project_nights::ProjectNight>& records);

  const std::vector<QFrame*>& rows() const { return rows_; }
  QLabel* empty_label;

 signals:
  void session_activated(qint64 session_id);

 private:
  bool talix_ = true;
  QVBoxLayout* column_;
  std::vector<QFrame*> rows_;
};

// The "Nights" tab's content: the cards, the review of the selected night with its profile row,
// and the night assessment.
class ProjectNights : public QWidget {
  Q_OBJECT
 public:
  // The process-wide catalogue when `engine` is none. `work` receives the assessment's progress
  // and its failure.
  ProjectNights(kit::WorkReporter* work, QWidget* parent = nullptr, std::shared_ptr<db::Engine> engine = nullptr);

  void set_talix_enabled(bool enabled);
  // The project's nights (oldest first), newest card first; `project_lines` are the line keys a
  // profile for the whole project is built for.
  void render_cards(const std::vector<project_nights::ProjectNight>& nights,
                    const std::map<std::string, std::string>& filter_techniques,
                    const std::vector<std::string>& project_lines);
  // After every reload: the remembered night when it is still one of the project's, else the latest.
  void restore_night();
  void select_night(std::optional<int64_t> session_id);
  void show_night(std::optional<int64_t> session_id);
  // Saves the profile's options on the night (scope "night") or on every block of its project
  // (scope "project") in one session, then assesses those blocks.
  void apply_fixed_profile(int64_t session_id, const QString& profile, const QString& scope);
  // The review's "Configure analysis…": the night analysis dialog for a modelled night, started
  // from its stored configuration; on "Save and analyse" its record is stored on the night, or
  // on every block of the project, in one session, and those blocks are assessed in one run.
  // Nothing happens while an assessment runs or for a night that cannot be modelled.
  void configure_night(int64_t session_id);
  // Dropped while an assessment runs.
  void assess_sessions(const std::vector<int64_t>& session_ids);
  // Waits for a running assessment to end.
  void stop_assessment();

  bool assessing() const { return static_cast<bool>(thread_); }
  std::optional<int64_t> session_id() const { return session_id_; }
  const std::vector<ProjectNightCard*>& cards() const { return cards_; }
  const std::vector<project_nights::ProjectNight>& nights() const { return nights_; }

  kit::SectionHeader* nights_header;
  QLabel* empty_label;
  QWidget* review_shell;
  FixedAnalysisProfileSelector* profile_selector;
  planning::NightReviewPanel* review;

 signals:
  // A run ended well and its thread is stopped; the dossier reloads and reports.
  void assessed(const corvane::assessment::AssessmentResult& result);
  // The review's way to where the night's filters are described.
  void filters_requested();

 private:
  template <class F>
  auto in_session(F&& fn);
  void assessment_failed(const QString& error);

  kit::WorkReporter* work_;
  std::shared_ptr<db::Engine> engine_;
  bool talix_ = true;
  std::vector<project_nights::ProjectNight> nights_;
  std::vector<std::string> project_lines_;
  std::optional<int64_t> session_id_;
  QVBoxLayout* card_list_;
  std::vector<ProjectNightCard*> cards_;
  workers::ThreadRef thread_;
};

}  // namespace corvane::ui::projects
