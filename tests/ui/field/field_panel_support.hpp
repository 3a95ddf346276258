#pragma once
// Shared by the target-field panel tests: the loopback sky servers, committed catalogue rows for
// projects whose lights carry header optics and pointings, a small deep-sky catalogue around
// the test pointing, dialogs answered by the test, and the stored hidden-object setting.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/planning/field_preferences.hpp"
#include "domain/reference/catalog.hpp"
#include "domain/reference/reference_fixture.hpp"
#include "ui/field/field_support.hpp"
#include "ui/kit/modal.hpp"

namespace corvane::test {

inline constexpr double RA0 = 180.0;
inline constexpr double DEC0 = 25.0;

// What the lights of a block carry: a 2400 × 1600 sensor of 3.76 µm at 530 mm (about 58′ × 39′).
struct LightFacts {
  std::optional<double> focal = 530.0;
  std::optional<double> pixel = 3.76;
  std::optional<int64_t> width = 2400;
  std::optional<int64_t> height = 1600;
  std::optional<double> ra = RA0;
  std::optional<double> dec = DEC0;
  std::optional<Json> header;
};

class FieldPanelTest : public FieldUiTest {
 protected:
  void SetUp() override {
    FieldUiTest::SetUp();
    // Five objects inside the frame, in catalogue rank order.
    write_sky(root() / "sky",
              {{"NGC 4565", 0.0, 0.0, 1, "Needle Galaxy"},
               {"NGC 4562", 0.12, 0.08, 2},
               {"IC 3571", -0.15, 0.1, 3},
               {"NGC 4494", 0.2, -0.1, 4},
               {"IC 3546", -0.22, -0.12, 5}},
              RA0, DEC0);
  }
  void TearDown() override {
    ui::kit::set_dialog_answerer({});
    catalog::set_data_folder(std::nullopt);
    FieldUiTest::TearDown();
  }

  template <class F>
  auto edit(F&& fn) {
    return db::session_scope(db::init(), std::forward<F>(fn));
  }

  int64_t project(const std::string& name) {
    return edit([&](db::Session& s) {
      db::Project p{.name = name};
      db::insert(s, p);
      return p.id;
    });
  }
  int64_t setup(const std::string& name, std::optional<double> reducer = std::nullopt) {
    return edit([&](db::Session& s) {
      db::EquipmentSetup e{.name = name, .camera_name = "ASI1600", .telescope_name = "Esprit", .focal_reducer = reducer};
      db::insert(s, e);
      return e.id;
    });
  }
  // A capture block of `count` lights of the project.
  int64_t block(int64_t project_id, const LightFacts& facts = {}, int count = 3,
                std::optional<int64_t> setup_id = std::nullopt, const std::string& night = "2024-03-01") {
    return edit([&](db::Session& s) {
      if (volume_ == 0) {
        db::StorageLocation v{.label = "Disk", .volume_id = "fsuuid-field"};
        db::insert(s, v);
        volume_ = v.id;
      }
      db::ObservingSession b{.project_id = project_id, .session_date = night, .setup_id = setup_id};
      db::insert(s, b);
      for (int i = 0; i < count; ++i) {
        db::Frame f{.session_id = b.id,
                    .project_id = project_id,
                    .storage_location_id = volume_,
                    .relative_path = "lights/" + std::to_string(++frames_) + ".fits",
                    .frame_type = "light",
                    .focal_length_mm = facts.focal,
                    .pixel_size_um = facts.pixel,
                    .image_width = facts.width,
                    .image_height = facts.height,
                    .frame_ra_deg = facts.ra,
                    .frame_dec_deg = facts.dec,
                    .raw_header = facts.header};
        db::insert(s, f);
      }
      return b.id;
    });
  }
  std::optional<Json> stored_hidden() {
    return edit([](db::Session& s) -> std::optional<Json> {
      const auto row = db::get<db::AppSetting>(s, db::Params{std::string(field_preferences::SETTINGS_KEY)});
      if (!row) return std::nullopt;
      return row->value.value_or(Json());
    });
  }
  db::Project stored_project(int64_t id) {
    return edit([&](db::Session& s) { return *db::get<db::Project>(s, id); });
  }
  // Every modal dialog goes to `answer`; one it neither accepts nor answers counts as cancelled.
  void answer_with(std::function<void(QDialog&)> answer) {
    ui::kit::set_dialog_answerer([answer = std::move(answer)](QDialog& dialog) {
      answer(dialog);
      return true;
    });
  }

 private:
  int64_t volume_ = 0;
  int frames_ = 0;
};

}  // namespace corvane::test
