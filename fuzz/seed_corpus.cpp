// Writes the seed corpus of the fuzz targets from the test fixtures, and adds the files that once
// broke a reader: <folder>/fits_reader and <folder>/xisf_reader.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "domain/headers/readers_fixtures.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path root = argv[1];
    corvane::test::fixtures::write_seed_files(root / "fits_reader", root / "xisf_reader");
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
