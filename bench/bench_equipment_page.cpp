// The Equipment workspace's `reload` on the interface thread (its six reads, the hidden model,
// the rail and the dossier of the selected entry) on a catalogue of 100,000 frames with
// realistic headers, 40 components, 20 filters and 10 setups, built once per process.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <array>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/reference/equipment.hpp"
#include "domain/reference/filters.hpp"
#include "platform/paths.hpp"
#include "ui/equipment/equipment_browser.hpp"
#include "ui/equipment/equipment_page.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Fills a temporary database with rows that follow fixed patterns of block and frame numbers, then
// times a page reading them back. Small functions turn an index into a camera, telescope or filter
// string, and both the reference entries and the frames take their strings from them, so the two
// sides match exactly. The catalogue must exist before the page is made, and it sits in a static
// shared by repeated calls of the benchmark. One untimed reload and a selection come before the
// measured loop.
constexpr int FRAMES = 100000;
constexpr int PER_BLOCK = 100;
constexpr int CAMERAS = 16;
constexpr int TELESCOPES = 16;  // of them two mount strings, as capture devices write them
constexpr int MOUNTS = 4;
constexpr int ACCESSORIES = 4;
constexpr int FILTERS = 20;
constexpr int SETUPS = 10;

// Even indices give an MC name and odd ones an MM name: 0 is "ZWO ASI2600MC Pro", 1 is "ZWO
// ASI2610MM Pro".
std::string camera(int i) { return "ZWO ASI" + std::to_string(2600 + 10 * i) + (i % 2 ? "MM Pro" : "MC Pro"); }
std::string telescope(int i) {
  if (i == 0) return "EQMod Mount";
  if (i == 1) return "HEQ5-Pro";
  return "Esprit " + std::to_string(80 + 5 * i);
}
// From ten on the index is appended to keep all twenty names distinct: 17 gives "Ha 3nm 17".
std::string filter(int i) {
  static const std::array<const char*, 10> names{"L", "R", "G", "B", "Ha", "OIII", "SII", "Ha 3nm", "L-eXtreme", "Duo"};
  return i < 10 ? names[static_cast<size_t>(i)] : std::string(names[static_cast<size_t>(i % 10)]) + " " + std::to_string(i);
}

// A header of about sixty cards, as capture programs write them.
Json header(const std::string& cam, const std::string& optic, const std::string& flt, int seq) {
  Json h = Json::object();
  h["SIMPLE"] = true;
  h["BITPIX"] = 16;
  h["NAXIS"] = 2;
  h["NAXIS1"] = 6248;
  h["NAXIS2"] = 4176;
  h["IMAGETYP"] = "LIGHT";
  h["EXPOSURE"] = 300.0;
  h["INSTRUME"] = cam;
  h["TELESCOP"] = optic;
  h["FILTER"] = flt;
  h["XPIXSZ"] = 3.76;
  h["XBINNING"] = 1;
  h["YBINNING"] = 1;
  h["SEQUENCE"] = seq;
  // The fourteen cards above and these 46 fillers come to sixty.
  for (int k = 0; k < 46; ++k) h["KEY" + std::to_string(k)] = "value of card " + std::to_string(k);
  return h;
}

