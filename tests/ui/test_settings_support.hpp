/*
 * Gives Settings tests a fixture that writes and reads catalogue records in sessions, and an
 * answerer that works through modal dialogs in place of a user. A test stores its records first,
 * then installs an answerer and triggers the widget. The dialogs that open are noted, filled in
 * and closed by the installed function, which holds a pointer to its Answers object. That object
 * must therefore stay where it is for as long as dialogs may open, and the fixture removes the
 * function after each test. A separate helper turns rich text tables into lists of strings for
 * comparison.
 */
#pragma once
// Shared by the Settings workspace tests: a catalogue of the test's own in the dark theme,
// writers for sites, profiles and projects, an answerer that fills profile editors and answers
// message boxes while noting what they said, and a thread that keeps the catalogue busy.

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTextTable>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/ownership.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/sky/analysis_profiles.hpp"
#include "ui/kit/modal.hpp"
#include "ui/busy_catalogue.hpp"
#include "ui/kit_support.hpp"
#include "ui/settings/analysis_profile_editor.hpp"
#include "util/json.hpp"

namespace corvane::test {

class SettingsTest : public KitTest {
 protected:
  // The installed function points at an Answers object local to the test body, which is gone by
  // now. It is removed first, so that nothing in the base teardown can reach it.
  void TearDown() override {
    ui::kit::set_dialog_answerer({});
    KitTest::TearDown();
  }

  template <class F>
  auto write(F&& fn) {
    // Passes on what the function returns, by value, so it serves for reading as well as writing.
    return db::session_scope(std::forward<F>(fn));
  }

  db::ObservingSite add_site(const std::string& name, std::optional<double> sqm, std::optional<double> bortle = {},
                             std::optional<double> broadband = {}, std::optional<double> narrowband = {}) {
    return write([&](db::Session& session) {
      db::ObservingSite site{.name = name,
                             .latitude = 48.0,
                             .longitude = 11.0,
                             .sqm = sqm,
                             .bortle = bortle,
                             .threshold_broadband = broadband,
                             .threshold_narrowband = narrowband};
      db::insert(session, site);
      // Returned after the insert, so the caller gets the record as insert() left it.
      return site;
    });
  }

  analysis_profiles::AnalysisProfile add_profile(const std::string& name, const analysis_options::Lines& lines = {
                                                                              {"Ha", analysis_options::LineOption(true)}}) {
    return write([&](db::Session& session) {
      // The name goes in twice, once for the profile and once inside its options, so that the two
      // agree.
      return analysis_profiles::create(session, name,
                                       analysis_options::NightAnalysisOptions(name, "any_line", 1.0, lines));
    });
  }

  std::vector<analysis_profiles::AnalysisProfile> stored_profiles() {
    return write([](db::Session& session) { return analysis_profiles::profiles(session); });
  }

  // A project with raw lights of the given exposures per night, one capture block per night.
  int64_t add_project(const std::string& name,
                      const std::vector<std::pair<std::string, std::vector<double>>>& nights = {},
                      std::optional<int64_t> mosaic = {}) {
    // One session for the whole tree. The order is fixed: a block needs the id that insert() gave
    // the project, and a frame needs both.
    return write([&](db::Session& session) {
      db::Project project{.name = name, .mosaic_id = mosaic};
      db::insert(session, project);
      for (const auto& [date, exposures] : nights) {
        db::ObservingSession block{.project_id = project.id, .session_date = date};
        db::insert(session, block);
        for (double seconds : exposures) {
          // The counter runs on across nights and projects, so no path occurs twice in a test:
          // after one frame for "Panel 1", the first of "M31" is "M31/2.fits".
          db::Frame frame{.session_id = block.id,
                          .project_id = project.id,
                          .storage_location_id = volume(session),
                          .relative_path = name + "/" + std::to_string(++frames_) + ".fits",
                          .frame_type = "light",
                          .exposure_seconds = seconds};
          db::insert(session, frame);
        }
      }
      return project.id;
    });
  }

  std::optional<Json> setting(const std::string& key) {
    return write([&](db::Session& session) -> std::optional<Json> {
      // Gives nothing both for a missing row and for a row without a value; a caller cannot tell
      // the two apart.
      const auto row = db::get<db::AppSetting>(session, db::Params{key});
      return row ? row->value : std::nullopt;
    });
  }

 private:
  int64_t volume(db::Session& session) {
    // The storage location is created with the first frame and reused for the rest, so tests
    // without frames store none.
    if (!volume_) {
      db::StorageLocation location{.label = "Disk", .volume_id = "fsuuid-1"};
      db::insert(session, location);
      volume_ = location.id;
    }
    return *volume_;
  }
  std::optional<int64_t> volume_;
  int frames_ = 0;
};

// Answers every modal: a profile editor is handed to `edit` and then saved (or cancelled when
// `edit` returns false); a message box is noted and answered with `box_answer`.
struct Answers {
  std::function<bool(ui::settings::AnalysisProfileEditor&)> edit = [](auto&) { return true; };
  QString box_answer = QStringLiteral("OK");
  struct Box {
    QString title;
    QString text;
    QString default_button;
  };
  std::vector<Box> boxes;
  QStringList editor_titles;
  QStringList editor_names;

  void install() {
    // Reads `edit` and `box_answer` through the pointer each time a dialog opens, so a test may
    // change them after installing. A warning raised by pressing Save comes back through this same
    // function.
    ui::kit::set_dialog_answerer([this](QDialog& dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        QString fallback = box->defaultButton() ? box->defaultButton()->text() : QString();
        // Button texts may carry a mnemonic mark, so "&No" is noted as "No".
        boxes.push_back({box->windowTitle(), box->text(), fallback.remove(QLatin1Char('&'))});
        // If no button has the wanted text, the box is rejected, so that a test does not hang in
        // an open modal.
        if (!ui::kit::press_button(dialog, box_answer)) dialog.reject();
        return true;
      }
      if (auto* editor = dynamic_cast<ui::settings::AnalysisProfileEditor*>(&dialog)) {
        // Noted before `edit` runs, so the lists hold the title and name as offered, not what the
        // test typed.
        editor_titles << editor->windowTitle();
        editor_names << editor->name_edit->text();
        if (edit(*editor)) ui::kit::press_button(dialog, QStringLiteral("Save"));
        else dialog.reject();
        return true;
      }
      // Other kinds of dialog are dismissed without being noted.
      dialog.reject();
      return true;
    });
  }
  QStringList box_texts() const {
    QStringList out;
    for (const Box& box : boxes) out << box.title + " / " + box.text;
    return out;
  }
};

// The cells of the first table of a rich text, row by row.
inline std::vector<QStringList> table_cells(const QString& html) {
  QTextDocument document;
  document.setHtml(html);
  std::vector<QStringList> rows;
  // Looks only at frames directly under the root and stops after the first table. Text without a
  // table gives an empty list.
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table) continue;
    for (int r = 0; r < table->rows(); ++r) {
      QStringList cells;
      for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        // For a covered position cellAt() returns the spanning cell, whose column is its first
        // one. A heading over two columns thus appears once, while a cell spanning rows is
        // repeated in each row.
        if (cell.column() != c) continue;  // covered by a spanning cell
        // Takes the first paragraph of the cell; later ones are left out.
        cells << cell.firstCursorPosition().block().text();
      }
      rows.push_back(cells);
    }
    break;
  }
  return rows;
}

}  // namespace corvane::test
