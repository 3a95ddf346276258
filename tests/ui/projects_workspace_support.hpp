#pragma once
// Shared by the Projects workspace tests over a catalogue: the restructuring fixture on the
// process-wide catalogue (the "Target and field" tab reads that one, so the test shares it),
// with no dialog answer left over for the next test.

#include <QComboBox>
#include <functional>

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
};

}  // namespace corvane::test
