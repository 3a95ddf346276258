// Writes the seed corpus of the fuzz targets from the test fixtures, and adds the files that once
// broke a reader: <folder>/fits_reader, <folder>/xisf_reader, <folder>/fits_image (small 16-bit
// images), <folder>/wbpp_log (a short batch-preprocessing log), <folder>/destination (stored
// destination issues and names), <folder>/sky_cache (small cut-out pictures, a page that is no
// picture, and stored hidden-object settings) and <folder>/backup_io_lines (lines of the file-I/O
// helper's protocol, both ways).
#include <QCoreApplication>
#include <QImage>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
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

void write_sky_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  QImage image(16, 8, QImage::Format_RGB32);
  image.fill(0x203060);
  image.setPixel(3, 4, 0xfffff0);
  for (const char* format : {"JPEG", "PNG"}) {
    const std::string name = std::string("cutout.") + format;
    if (!image.save(QString::fromStdString((folder / name).string()), format))
      throw std::runtime_error("could not write " + name);
  }
  fx::write_bytes(folder / "page.html", "<!DOCTYPE html><html><body>Service unavailable</body></html>");
  fx::write_bytes(folder / "hidden.json", R"({"7": ["IC 5070", "NGC 7000"], "12": ["M 31", 5, null]})");
  fx::write_bytes(folder / "not-object.json", R"(["7", {"7": "NGC 1"}])");
}

void write_line_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  fx::write_bytes(folder / "requests.jsonl",
                  "{\"operation\": \"hash\", \"speed_limit_mibps\": 0, \"path\": \"/archive/M31/Lum\\u00e9.fits\"}\n"
                  "{\"operation\": \"echo\", \"speed_limit_mibps\": 12, \"path\": \"/a\", \"values\": [1, 2.5, null]}\n"
                  "{\"operation\": \"echo\", \"path\": \"/ab\", \"size\": 1700000000123456789}\n"
                  "{\"operation\": \"copy\", \"source\": \"/a\", \"target\": \"/b\", \"digest\": \"00\"}\n"
                  "not json\n{\"path\": \"/x\"}\n{\"operation\": \"echo\"}");
  fx::write_bytes(folder / "answers.jsonl",
                  "{\"ready\": true}\n{\"phase\": \"hash\", \"progress\": 0}\n{\"progress\": 1048576}\n"
                  "{\"result\": {\"st_size\": 10, \"st_mtime\": 1700000000.1234567, \"st_mtime_ns\": 1700000000123456789}}\n"
                  "{\"error\": \"No such file or directory: '/x'\", \"errno\": 2}\n"
                  "{\"error\": \"backup_cleanup_changed\", \"errno\": null}\n");
  // Bytes that are not UTF-8, in a request and after one: the answers must still be JSON.
  fx::write_bytes(folder / "latin1.jsonl",
                  "{\"operation\": \"echo\", \"path\": \"caf\xe9\"}\n{\"path\": \"/x\"}\xf6\x84\xdd\x8b\n"
                  "{\"operation\": \"echo\", \"path\": \"/\xed\xa0\x80\"}\n");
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
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path root = argv[1];
    fx::write_seed_files(root / "fits_reader", root / "xisf_reader");
    write_image_seeds(root / "fits_image");
    write_log_seeds(root / "wbpp_log");
    write_sky_seeds(root / "sky_cache");
    write_destination_seeds(root / "destination");
    write_line_seeds(root / "backup_io_lines");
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
