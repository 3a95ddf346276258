#pragma once
// The contract through which the main window drives a workspace page, and the registry through
// which workspaces (and the guided tours) make themselves known to the window.
//
// Every member of the contract is optional. A page derives from `PageOf<ItsOwnClass>`, overrides
// the members it has, and emits the request signals it needs; `offers` tells which members it
// overrides, worked out from the class itself, and the window calls only those. A member the
// page does not override is skipped. GUI thread only.

#include <QList>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

#include "ui/window/section.hpp"

namespace corvane::task_controller {
class TaskController;
}
namespace corvane::ui::kit {
class WorkReporter;
}

namespace corvane::ui::window {

class MainWindow;

// The window's `show_task`: the task page, and when an id is given that task's details.
using ShowTask = std::function<void(const std::optional<QString>& task_id)>;

class Page : public QWidget {
  Q_OBJECT
 public:
  enum class Member : uint32_t {
    RELOAD = 1u << 0,
    SHUTDOWN = 1u << 1,
    SET_TALIX_ENABLED = 1u << 2,
    WORK = 1u << 3,
    BIND_TASKS = 1u << 4,
    SHOW_PROJECT = 1u << 5,
    SHOW_SESSION = 1u << 6,
    SHOW_FRAME = 1u << 7,
    PLAN_FRAME_SCOPE = 1u << 8,
    PLAN_PROJECT = 1u << 9,
    SHOW_CATEGORY = 1u << 10,
    FOCUS_TASK = 1u << 11,
    OPEN_SCHEDULE = 1u << 12,
    RUNNING_OPERATION = 1u << 13,
    REFRESH_HEALTH = 1u << 14,
    SET_APPEARANCE = 1u << 15,
    REFRESH_APPEARANCE_ICONS = 1u << 16,
    COUNT = 1u << 17,
  };
  Q_DECLARE_FLAGS(Members, Member)

  explicit Page(QWidget* parent = nullptr) : QWidget(parent) {}

  // The members this page's class overrides (see `PageOf`).
  virtual Members members() const = 0;
  bool offers(Member member) const { return members().testFlag(member); }

  // Re-reads the page's data, at once or by starting its own worker.
  virtual void reload() {}
  // Stops and joins every worker thread the page owns. Called once.
  Q_INVOKABLE virtual void shutdown() {}
  // Shows or drops the assessment surfaces; no reload needed.
  virtual void set_talix_enabled(bool /*enabled*/) {}
  // The page's long work as the status bar reports it; alive as long as the page.
  virtual kit::WorkReporter* work() { return nullptr; }
  // Attaches the task runtime (not owned); a second call with the same runtime does nothing.
  virtual void bind_tasks(task_controller::TaskController* /*runtime*/, const ShowTask& /*show_task*/) {}
  virtual void show_project(int64_t /*project_id*/) {}
  virtual void show_session(int64_t /*session_id*/) {}
  virtual void show_frame(int64_t /*frame_id*/) {}
  virtual void plan_frame_scope(const QList<qint64>& /*frame_ids*/, const QString& /*label*/) {}
  virtual void plan_project(int64_t /*project_id*/) {}
  // Opens a category ("tasks", "talix", …) unless it is hidden.
  virtual void show_category(const QString& /*key*/) {}
  // Opens the details of a task of the bound runtime (the page holding the task page).
  virtual void focus_task(const QString& /*task_id*/) {}
  virtual void open_schedule(const QString& /*job_id*/) {}
  // A description of a running foreground backup operation.
  virtual std::optional<QString> running_operation() const { return std::nullopt; }
  virtual void refresh_health() {}
  // Shows the stored theme and language without sending them back.
  virtual void set_appearance(const QString& /*mode*/, const QString& /*language*/) {}
  virtual void refresh_appearance_icons() {}
  // The row count of the page's main list (Storage and copies: its project count).
  virtual int count() const { return 0; }

 signals:
  // The page changed catalogue data.
  void changed();
  // What the page has open, appended to the breadcrumb; empty clears it.
  void breadcrumb_changed(const QString& detail);