class Catalogue {
 public:
  Catalogue() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("corvane-bench-equipment-" + std::to_string(rd()));
    fs::create_directories(dir_);
    paths::set_data_dir(dir_);
    engine_ = db::init(dir_ / "corvane.sqlite3");
    db::session_scope(engine_, [](db::Session& s) { fill(s); });
  }
  ~Catalogue() {
    // The shared database state is reset before its folder is deleted. Deletion errors go into
    // `ignored`, so a file that cannot be removed does not throw out of the destructor.
    db::reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

 private:
  static void fill(db::Session& s) {
    db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench"};
    db::insert(s, volume);
    // Half the header strings are confirmed; mounts and accessories are recorded by hand.
    for (int i = 0; i < CAMERAS; i += 2) equipment::save_alias(s, equipment::INSTRUMENT, camera(i), camera(i));
    // Starts at 2 to leave both mount strings unconfirmed as telescopes; 2, 4 up to 14 makes seven
    // confirmed ones.
    for (int i = 2; i < TELESCOPES; i += 2) equipment::save_alias(s, equipment::TELESCOPE, telescope(i), telescope(i));
    for (int i = 0; i < MOUNTS; ++i) equipment::save_alias(s, equipment::MOUNT, "EQ" + std::to_string(6 + i), "EQ" + std::to_string(6 + i));
    for (int i = 0; i < ACCESSORIES; ++i)
      equipment::save_alias(s, equipment::ACCESSORY, "Rotator " + std::to_string(i), "Rotator " + std::to_string(i));
    // Cameras 0 to 9 are paired with telescopes 2 to 11; the offset of two steps over the mount
    // strings.
    for (int i = 0; i < SETUPS; ++i) {
      equipment::save_setup(s, {.name = "Rig " + std::to_string(i),
                                .camera_name = camera(i),
                                .telescope_name = telescope(i + 2),
                                .sensor_width_px = 6248,
                                .sensor_height_px = 4176,
                                .pixel_size_um = 3.76});
    }
    for (int i = 0; i < FILTERS; i += 3) filters::save_definition(s, filter(i), {.kind = "broadband"});

    for (int block = 0; block < FRAMES / PER_BLOCK; ++block) {
      // Cameras and telescopes both repeat after 16 blocks, so camera 1 always comes with
      // telescope 1, while filters repeat after 20. Block 17 therefore has camera 1, telescope 1
      // and filter 17, and a full combination returns after 80 blocks.
      const std::string cam = camera(block % CAMERAS);
      const std::string optic = telescope(block % TELESCOPES);
      const std::string flt = filter(block % FILTERS);
      const bool flats = block % 10 == 1;
      // Every third block names a setup, and `block % SETUPS + 1` counts on the ids running from 1
      // to 10 in this fresh database: block 12 refers to id 3. The other blocks leave it empty.
      db::ObservingSession session{.session_date = "2024-01-01",
                                   .instrument = cam,
                                   .telescope = optic,
                                   .filter_name = flt,
                                   .setup_id = block % 3 == 0 ? std::optional<int64_t>(block % SETUPS + 1) : std::nullopt};
      db::insert(s, session);
      for (int seq = 0; seq < PER_BLOCK; ++seq) {
        // Runs from 0 to 99,999 over all blocks (block 2, seq 5 gives 205) and becomes the
        // header's SEQUENCE, so no two headers are equal.
        const int i = block * PER_BLOCK + seq;
        // The camera count is even, so a block's parity is also its camera's: even blocks hold MC
        // cameras with a Bayer pattern, odd blocks MM cameras with a read mode instead. Every
        // seventh block is binned 2 × 2 and has half the width and height.
        db::Frame f{.session_id = session.id,
                    .storage_location_id = volume.id,
                    .relative_path = "Astro/" + std::to_string(block) + "/" + std::to_string(seq) + ".fits",
                    .file_size_bytes = 52183040,
                    .frame_type = flats ? "flat" : "light",
                    .exposure_seconds = 300.0,
                    .filter = flt,
                    .binning_x = block % 7 == 0 ? 2 : 1,
                    .binning_y = block % 7 == 0 ? 2 : 1,
                    .instrument = cam,
                    .telescope = optic,
                    .pixel_size_um = 3.76,
                    .image_width = block % 7 == 0 ? 3124 : 6248,
                    .image_height = block % 7 == 0 ? 2088 : 4176,
                    .read_mode = block % 2 ? std::optional<std::string>("High Gain") : std::nullopt,
                    .bayer_pattern = block % 2 ? std::nullopt : std::optional<std::string>("RGGB"),
                    .raw_header = header(cam, optic, flt, i)};
        db::insert(s, f);
      }
    }
  }

  fs::path dir_;
  std::shared_ptr<db::Engine> engine_;
};

}  // namespace

static void BM_EquipmentPageReload(benchmark::State& state) {
  // The library may call this function several times while it settles the number of rounds; the
  // static keeps the costly fill to the first call.
  static const Catalogue catalogue;
  ui::equipment::EquipmentPage page;
  page.resize(1400, 900);
  // Loads the entries before one is selected, and keeps the first load out of the timing. Camera 1
  // has an odd index, so its string is among those without a saved alias.
  page.reload();
  // A camera selected: its dossier, suggestion read and camera facts come with every reload.
  page.browser()->select("instrument", QString::fromStdString(camera(1)));
  for (auto _ : state) page.reload();
}
BENCHMARK(BM_EquipmentPageReload)->Unit(benchmark::kMillisecond);
