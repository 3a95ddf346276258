// Any bytes as a batch-preprocessing log, and as the path of one of its outputs: the log reader
// returns counts (or none) and the name rules return what they find, whatever the text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <string_view>

#include "domain/headers/wbpp.hpp"
#include "util/error.hpp"

using namespace corvane;

namespace {

void remove_input();

const std::filesystem::path& input_path() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("corvane-fuzz-wbpp-" + std::to_string(::getpid()) + ".log");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)wbpp::stage_of(text);
    (void)wbpp::pipeline_root(text);
    (void)wbpp::describe_signature(wbpp::signature_for(text));
  } catch (const Error&) {
  } catch (const std::exception&) {
  }
  if (!write_input(data, size)) return 0;
  try {
    for (const auto& [name, count] : wbpp::master_frame_counts(input_path())) {
      (void)name;
      (void)count;
    }
  } catch (const Error&) {
    // An unreadable log is the reader's own normal outcome; nothing else should reach here.
  } catch (const std::exception&) {
  }
  return 0;
}
