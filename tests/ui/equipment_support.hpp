#pragma once
// Shared by the Equipment workspace tests: a catalogue of its own per test (the process-wide one
// the page reads) with helpers that add capture blocks and frames, a script that answers the
// modal dialogs of one action in turn, and finders for widgets by their text.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit_support.hpp"

namespace corvane::test {

// What the headers of a run of frames say.
struct Shot {
  std::optional<std::string> camera;
  std::optional<std::string> telescope;
  std::optional<std::string> filter;
  std::string type = "light";
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  std::optional<double> pixel;
  std::optional<int64_t> binning;
  std::optional<std::string> origin;  // the processing origin of a master or other output
};

class EquipmentTest : public KitTest {
 protected:
  void TearDown() override {
    ui::kit::set_dialog_answerer({});
    QApplication::setActiveWindow(nullptr);
    KitTest::TearDown();
  }

  // Runs `fn` in one committed session of the catalogue the page reads.
  template <class F>
  auto write(F&& fn) {
    return db::session_scope(db::init(), std::forward<F>(fn));
  }

  // `count` frames of one new capture block (one night each).
  int64_t shots(int count, const Shot& shot) {
    return write([&](db::Session& s) {
      if (volume_ == 0) {
        db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-equipment"};
        db::insert(s, volume);
        volume_ = volume.id;
      }
      ++blocks_;
      db::ObservingSession block{.session_date = "2024-03-" + std::to_string(10 + blocks_),
                                 .instrument = shot.camera,
                                 .telescope = shot.telescope,
                                 .filter_name = shot.filter};
      db::insert(s, block);
      for (int i = 0; i < count; ++i) {
        db::Frame frame{.session_id = block.id,
                        .storage_location_id = volume_,
                        .relative_path = "frames/" + std::to_string(++frames_) + ".fits",
                        .frame_type = shot.type,
                        .filter = shot.filter,
                        .binning_x = shot.binning,
                        .binning_y = shot.binning,
                        .instrument = shot.camera,
                        .telescope = shot.telescope,
                        .pixel_size_um = shot.pixel,
                        .image_width = shot.width,
                        .image_height = shot.height,
                        .processing_origin = shot.origin};
        db::insert(s, frame);
      }
      return block.id;
    });
  }

 private:
  int64_t volume_ = 0;
  int blocks_ = 0;
  int frames_ = 0;
};

// Answers the modal dialogs of one action in order, each by its step, and notes the title and
// (for message boxes) the text of every dialog it saw. A dialog after the last step is
// rejected. Uninstalls itself when it goes.
class ModalScript {
 public:
  using Step = std::function<void(QDialog&)>;
  explicit ModalScript(std::deque<Step> steps = {}) : steps_(std::move(steps)) {
    ui::kit::set_dialog_answerer([this](QDialog& dialog) {
      titles << dialog.windowTitle();
      if (const auto* box = qobject_cast<QMessageBox*>(&dialog)) texts << box->text();
      if (steps_.empty()) {
        dialog.reject();
      } else {
        const Step step = std::move(steps_.front());
        steps_.pop_front();
        step(dialog);
      }
      return true;
    });
  }
  ~ModalScript() { ui::kit::set_dialog_answerer({}); }
  ModalScript(const ModalScript&) = delete;
  ModalScript& operator=(const ModalScript&) = delete;

  QStringList titles;
  QStringList texts;

 private:
  std::deque<Step> steps_;
};

// A step that presses the button with `text`.
inline ModalScript::Step press(const QString& text) {
  return [text](QDialog& dialog) { EXPECT_TRUE(ui::kit::press_button(dialog, text)) << text.toStdString(); };
}

// A step that prepares the dialog as `D`, then presses `button`.
template <class D>
ModalScript::Step fill_and_press(std::function<void(D&)> fill, const QString& button) {
  return [fill = std::move(fill), button](QDialog& dialog) {
    auto* typed = dynamic_cast<D*>(&dialog);
    ASSERT_NE(typed, nullptr) << dialog.windowTitle().toStdString();
    fill(*typed);
    EXPECT_TRUE(ui::kit::press_button(dialog, button)) << button.toStdString();
  };
}

// The visible push buttons' texts under `root`, in layout order of creation.
template <class Root>
QStringList button_texts(Root& root) {
  QStringList out;
  for (QAbstractButton* b : root.template findChildren<QAbstractButton*>()) {
    if (b->isVisibleTo(&root)) out << b->text();
  }
  return out;
}

// Clicks the button under `root` whose text is `text` and that would be visible with it.
template <class Root>
bool click(Root& root, const QString& text) {
  for (QAbstractButton* b : root.template findChildren<QAbstractButton*>()) {
    if (b->isVisibleTo(&root) && b->text() == text) {
      b->click();
      return true;
    }
  }
  return false;
}

// The first label under `root` whose text is `text`.
template <class Root>
QLabel* label_with(Root& root, const QString& text) {
  for (QLabel* l : root.template findChildren<QLabel*>()) {
    if (l->text() == text) return l;
  }
  return nullptr;
}

}  // namespace corvane::test
