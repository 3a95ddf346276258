// Any bytes as a FITS file: the reader returns a header or raises a normal error, and every rule
// that reads the header (frame fields, positions, position angles, the stored form) copes with
// whatever it returned.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "domain/headers/fits_reader.hpp"
#include "domain/headers/sky_offsets.hpp"
#include "util/json.hpp"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const fits_reader::Header header =
        fits_reader::read_header_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    const fits_reader::FrameMetadata metadata = fits_reader::frame_metadata(header, "fuzz.fits");
    const fits_header::Header stored = fits_header::Header::from_json(parse_json(json_text(metadata.raw_header)));
    (void)fits_reader::frame_position(stored);
    (void)sky_offsets::position_angle(stored);
  } catch (const Error&) {
    // A file that is not a readable FITS header: the normal outcome for most inputs.
  }
  return 0;
}
