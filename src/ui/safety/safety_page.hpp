#pragma once
// The Storage and copies workspace: which archive volumes can be reached and which projects' raw
// files have an evidenced second copy, as cards or tables, with read-only details and an
// explanation of what counts as evidence. The overview is read on the page's own thread
// "safety-overview", one read at a time, and the last result stays on screen while the next is
// read. Each read asks its file questions of a backup file helper of its own, so a drive that
// stops answering fails the read (after the helper's silence limit) or is cut off by `stop`. The page starts no scan or checksum computation itself: its buttons only ask the window.

#include <QDialog>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "domain/backup/helper/io.hpp"
#include "domain/backup/overview/safety.hpp"
#include "ui/kit/workers.hpp"
#include "ui/safety/safety_cards.hpp"
#include "ui/safety/safety_presenter.hpp"
#include "ui/window/page.hpp"

class QDialogButtonBox;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace corvane::db {
class Engine;
}
namespace corvane::ui::kit {
class Card;
}
namespace corvane::ui::tasks {
class AvailabilityNotice;
class MutationAvailability;
}  // namespace corvane::ui::tasks

namespace corvane::ui::safety {

using corvane::safety::SafetyOverview;

// Reads one overview on the read thread; throws on any error. It runs with the read's helper
// session current, which only starts a helper when a file question is asked.
using OverviewReader = std::function<SafetyOverview()>;
// The overview with its file checks asked through the current helper session (in process
// without one), in one session of `engine` (the process-wide catalogue when none).
OverviewReader catalogue_overview(std::shared_ptr<db::Engine> engine = nullptr);

class SafetyWorker : public QObject {
  Q_OBJECT
 public:
  SafetyWorker(OverviewReader reader, std::shared_ptr<const task_adapters::StopEvent> stop,
               backup_io::Options helper)
      : reader_(std::move(reader)), stop_(std::move(stop)), helper_(std::move(helper)) {}
  void run();

 signals:
  void finished(const corvane::safety::SafetyOverview& overview);
  void failed(const QString& error);

 private:
  OverviewReader reader_;
  std::shared_ptr<const task_adapters::StopEvent> stop_;
  backup_io::Options helper_;
};

// One read at a time; requests during a read are coalesced into one further read; after `stop`
// nothing starts and a late result is dropped.
class SafetyController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool busy READ busy)
 public:
  static constexpr const char* THREAD_NAME = "safety-overview";
  explicit SafetyController(OverviewReader reader, QObject* parent = nullptr);
  ~SafetyController() override;

  bool busy() const;
  void start();
  // Stops a read in progress (its helper is killed) and waits for it to end.
  void stop();
  // The file helper of later reads (default: the backup engine's).
  void set_file_helper(backup_io::Options helper) { helper_ = std::move(helper); }
  bool stopped() const { return stopped_; }

 signals:
  void started();
  void finished(const corvane::safety::SafetyOverview& overview);
  void failed(const QString& error);

 private:
  void ended();

  OverviewReader reader_;
  std::optional<backup_io::Options> helper_;
  std::shared_ptr<task_adapters::StopEvent> read_stop_;
  workers::ThreadRef thread_;
  bool pending_ = false;
  bool stopped_ = false;
  uint64_t reads_ = 0;
};

// The read-only details of a volume, a project or the archive.
class SafetyDetails : public QDialog {
  Q_OBJECT
 public:
  explicit SafetyDetails(const QString& title, QWidget* parent = nullptr);
  QLabel* paragraph(const QString& text, const QString& role = QStringLiteral("muted"));
  void fields(const QString& group, const std::vector<std::pair<QString, QString>>& pairs);
  void state(const SafetyItem& item);

  QVBoxLayout* body;
  QDialogButtonBox* buttons;
};

class SafetyPage : public window::PageOf<SafetyPage>, public window::AwaitedRead {
  Q_OBJECT
 public:
  static constexpr const char* VIEW_MODE_KEY = "safety/view_mode";
  explicit SafetyPage(OverviewReader reader = {}, QWidget* parent = nullptr);
  ~SafetyPage() override;

  // The number of projects of the last overview, 0 before the first.
  int project_count() const;
  int count() const override { return project_count(); }
  void bind_tasks(task_controller::TaskController* runtime, const window::ShowTask& show_task) override;
  void reload() override;
  Q_INVOKABLE void shutdown() override;

  void set_view_mode(const QString& mode);
  const QString& view_mode() const { return view_mode_; }
  // Opens the details of an item window-modal; answers the dialog.
  SafetyDetails* show_details(const SafetyItem& item);
  // Opens "Copy evidence" window-modal; none without an overview.
  SafetyDetails* show_evidence();
  void show_error_details();

  // What an off-screen rendering waits on: whether a read runs, the last applied overview (none
  // before the first), the last error text (empty after a success).
  bool busy() const { return loader_->busy(); }
  const std::optional<SafetyOverview>& report() const { return report_; }
  const QString& error() const { return error_; }
  SafetyController* loader() const { return loader_; }
  // The same through the window's contract; the first read counts as running until it ends, so a
  // wait that begins before the loader has started still sees it.
  bool read_running() const override { return busy() || (!report_ && error_.isEmpty()); }
  bool has_result() const override { return report_.has_value(); }
  QString read_error() const override { return error_; }

  QPushButton* backup_manager;
  QPushButton* import_location;
  QPushButton* database_copies;
  QPushButton* compute_checksums;
  kit::Card* notice;
  QLabel* notice_text;
  QPushButton* try_again;
  QPushButton* error_details;
  QScrollArea* scroll;
  SafetyCollection* volumes;
  SafetyCollection* projects;
  QPushButton* explain;
  QToolButton* tiles_button;
  QToolButton* list_button;
  tasks::AvailabilityNotice* availability = nullptr;

 signals:
  // A read failed with this text.
  void failed(const QString& error);

 private:
  void on_started();
  void on_finished(const SafetyOverview& overview);
  void on_failed(const QString& error);

  SafetyController* loader_;
  SafetyPresenter* presenter_;
  std::optional<SafetyOverview> report_;
  QString error_;
  QString view_mode_;
  QVBoxLayout* layout_;
  tasks::MutationAvailability* mutation_ = nullptr;
};

// Registers the workspace of the section "safety".
void add_safety_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::safety

Q_DECLARE_METATYPE(corvane::safety::SafetyOverview)
