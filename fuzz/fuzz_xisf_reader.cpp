// Any bytes as an XISF file: the reader gives keywords or nothing and never raises.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "domain/headers/xisf_reader.hpp"
#include "util/json.hpp"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto keywords = xisf_reader::parse_keywords(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)xisf_reader::frame_type_of(keywords);
  (void)xisf_reader::object_of(keywords);
  if (keywords) (void)json_text(*keywords);
  return 0;
}
