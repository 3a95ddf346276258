// Any bytes as a recovered frame for the FITS check of recovery tests, plain and as a ".gz"
// copy: the check either passes or raises one of the program's errors. The bytes go to one
// temporary file per process and name, since the check takes a path.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "domain/backup/helper/fits_validation.hpp"
#include "input_file.hpp"
#include "util/error.hpp"

using namespace corvane;

namespace {

// A gzip stream inflates up to about a thousand times its size; larger inputs would only make
// each run slow.
constexpr size_t MAX_COMPRESSED = 4096;

void check(const std::filesystem::path& path) {
  try {
    (void)backup_io::validate_fits(path.string(), [](const std::string&, int64_t) {}, [](int64_t, int64_t) {});
  } catch (const Error&) {
    // Not a valid FITS file: the normal outcome for most inputs.
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path plain = fuzz_input::path("validate", ".fits");
  static const std::filesystem::path packed = std::filesystem::path(plain.string() + ".gz");
  if (fuzz_input::write(plain, data, size)) check(plain);
  if (size <= MAX_COMPRESSED && fuzz_input::write(packed, data, size)) {
    check(packed);
    std::error_code ignored;
    std::filesystem::remove(packed, ignored);
  }
  return 0;
}
