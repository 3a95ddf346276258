#pragma once
// Shared by the main-window tests: a fixture with its own catalogue and settings in the dark
// theme, a page that records every call the window makes on it, a page that offers nothing,
// registries of them, and helpers that fill the catalogue and answer modal boxes.

#include "ui/kit/modal.hpp"
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <functional>
#include <initializer_list>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/features.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit_support.hpp"
#include "ui/window/main_window.hpp"
#include "ui/window/page.hpp"

namespace corvane::test {

using ui::window::Extra;
using ui::window::Page;
using ui::window::PageContext;
using ui::window::PageOf;
using ui::window::Section;
using ui::window::Workspaces;

// Overrides every member of the contract and notes each call.
class TestPage : public PageOf<TestPage> {
 public:
  TestPage(Section section, const PageContext& context, QWidget* parent)
      : PageOf(parent), section(section), context(context) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new ui::kit::PageHeader(ui::window::label(section),
                                              QStringLiteral("A workspace of the window tests."), this,
                                              ui::window::group_label(section)));
    layout->addStretch(1);
  }
  void reload() override { ++reloads; }
  void shutdown() override { ++shutdowns; }
  void set_talix_enabled(bool enabled) override { talix.push_back(enabled); }
  ui::kit::WorkReporter* work() override { return &reporter; }
  void bind_tasks(task_controller::TaskController* runtime, const ui::window::ShowTask&) override {
    bound.push_back(runtime);
  }
  void show_project(int64_t id) override { calls << QStringLiteral("show_project %1").arg(id); }
  void show_session(int64_t id) override { calls << QStringLiteral("show_session %1").arg(id); }
  void show_frame(int64_t id) override { calls << QStringLiteral("show_frame %1").arg(id); }
  void plan_frame_scope(const QList<qint64>& ids, const QString& label) override {
    calls << QStringLiteral("plan_frame_scope %1 %2").arg(ids.size()).arg(label);
  }
  void plan_project(int64_t id) override { calls << QStringLiteral("plan_project %1").arg(id); }
  void show_category(const QString& key) override { calls << QStringLiteral("show_category ") + key; }
  void focus_task(const QString& id) override { calls << QStringLiteral("focus_task ") + id; }
  void open_schedule(const QString& id) override { calls << QStringLiteral("open_schedule ") + id; }
  void set_appearance(const QString& mode, const QString& language) override {
    calls << QStringLiteral("set_appearance %1 %2").arg(mode, language);
  }
  void refresh_appearance_icons() override { calls << QStringLiteral("refresh_appearance_icons"); }
  int count() const override { return rows; }

  Section section;
  PageContext context;
  int reloads = 0;
  int shutdowns = 0;
  int rows = 0;
  std::vector<bool> talix;
  std::vector<task_controller::TaskController*> bound;
  QStringList calls;
  ui::kit::WorkReporter reporter;
};

// Has none of the optional members.
class BarePage : public PageOf<BarePage> {
 public:
  using PageOf::PageOf;
};

// A registry with a TestPage for each of `sections` (every section when empty).
inline Workspaces test_workspaces(std::initializer_list<Section> sections = {}) {
  Workspaces workspaces;
  const auto add = [&workspaces](Section section) {
    workspaces.add(section, [section](const PageContext& context, QWidget* parent) -> Page* {
      return new TestPage(section, context, parent);
    });
  };
  if (sections.size() == 0) {
    for (Section section : ui::window::SECTIONS) add(section);
  } else {
    for (Section section : sections) add(section);
  }
  return workspaces;
}

// A tour that counts how it was opened.
struct TourLog {
  int starts = 0;
  int offers = 0;
  bool offer_answer = true;
};
class TestGuide : public ui::window::Guide {
 public:
  explicit TestGuide(TourLog& log) : log_(log) {}
  void start() override { ++log_.starts; }
  bool offer_once() override {
    ++log_.offers;
    return log_.offer_answer;
  }

 private:
  TourLog& log_;
};

class WindowTest : public KitTest {
 protected:
  void TearDown() override {
    ui::kit::set_dialog_answerer({});  // an answer no dialog asked for must not reach the next test
    QApplication::setActiveWindow(nullptr);
    KitTest::TearDown();
  }

  // Writes through the process-wide catalogue that the window reads.
  template <class F>
  void write(F&& fn) {
    db::session_scope(db::init(), std::forward<F>(fn));
  }
  void set_talix_stored(bool on) {
    write([on](db::Session& session) { db::features::save(session, {.talix = on}); });
  }
  // `count` light frames of `seconds` and `bytes` each.
  void add_lights(int count, double seconds, int64_t bytes) {
    write([&](db::Session& session) {
      db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-" + std::to_string(++volumes_)};
      db::insert(session, volume);
      for (int i = 0; i < count; ++i) {
        db::Frame frame{.storage_location_id = volume.id,
                        .relative_path = "lights/" + std::to_string(i) + ".fits",
                        .file_size_bytes = bytes,
                        .frame_type = "light",
                        .exposure_seconds = seconds};
        db::insert(session, frame);
      }
    });
  }

  // Every TestPage the window has built, by section.
  static TestPage* page_of(ui::window::MainWindow& window, Section section) {
    return dynamic_cast<TestPage*>(window.built_page(section));
  }

 private:
  int volumes_ = 0;
};

// Answers the next modal box or dialog through the program's one dialog hook: `answer` sees
// it, then it is closed; later dialogs run as usual.
inline void answer_next_modal(std::function<void(QWidget&)> answer) {
  auto previous = std::make_shared<ui::kit::DialogAnswerer>();
  *previous = ui::kit::set_dialog_answerer([answer = std::move(answer), previous](QDialog& dialog) {
    answer(dialog);
    dialog.reject();
    ui::kit::set_dialog_answerer(*previous);
    return true;
  });
}

}  // namespace corvane::test
