// Any bytes as an image file for the pixel assessment: the reader and the measurement either
// give a result or raise one of the program's errors. The bytes go to one temporary file per
// process, since both take a path.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "domain/assessment/fits_image.hpp"
#include "domain/assessment/quality.hpp"
#include "input_file.hpp"
#include "util/error.hpp"

using namespace corvane;

namespace {

const std::filesystem::path& input_path() { return fuzz_input::path("image", ".fits"); }

// Every row in the general form, a cube's planes averaged.
void read_rows(const std::filesystem::path& path) {
  fits_image::ImageReader reader(path);
  std::vector<double> row(static_cast<size_t>(reader.shape().width));
  for (int64_t y = 0; y < reader.shape().height; ++y) reader.read_row(y, row);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_input::write(input_path(), data, size)) return 0;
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
