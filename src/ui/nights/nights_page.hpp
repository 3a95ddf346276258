#pragma once
// The Sessions workspace: every observing night on the year calendar, the capture blocks of the
// night on view with their timeline and cards, and the archive-wide actions (setups and sites
// in bulk, a filter stated by hand, merging blocks of the open night or taking a merge back).
//
// Reading: once the task runtime is bound, `reload` reads on the runtime's catalogue-read lane
// and the page is filled when the values land (a `show_session` that comes before them is
// applied then); before that it reads synchronously. Writes, the reads of the dialogs and of a
// night being shown, and the re-read of one night after a change to one block run on the GUI
// thread, each in a short catalogue session of its own. A change to one block patches only its
// night when it can; every other write reloads the page. Every successful write emits `changed`.
//
// A refused write to one block puts the card back to the stored state and passes the error on
// to the application's handler through the event loop; refused archive-wide writes are
// reported through `work`. Texts in context "NightsPage"; names are shown as plain text. GUI
// thread only.

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/projects/activity.hpp"
#include "domain/projects/night_summaries.hpp"
#include "ui/nights/session_blocks.hpp"
#include "ui/window/page.hpp"

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvane::ui::kit {
class PageHeader;
class RecordTableModel;
class WorkReporter;
}  // namespace corvane::ui::kit
namespace corvane::ui::overview {
class YearHeatmap;
}
namespace corvane::ui::tasks {
class CatalogueRead;
}

namespace corvane::ui::nights {

// Everything a reload shows, read in one catalogue session.
struct NightsData {
  std::vector<NightSummary> summaries;
  std::vector<activity::SessionActivity> activity;
  Choices setups;           // by name
  Choices sites;            // by name
  int64_t outstanding = 0;  // blocks with a raw light lacking a setup or a site
};
NightsData read_nights(db::Session& session);

// One night read again after a change to one of its blocks; the count stays archive-wide.
struct NightData {
  std::vector<NightSummary> summaries;
  std::map<int64_t, SessionDossier> dossiers;
  std::vector<activity::SessionActivity> activity;
  int64_t outstanding = 0;
};
NightData read_night(db::Session& session, const std::string& night);

// "2 targets · 2 capture blocks · 3 auxiliary exposures" of a night's blocks.
QString night_summary_line(const std::vector<NightSummary>& blocks);

class NightsPage : public window::PageOf<NightsPage> {
  Q_OBJECT
 public:
  // `engine` is what every read and write opens its sessions on; the process-wide catalogue
  // when none.
  explicit NightsPage(QWidget* parent = nullptr, std::shared_ptr<db::Engine> engine = nullptr);

  void reload() override;
  void set_talix_enabled(bool enabled) override;
  void show_session(int64_t session_id) override;
  kit::WorkReporter* work() override { return work_; }
  void bind_tasks(task_controller::TaskController* runtime, const window::ShowTask& show_task) override;
  int count() const override;

  // Fills the page from a reload's values.
  void show_data(const NightsData& data);

  // What the calendar, the cards and the buttons do; the acceptance audit drives some directly.
  void show_day(const QString& night, std::optional<int64_t> preferred = std::nullopt);
  void activate_day(const QString& night, const activity::SessionActivity& day);
  void select_session(int64_t session_id);
  // False when the night gained or lost a block or its calendar day cannot be patched.
  bool refresh_night(const QString& night);
  void assign_setup(int64_t session_id, std::optional<int64_t> setup_id);
  void assign_site(int64_t session_id, std::optional<int64_t> site_id);
  void toggle_capture_purpose(int64_t session_id);
  void assign_selected_target(int64_t session_id);
  void assign_in_bulk();
  void assign_filter_to_sessions();
  void merge_blocks_of_night();
  // The make-a-filter callback of the filter statement: the new filter's name, or none.
  std::optional<QString> make_filter();

  const std::map<QString, std::vector<NightSummary>>& records_by_date() const { return records_by_date_; }
  const std::map<int64_t, NightSummary>& records() const { return records_; }
  const std::map<int64_t, SessionBlock*>& blocks() const { return blocks_; }
  std::optional<int64_t> selected_session() const { return selected_; }
  const std::optional<QString>& shown_day() const { return shown_day_; }
  const Choices& setup_choices() const { return setup_choices_; }
  const Choices& site_choices() const { return site_choices_; }
  kit::RecordTableModel* model() const { return model_; }
  tasks::CatalogueRead* reader() const { return reader_; }

  kit::PageHeader* header() const { return header_; }
  QLabel* outstanding_line() const { return outstanding_; }
  QPushButton* assign_button() const { return assign_; }
  QPushButton* filter_button() const { return filter_; }
  QPushButton* merge_button() const { return merge_; }
  overview::YearHeatmap* calendar() const { return calendar_; }
  QScrollArea* detail_scroll() const { return scroll_; }
  QLabel* night_title() const { return title_; }
  QLabel* night_summary() const { return summary_; }
  NightCaptureTimeline* timeline() const { return timeline_; }

 private:
  std::shared_ptr<db::Engine> engine();
  template <class F>
  auto read(F&& fn) {
    return db::session_scope(engine(), std::forward<F>(fn));
  }
  void show_assignment_offer(int64_t outstanding, bool populated);
  bool can_merge_or_undo(const std::vector<NightSummary>& blocks);
  void show_day_heading(const QString& night, const std::vector<NightSummary>& blocks);
  void show_empty_selection();
  void clear_cards();
  void assignment_made(int64_t session_id);
  // Writes a change to one block; a refused write shows the card's stored state again.
  template <class F>
  void write_block(int64_t session_id, F&& change);
  void reload_then_show(const std::optional<QString>& night, std::optional<int64_t> preferred);

  std::shared_ptr<db::Engine> engine_;
  tasks::CatalogueRead* reader_ = nullptr;
  task_controller::TaskController* runtime_ = nullptr;
  bool loading_ = false;
  std::optional<int64_t> pending_show_;
  // A night to open once the next reload has landed, with its preferred block.
  std::optional<QString> pending_day_;
  std::optional<int64_t> pending_preferred_;

  std::map<int64_t, NightSummary> records_;
  std::map<QString, std::vector<NightSummary>> records_by_date_;
  std::optional<int64_t> selected_;
  std::map<int64_t, SessionBlock*> blocks_;
  std::optional<QString> shown_day_;
  std::map<int64_t, SessionDossier> dossiers_;
  Choices setup_choices_;
  Choices site_choices_;
  bool talix_ = true;
  bool filter_made_ = false;

  kit::WorkReporter* work_;
  kit::RecordTableModel* model_;
  kit::PageHeader* header_;
  QLabel* outstanding_;
  QPushButton* assign_;
  QPushButton* filter_;
  QPushButton* merge_;
  overview::YearHeatmap* calendar_;
  QScrollArea* scroll_;
  QLabel* title_;
  QLabel* summary_;
  NightCaptureTimeline* timeline_;
  QVBoxLayout* cards_;
};

// Makes the page the workspace of the section "nights".
void add_nights_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::nights
