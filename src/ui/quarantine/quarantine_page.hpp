#pragma once
// The Quarantine page (section "quarantine", offered only while the window assessment is on):
// how the raw lights divide into the four pots, the working sets per filter line, the plan and
// run of a quarantine or a return, the undo of the newest quarantine run and the export of the
// working sets. Planning is free; "Carry it out" moves files on the "quarantine-move" thread;
// everything else runs on the GUI thread in short catalogue sessions.
//
// Texts in context "QuarantinePage"; names and paths are shown as plain text, boxes and dialogs
// run through `exec_message_box` / `exec_dialog`.

#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "domain/fileops/organizer_plan.hpp"
#include "domain/tidying/quarantine.hpp"
#include "ui/kit/side_panel.hpp"
#include "ui/kit/workers.hpp"
#include "ui/window/page.hpp"

class QAbstractItemView;
class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace corvane::ui::kit {
class InspectorPane;
class MetricStrip;
class PageHeader;
class Record;
class RecordTableModel;
class RecordTableView;
class WorkReporter;
}  // namespace corvane::ui::kit

namespace corvane::ui::quarantine {

namespace fs = std::filesystem;

inline const QString EXPORT_ROOT_KEY = QStringLiteral("export/root");

// The page's label of a pot ("Every line usable" …); any other text unchanged.
QString pot_label(const std::string& pot);
// The plan label's sentences for a plan of the direction.
QString plan_text(const organizer::OrganisePlan& plan, bool quarantining);
// The export's sentences.
QString export_text(const corvane::quarantine::ExportResult& result);
// The quarantine run an undo would take back: the newest one not fully put back and with moves
// left; none when that run still has an unfinished undo.
std::optional<fs::path> run_to_undo();

// Carries one approved plan out on the move thread with its own catalogue session.
class MoveWorker : public QObject {
  Q_OBJECT
 public:
  MoveWorker(organizer::OrganisePlan plan, bool quarantining) : plan_(std::move(plan)), quarantining_(quarantining) {}
  void run();
 signals:
  // The run's record, and what its check of earlier interrupted runs settled (may be empty).
  void finished(const QString& record, const QString& settled);
  void failed(const QString& text);

 private:
  organizer::OrganisePlan plan_;
  bool quarantining_;
};

class QuarantinePage : public window::PageOf<QuarantinePage> {
  Q_OBJECT
 public:
  explicit QuarantinePage(QWidget* parent = nullptr);
  ~QuarantinePage() override;

  void reload() override;
  void show_frame(int64_t frame_id) override;
  void shutdown() override;
  kit::WorkReporter* work() override { return work_; }
  // The working-set table's row count.
  int count() const override;

  // For a row of the working-set table, its details; none for any other table.
  std::optional<kit::InspectorContent> inspector_content(const QAbstractItemView* table,
                                                         const kit::Record& record) const;

  void plan_quarantine() { plan(true); }
  void plan_return() { plan(false); }
  void carry_out();
  void undo_last_run();
  void export_sets();

  bool running() const { return static_cast<bool>(thread_); }
  kit::MetricStrip* metrics() const { return metrics_; }
  QTabWidget* tabs() const { return tabs_; }
  kit::RecordTableModel* pots_model() const { return pots_model_; }
  kit::RecordTableView* pots_table() const { return pots_table_; }
  kit::RecordTableModel* sets_model() const { return sets_model_; }
  kit::RecordTableView* sets_table() const { return sets_table_; }
  QCheckBox* include_partial() const { return include_partial_; }
  QLabel* plan_label() const { return plan_label_; }
  // Under "Undo last run" and "Export working sets…": the outcome of the last of them.
  QLabel* history_label() const { return history_label_; }
  QPushButton* plan_quarantine_button() const { return plan_quarantine_; }
  QPushButton* plan_return_button() const { return plan_return_; }
  QPushButton* carry_out_button() const { return carry_out_; }
  QPushButton* undo_button() const { return undo_; }
  QPushButton* export_button() const { return export_; }
  // The details of the selected working set beside its table, with its "Details" switch.
  kit::InspectorPane* inspector() const { return inspector_; }
  const std::optional<organizer::OrganisePlan>& current_plan() const { return plan_; }

 private:
  void plan(bool quarantining);
  void show_plan(const organizer::OrganisePlan& plan, bool quarantining);
  void set_busy(bool busy);
  void stop_move();
  void on_run_finished(const QString& record, const QString& settled);
  void on_run_failed(const QString& text);
  void refresh_undo();
  void show_history(const QString& text);
  std::optional<QString> choose_folder(const QString& title, const QString& key);

  kit::PageHeader* header_ = nullptr;
  kit::MetricStrip* metrics_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  kit::RecordTableModel* pots_model_ = nullptr;
  kit::RecordTableView* pots_table_ = nullptr;
  kit::RecordTableModel* sets_model_ = nullptr;
  kit::RecordTableView* sets_table_ = nullptr;
  QCheckBox* include_partial_ = nullptr;
  QLabel* plan_label_ = nullptr;
  QLabel* history_label_ = nullptr;
  QPushButton* plan_quarantine_ = nullptr;
  QPushButton* plan_return_ = nullptr;
  QPushButton* carry_out_ = nullptr;
  QPushButton* undo_ = nullptr;
  QPushButton* export_ = nullptr;
  kit::WorkReporter* work_ = nullptr;
  kit::InspectorPane* inspector_ = nullptr;

  std::optional<organizer::OrganisePlan> plan_;
  bool quarantining_ = true;
  workers::ThreadRef thread_;
};

// Makes the page the workspace of the section "quarantine".
void add_quarantine_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::quarantine
