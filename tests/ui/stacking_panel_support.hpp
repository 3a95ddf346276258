#pragma once
// Shared by the stacking tab tests: project "M 42" over a real catalogue and real raw files.
// Its dated night holds three Duo lights (the first kept for Ha and OIII, the second for Ha only,
// the third unjudged); an undated block holds one kept Ha light. Rows are committed, so the
// panel's own sessions and the workers see them; every dialog is answered by the test.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTreeWidget>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/fault_points.hpp"
#include "db/ownership.hpp"
#include "domain/stacking/stacking_fixture.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit_support.hpp"
#include "ui/stacking/stacking_plan_panel.hpp"
#include "ui/theme/theme.hpp"
#include "ui/theme_support.hpp"

namespace corvane::test {

// What a message box showed, and the button pressed on it.
struct Asked {
  QString title;
  QString text;
  bool no_is_default = false;
};

class StackingPanelTest : public StackingTest {
 protected:
  void SetUp() override {
    StackingTest::SetUp();
    ui::theme::apply(application(), QStringLiteral("light"));
    project_ = project({.name = "M 42"});
    dated_ = night_block(project_);
    undated_ = night_block(project_, std::nullopt);
    both_ = raw_light(dated_, "n1/both.fits", "2025-02-04T19:00:00+00:00", 300, "Duo", std::string(3000, 'b'));
    ha_only_ = raw_light(dated_, "n1/ha.fits", "2025-02-04T19:05:00+00:00", 120, "Duo", std::string(2000, 'h'));
    pending_ = raw_light(dated_, "n1/pending.fits", "2025-02-04T19:10:00+00:00", 60, "Duo");
    keep(both_, {{"Ha", true}, {"OIII", true}});
    keep(ha_only_, {{"Ha", true}, {"OIII", false}});
    plain_ = raw_light(undated_, "n0/plain.fits", "2025-02-04T19:00:00+00:00", 300, "Ha");
    keep(plain_, {{"Ha", true}});
    db().commit();
    refuse_dialogs();
  }
  // A dialog nobody expects fails the test instead of waiting for a person.
  static void refuse_dialogs() {
    ui::kit::set_dialog_answerer([](QDialog& dialog) {
      ADD_FAILURE() << "unexpected dialog: " << dialog.windowTitle().toStdString();
      dialog.reject();
      return true;
    });
  }
  void TearDown() override {
    db::fault_points::clear();
    ui::kit::set_dialog_answerer({});
    if (panel) panel->shutdown();
    panel.reset();
    ui::theme::activate(QStringLiteral("dark"));
    StackingTest::TearDown();
  }

  ui::stacking::StackingPlanPanel& open(std::optional<int64_t> project_id = std::nullopt) {
    panel = std::make_unique<ui::stacking::StackingPlanPanel>(nullptr, db().engine_ptr());
    panel->resize(760, 1500);
    if (project_id) {
      panel->set_project(*project_id);
      panel->ensure_loaded();
    }
    return *panel;
  }

  // Answers every message box with `button` ("Yes", "No" or "OK"), recording what it asked.
  void answer(const QString& button, std::function<void()> meanwhile = {}) {
    ui::kit::set_dialog_answerer([this, button, meanwhile](QDialog& dialog) {
      auto* box = qobject_cast<QMessageBox*>(&dialog);
      EXPECT_NE(box, nullptr);
      if (box == nullptr) return false;
      asked.push_back({box->windowTitle(), box->text(), box->defaultButton() == box->button(QMessageBox::No)});
      if (meanwhile) meanwhile();
      const QMessageBox::StandardButton which = button == QLatin1String("Yes") ? QMessageBox::Yes
                                                : button == QLatin1String("No") ? QMessageBox::No
                                                                                : QMessageBox::Ok;
      QAbstractButton* pressed = box->button(which);
      EXPECT_NE(pressed, nullptr) << button.toStdString();
      if (pressed == nullptr) return false;
      pressed->click();
      return true;
    });
  }

