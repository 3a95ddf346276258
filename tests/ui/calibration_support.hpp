#pragma once
// Shared by the Calibration workspace tests: a catalogue of its own per test (the process-wide
// one the page reads), filled in committed sessions with capture blocks, raw lights and
// calibration frames, and one archive that shows every surface of the page.

#include <QDate>
#include <QListWidget>
#include <optional>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/calibration/calibration_fixture.hpp"
#include "ui/calibration/calibration_page.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit_support.hpp"

namespace corvane::test {

inline constexpr const char* QHY = "QHY268M";
inline constexpr const char* ATIK = "Atik 460EX";
// The local date every page of these tests is built on.
inline const QDate TODAY(2025, 1, 29);

// A background measurement as the pixel measurement stores it.
inline Json background(double level) { return Json{{"background", level}, {"noise", 3.0}}; }

class CalibrationPageTest : public KitTest {
 protected:
  void TearDown() override {
    ui::kit::set_dialog_answerer({});
    KitTest::TearDown();
  }

  template <class F>
  auto write(F&& fn) {
    return db::session_scope(db::init(), std::forward<F>(fn));
  }

  int64_t project(const std::string& name) {
    return write([&](db::Session& s) {
      db::Project p{.name = name};
      db::insert(s, p);
      return p.id;
    });
  }

  int64_t night(const std::string& date, std::optional<int64_t> project_id = std::nullopt) {
    return write([&](db::Session& s) {
      db::ObservingSession block{.project_id = project_id, .session_date = date};
      db::insert(s, block);
      return block.id;
    });
  }

  // Adds `spec.count` frames in one session; returns their ids.
  std::vector<int64_t> add(const Frames& spec) {
    return write([&](db::Session& s) {
      if (volume_ == 0) {
        db::StorageLocation volume{.label = "Disk",
                                   .volume_id = "fsuuid-calibration",
                                   .last_known_mount = "/mnt/astro",
                                   .last_seen_at = "2024-12-20T08:00:00+00:00"};
        db::insert(s, volume);
        volume_ = volume.id;
      }
      std::optional<int64_t> owner = spec.project;
      if (!owner && spec.block) owner = db::get<db::ObservingSession>(s, *spec.block)->project_id;
      std::vector<int64_t> ids;
      for (int i = 0; i < spec.count; ++i) {
        db::Frame f = frame_of(spec, owner);
        f.storage_location_id = volume_;
        f.relative_path = "frames/" + std::to_string(++paths_) + ".fits";
        db::insert(s, f);
        ids.push_back(f.id);
      }
      return ids;
    });
  }

  // The frame ids of the archive below that tests reach for.
  struct Archive {
    int64_t ic1805_light = 0;
    int64_t unassigned_light = 0;
    int64_t unknown_camera_light = 0;
  };

  // Two cameras with lights, lights without a camera, and a camera with darks only:
  // - ZWO: "M31" (10 × 300 s L, flats of its night, 25 darks, 40 bias, no dark flats: complete),
  //   "IC 1805" (4 × 300 s Ha, no flats), "NGC 7000" (5 × 20 s Ha against 5 measured 20 s darks
  //   brighter than the 5 measured 40 s ones: a suspect) and 3 unassigned 120 s lights with 22
  //   darks of no night;
  // - QHY: "M42", 25 × 300 s, complete (7,500 s);
  // - no camera: 2 lights and 3 darks of no camera;
  // - Atik: 20 darks, no lights.
  Archive archive() {
    Archive out;
    const int64_t m31 = project("M31");
    const int64_t ic1805 = project("IC 1805");
    const int64_t ngc7000 = project("NGC 7000");
    const int64_t m42 = project("M42");
    const int64_t m31_night = night("2024-09-01", m31);
    add({.count = 10, .block = m31_night, .filter = "L"});
    add({.type = "flat", .count = 15, .block = m31_night, .exposure = 2.0, .filter = "L"});
    add({.type = "dark", .count = 25, .block = night("2024-02-28")});
    add({.type = "bias", .count = 40, .block = night("2024-09-02"), .exposure = 0.001});
    out.ic1805_light = add({.count = 4, .block = night("2024-10-06", ic1805), .filter = "Ha"}).front();
    add({.count = 5, .block = night("2024-10-05", ngc7000), .exposure = 20.0, .filter = "Ha"});
    const int64_t old_night = night("2024-01-29");
    for (double level : {600.0, 601.0, 599.0, 602.0, 598.0})
      add({.type = "dark", .block = old_night, .exposure = 20.0, .quality = background(level)});
    for (double level : {520.0, 521.0, 519.0, 522.0, 518.0})
      add({.type = "dark", .block = night("2024-09-03"), .exposure = 40.0, .quality = background(level)});
    out.unassigned_light = add({.count = 3, .block = night("2024-11-02"), .exposure = 120.0, .filter = "L"}).front();
    add({.type = "dark", .count = 22, .exposure = 120.0});

    const int64_t m42_night = night("2024-12-01", m42);
    add({.count = 25, .block = m42_night, .instrument = QHY, .gain = 0.0, .filter = "L"});
    add({.type = "flat", .count = 20, .block = m42_night, .instrument = QHY, .gain = 0.0, .exposure = 1.5,
         .filter = "L"});
    add({.type = "dark_flat", .count = 20, .block = m42_night, .instrument = QHY, .gain = 0.0, .exposure = 1.5});
    add({.type = "dark", .count = 30, .block = m42_night, .instrument = QHY, .gain = 0.0});
    add({.type = "bias", .count = 30, .block = m42_night, .instrument = QHY, .gain = 0.0, .exposure = 0.001});

    out.unknown_camera_light = add({.count = 2, .block = night("2024-11-11"), .instrument = std::nullopt}).front();
    add({.type = "dark", .count = 3, .block = night("2024-11-12"), .instrument = std::nullopt});
    add({.type = "dark", .count = 20, .block = night("2024-12-12"), .instrument = ATIK});
    return out;
  }

  int64_t volume() const { return volume_; }
  // The file name of a frame added here ("12.fits").
  std::string file_name(int64_t frame_id) {
    return write([&](db::Session& s) { return db::get<db::Frame>(s, frame_id)->relative_path.substr(7); });
  }

  // The keys of the navigator's items, in order.
  static QStringList camera_keys(const ui::calibration::CalibrationPage& page) {
    QStringList keys;
    for (int i = 0; i < page.camera_list->count(); ++i) keys << page.camera_list->item(i)->data(Qt::UserRole).toString();
    return keys;
  }

  static bool choose(ui::calibration::CalibrationPage& page, const QString& key) {
    for (int i = 0; i < page.camera_list->count(); ++i) {
      if (page.camera_list->item(i)->data(Qt::UserRole).toString() == key) {
        page.camera_list->setCurrentRow(i);
        return true;
      }
    }
    return false;
  }

 private:
  int64_t volume_ = 0;
  int paths_ = 0;
};

}  // namespace corvane::test