  // Requests to the window; a request for a section that is not offered is ignored.
  void navigate(const QString& value);
  void open_record(const QString& value, qint64 record_id);
  void section_requested(const QString& value);
  void open_project(qint64 project_id);
  void planning_requested(qint64 project_id);
  void organise_requested(const QList<qint64>& frame_ids, const QString& label);
  void task_area_requested(const QString& value);
  void backup_manager_requested();
  void loaded();  // the page's count source changed
  // The page's main read ended in failure (see `AwaitedRead`).
  void read_failed(const QString& error);
  // Work the window starts (handled by the flows that own it).
  void import_requested();
  void scan_requested(const QString& path);
  void hash_backfill_requested();
  // The "Measure frames" task, for every frame still without a pixel measurement.
  void measure_requested();
  void database_copies_requested();
  void restart_requested();
  // Appearance and the optional area, from the Settings page.
  void theme_selected(bool light);
  void language_selected(const QString& language);
  void talix_changed(bool enabled);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Page::Members)

// A page whose main read can be waited for (the off-screen rendering waits for the Storage and
// copies page): it announces an applied result with `loaded` and a failure with `read_failed`.
class AwaitedRead {
 public:
  virtual ~AwaitedRead() = default;
  virtual bool read_running() const = 0;
  // A result was applied at least once.
  virtual bool has_result() const = 0;
  // The last read's error; empty after a success.
  virtual QString read_error() const = 0;
};

// Which members of `Page` the class `P` overrides. A member it inherits unchanged names
// `Page`'s own function; an override names a function of a class derived from it.
template <class P>
Page::Members overridden_members() {
  using M = Page::Member;
  Page::Members found;
  const auto mark = [&found](bool overridden, M member) {
    if (overridden) found |= member;
  };
  mark(!std::is_same_v<decltype(&P::reload), decltype(&Page::reload)>, M::RELOAD);
  mark(!std::is_same_v<decltype(&P::shutdown), decltype(&Page::shutdown)>, M::SHUTDOWN);
  mark(!std::is_same_v<decltype(&P::set_talix_enabled), decltype(&Page::set_talix_enabled)>, M::SET_TALIX_ENABLED);
  mark(!std::is_same_v<decltype(&P::work), decltype(&Page::work)>, M::WORK);
  mark(!std::is_same_v<decltype(&P::bind_tasks), decltype(&Page::bind_tasks)>, M::BIND_TASKS);
  mark(!std::is_same_v<decltype(&P::show_project), decltype(&Page::show_project)>, M::SHOW_PROJECT);
  mark(!std::is_same_v<decltype(&P::show_session), decltype(&Page::show_session)>, M::SHOW_SESSION);
  mark(!std::is_same_v<decltype(&P::show_frame), decltype(&Page::show_frame)>, M::SHOW_FRAME);
  mark(!std::is_same_v<decltype(&P::plan_frame_scope), decltype(&Page::plan_frame_scope)>, M::PLAN_FRAME_SCOPE);
  mark(!std::is_same_v<decltype(&P::plan_project), decltype(&Page::plan_project)>, M::PLAN_PROJECT);
  mark(!std::is_same_v<decltype(&P::show_category), decltype(&Page::show_category)>, M::SHOW_CATEGORY);
  mark(!std::is_same_v<decltype(&P::focus_task), decltype(&Page::focus_task)>, M::FOCUS_TASK);
  mark(!std::is_same_v<decltype(&P::open_schedule), decltype(&Page::open_schedule)>, M::OPEN_SCHEDULE);
  mark(!std::is_same_v<decltype(&P::running_operation), decltype(&Page::running_operation)>,
       M::RUNNING_OPERATION);
  mark(!std::is_same_v<decltype(&P::refresh_health), decltype(&Page::refresh_health)>, M::REFRESH_HEALTH);
  mark(!std::is_same_v<decltype(&P::set_appearance), decltype(&Page::set_appearance)>, M::SET_APPEARANCE);
  mark(!std::is_same_v<decltype(&P::refresh_appearance_icons), decltype(&Page::refresh_appearance_icons)>,
       M::REFRESH_APPEARANCE_ICONS);
  mark(!std::is_same_v<decltype(&P::count), decltype(&Page::count)>, M::COUNT);
  return found;
}

// The base of every page class `P`: `class NightsPage : public PageOf<NightsPage>`.
template <class P>
class PageOf : public Page {
 public:
  using Page::Page;
  Members members() const final { return overridden_members<P>(); }
};

// What a page factory is given.
struct PageContext {
  task_controller::TaskController* runtime = nullptr;  // the bound runtime, or none yet
  ShowTask show_task;                                   // the window's `show_task`
  bool talix_enabled = false;                           // the optional-area switch
};

// A guided tour over the window (the getting-started tour, the TALIX tour).
class Guide {
 public:
  virtual ~Guide() = default;
  // Opens the tour over the window in its current state.
  virtual void start() = 0;
  // Opens it only on an installation that was never shown it; whether it opened.
  virtual bool offer_once() = 0;
};

// The workspaces the window offers and the tours it can start. A section without a factory is
// not offered: no rail entry, no shortcut, no search hit, and every request for it is ignored.
// Each subsystem adds its page here before the window is built.
class Workspaces {
 public:
  // Builds the page with `parent` (the window's stack) as parent.
  using Factory = std::function<Page*(const PageContext& context, QWidget* parent)>;
  // Builds the tour's controller, owned by the window, on first use.
  using GuideFactory = std::function<std::unique_ptr<Guide>(MainWindow& window, Extra tour)>;

  // Replaces any earlier factory of the section.
  void add(Section section, Factory factory) { factories_[section] = std::move(factory); }
  bool has(Section section) const { return factories_.contains(section); }
  Page* create(Section section, const PageContext& context, QWidget* parent) const {
    return factories_.at(section)(context, parent);
  }
  void set_guides(GuideFactory factory) { guides_ = std::move(factory); }
  bool has_guides() const { return static_cast<bool>(guides_); }
  std::unique_ptr<Guide> create_guide(MainWindow& window, Extra tour) const { return guides_(window, tour); }

 private:
  std::map<Section, Factory> factories_;
  GuideFactory guides_;
};

// Whether the window that holds `widget` offers `section`. A control that leads to a section
// (a hand-off button, a menu entry, a search hit) is shown only while this holds, and is looked
// at again whenever its page reloads or the optional area switches, so that it appears as soon
// as its section is offered. A widget outside any main window (a page tried on its own) counts
// every section as offered.
bool section_offered(const QWidget* widget, Section section);

// The application's registry, filled at start-up before the main window is built. It starts
// with the Settings workspace (ui/settings/settings_page.hpp).
Workspaces& application_workspaces();

}  // namespace corvane::ui::window
