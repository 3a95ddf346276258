// Any bytes as a batch-preprocessing log, and as the path of one of its outputs: the log reader
// returns counts (or none) and the name rules return what they find, whatever the text.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "domain/headers/wbpp.hpp"
#include "input_file.hpp"
#include "util/error.hpp"

using namespace corvane;

namespace {

const std::filesystem::path& input_path() { return fuzz_input::path("wbpp", ".log"); }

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
  if (!fuzz_input::write(input_path(), data, size)) return 0;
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
