#pragma once
// Shared by the Projects workspace tests over a catalogue: the restructuring fixture on the
// process-wide catalogue (the "Target and field" tab reads that one, so the test shares it),
// with no dialog answer left over for the next test.

#include <QComboBox>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "db/session.hpp"

#include "ui/kit/modal.hpp"
#include "ui/projects/project_merge_dialog.hpp"
#include "ui/restructuring_support.hpp"

namespace corvane::test {

class ProjectsUiTest : public RestructuringUiTest {
 protected:
  void SetUp() override {
    RestructuringUiTest::SetUp();
    engine->dispose();
    engine = db::init();
  }
  void TearDown() override {
    ui::kit::set_dialog_answerer({});
    RestructuringUiTest::TearDown();
  }
  // The next merge dialog chooses `target` and presses "Merge"; `meanwhile` runs before it returns.
  static void answer_merge_into(int64_t target, std::function<void()> meanwhile = {}) {
    ui::kit::set_dialog_answerer([target, meanwhile](QDialog& d) {
      auto& dialog = dynamic_cast<ui::projects::MergeProjectsDialog&>(d);
      dialog.target->setCurrentIndex(dialog.target->findData(QVariant::fromValue<qlonglong>(target)));
      const bool pressed = ui::kit::press_button(d, QStringLiteral("Merge"));
      if (meanwhile) meanwhile();
      return pressed;
    });
  }

  // Another thread holds the catalogue inside `coordinated` until `release`.
  struct Holder {
    std::mutex mutex;
    std::condition_variable wake;
    bool inside = false;
    bool done = false;
    std::thread thread;
    void release() {
      {
        std::lock_guard lock(mutex);
        done = true;
      }
      wake.notify_all();
      thread.join();
    }
  };
  void hold(Holder& holder) {
    holder.thread = std::thread([this, &holder] {
      db::Session session(engine);
      db::ownership::coordinated(session, [&holder](db::Session&) {
        std::unique_lock lock(holder.mutex);
        holder.inside = true;
        holder.wake.notify_all();
        holder.wake.wait(lock, [&holder] { return holder.done; });
      });
    });
    std::unique_lock lock(holder.mutex);
    holder.wake.wait(lock, [&holder] { return holder.inside; });
  }
};

}  // namespace corvane::test
