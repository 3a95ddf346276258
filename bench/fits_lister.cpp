// The reference of bench/compare.sh: in one thread, opens every FITS file below a folder with
// cfitsio and reads all header cards of its first unit. Prints the seconds it took and, on the
// error stream, the numbers of files and cards.

#include <fitsio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  long files = 0;
  long cards = 0;
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(argv[1])) {
    if (entry.is_regular_file() && entry.path().extension() == ".fits") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  char card[FLEN_CARD];
  for (const fs::path& path : paths) {
    fitsfile* f = nullptr;
    int status = 0;
    if (fits_open_diskfile(&f, path.c_str(), READONLY, &status) != 0) {
      std::fprintf(stderr, "cannot open %s\n", path.c_str());
      return 1;
    }
    int keys = 0;
    fits_get_hdrspace(f, &keys, nullptr, &status);
    for (int i = 1; i <= keys; ++i) {
      fits_read_record(f, i, card, &status);
      ++cards;
    }
    fits_close_file(f, &status);
    ++files;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f\n", seconds);
  std::fprintf(stderr, "%ld files, %ld cards\n", files, cards);
  return 0;
}
