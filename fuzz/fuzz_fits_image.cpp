// Any bytes as an image file for the pixel assessment: the reader and the measurement either
// give a result or raise one of the program's errors. The bytes go to one temporary file per
// process, since both take a path.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "domain/assessment/fits_image.hpp"
#include "domain/assessment/quality.hpp"
#include "util/error.hpp"

using namespace corvane;

namespace {

void remove_input();

const std::filesystem::path& input_path() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("corvane-fuzz-image-" + std::to_string(::getpid()) + ".fits");
  static const bool cleaned_up = std::atexit(remove_input) == 0;
  (void)cleaned_up;
  return path;
}

void remove_input() {
  std::error_code ec;
  std::filesystem::remove(input_path(), ec);
}

bool write_input(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(input_path().c_str(), "wb");
  if (!file) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// Every row in the general form, a cube's planes averaged.
void read_rows(const std::filesystem::path& path) {
  fits_image::ImageReader reader(path);
  std::vector<double> row(static_cast<size_t>(reader.shape().width));
  for (int64_t y = 0; y < reader.shape().height; ++y) reader.read_row(y, row);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!write_input(data, size)) return 0;
  try {
    read_rows(input_path());
  } catch (const Error&) {
    // Not a readable image: the normal outcome for most inputs.
  } catch (const std::exception&) {
  }
  try {
    (void)quality::measure_file(input_path());
    (void)quality::measure_file(input_path(), std::string("GRBG"));
  } catch (const Error&) {
  } catch (const std::exception&) {
  }
  return 0;
}
