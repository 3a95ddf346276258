// Writes the seed corpus of the fuzz targets from the test fixtures, and adds the files that once
// broke a reader: <folder>/fits_reader, <folder>/xisf_reader, <folder>/fits_image (small 16-bit
// images) and <folder>/wbpp_log (a short batch-preprocessing log).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "domain/headers/readers_fixtures.hpp"

namespace {

namespace fx = corvane::test::fixtures;

void write_image_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  fx::write_fits(folder / "plain.fits", {{"IMAGETYP", std::string("Light Frame")}}, 8, 6);
  fx::write_fits(folder / "bayer.fits", {{"BAYERPAT", std::string("RGGB")}}, 8, 8);
  fx::write_fits(folder / "scaled.fits", {{"BSCALE", 2.0}, {"BZERO", 100.0}, {"BLANK", int64_t{-1}}}, 5, 4);
}

void write_log_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  fx::write_bytes(folder / "wbpp.log",
                  "[2024-03-01 21:00:00] Integration of 30 images:\n"
                  "[2024-03-01 21:00:01] * Writing master Flat frame:\r\n"
                  "[2024-03-01 21:00:02] /data/pi/master/masterFlat_BIN-1_6248x4176_FILTER-Ha_mono.xisf\r"
                  "Integration of 50 images:\n"
                  "* Writing master Dark frame:\n"
                  "masterDark_BIN-1_6248x4176_EXPOSURE-300.00s.xisf\n"
                  "[t] Fast integration completed (38 of 40 integrated): master Light saved at path "
                  "C:\\pi\\master\\masterLight_BIN-1_6248x4176_EXPOSURE-300.00s_FILTER-L_mono.xisf\n");
}

void write_destination_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  fx::write_bytes(folder / "issue.json",
                  R"({"code": "no_space", "text": "5 bytes are needed and only 1 are free at the destination now", )"
                  R"("values": {"needed": 5, "free": 1}})");
  fx::write_bytes(folder / "relative", "2024-03-01/M 31/Ha/light_001.fits");
  fx::write_bytes(folder / "windows", "C:\\astro\\CON.fits");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path root = argv[1];
    fx::write_seed_files(root / "fits_reader", root / "xisf_reader");
    write_image_seeds(root / "fits_image");
    write_log_seeds(root / "wbpp_log");
    write_destination_seeds(root / "destination");
    for (const auto& entry : std::filesystem::directory_iterator(CORVANE_READER_FINDINGS)) {
      std::filesystem::copy_file(entry.path(), root / "fits_reader" / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