  // The item of a group in the selection tree (session, "filter · line").
  QTreeWidgetItem* group_item(int64_t session_id, const QString& label) const {
    for (int i = 0; i < panel->tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* top = panel->tree->topLevelItem(i);
      for (int j = 0; j < top->childCount(); ++j) {
        QTreeWidgetItem* item = top->child(j);
        if (item->data(0, Qt::UserRole).toLongLong() == session_id && item->text(1) == label) return item;
      }
    }
    return nullptr;
  }
  QTreeWidgetItem* session_item(int64_t session_id) const {
    for (int i = 0; i < panel->tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* top = panel->tree->topLevelItem(i);
      if (top->childCount() > 0 && top->child(0)->data(0, Qt::UserRole).toLongLong() == session_id) return top;
    }
    return nullptr;
  }
  QString metric(const QString& name) const {
    for (const auto& [key, value] : panel->summary_metrics())
      if (key == name) return value;
    return {};
  }
  QString output_metric(const QString& name) const {
    for (const auto& [key, value] : panel->output_metrics_shown())
      if (key == name) return value;
    return {};
  }
  // Saves the shown selection as `name`.
  void save_as(const QString& name) {
    panel->name_edit->setText(name);
    ASSERT_TRUE(panel->save_button->isEnabled());
    panel->save_button->click();
  }
  // The plan "Final" of the dated night's three kept files (the undated block unchecked).
  void final_plan() {
    session_item(undated_)->setCheckState(0, Qt::Unchecked);
    save_as(QStringLiteral("Final"));
  }
  fs::path out() const { return root() / "out"; }
  fs::path target(const std::string& line, const std::string& name) const {
    return out() / "M 42/Final" / ("Duo - " + line) / NIGHT / name;
  }
  void check(const fs::path& destination) {
    panel->root_edit->setText(QString::fromStdString(destination.string()));
    panel->check_button->click();
  }
  // Presses "Create file output" (answered Yes) and waits for the run's end.
  void create() {
    answer(QStringLiteral("Yes"));
    QSignalSpy ended(panel.get(), &ui::stacking::StackingPlanPanel::run_ended);
    ASSERT_TRUE(panel->create_button->isEnabled());
    panel->create_button->click();
    ASSERT_TRUE(ended.wait(60000));
  }
  void remove() {
    answer(QStringLiteral("Yes"));
    QSignalSpy ended(panel.get(), &ui::stacking::StackingPlanPanel::run_ended);
    ASSERT_TRUE(panel->remove_button->isEnabled());
    panel->remove_button->click();
    ASSERT_TRUE(ended.wait(60000));
  }
  QString table_text(int row, int column) const {
    return panel->output_model->index(row, column).data().toString();
  }

  std::unique_ptr<ui::stacking::StackingPlanPanel> panel;
  std::vector<Asked> asked;
  int64_t project_ = 0, dated_ = 0, undated_ = 0, both_ = 0, ha_only_ = 0, pending_ = 0, plain_ = 0;
};

// Holds the catalogue's writer activity from another thread while alive.
class HeldCatalogue {
 public:
  explicit HeldCatalogue(const std::shared_ptr<db::Engine>& engine) {
    thread_ = std::thread([this, path = engine->path()] {
      db::ownership::ActivityLease lease = db::ownership::activity(path, true);
      ready_.set_value();
      release_.get_future().wait();
    });
    ready_.get_future().wait();
  }
  ~HeldCatalogue() {
    release_.set_value();
    thread_.join();
  }
  HeldCatalogue(const HeldCatalogue&) = delete;
  HeldCatalogue& operator=(const HeldCatalogue&) = delete;

 private:
  std::promise<void> ready_, release_;
  std::thread thread_;
};

// A worker that stops at the first point `point` until released, from any thread.
class Gate {
 public:
  explicit Gate(std::string point) : point_(std::move(point)) {
    db::fault_points::install([this](std::string_view reached) {
      if (reached != point_ || passed_.exchange(true)) return;
      thread_name_ = QThread::currentThread()->objectName();
      at_.set_value();
      open_.get_future().wait();
    });
  }
  ~Gate() { db::fault_points::clear(); }
  void wait_until_reached() { at_.get_future().wait(); }
  void release() { open_.set_value(); }
  const QString& thread_name() const { return thread_name_; }

 private:
  std::string point_;
  std::atomic<bool> passed_{false};
  QString thread_name_;
  std::promise<void> at_, open_;
};

}  // namespace corvane::test
