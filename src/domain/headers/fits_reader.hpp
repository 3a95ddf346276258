#pragma once
// Reads the header of one FITS file and reconciles the dialects of capture programs into the
// normalised frame fields (the `frame` columns) plus the whole header as `raw_header`. Only
// header blocks are read, never pixel data, and never more than MAX_HEADER_BYTES per header; the
// file is opened as a plain file (no decompression, no memory mapping, no extended file-name
// syntax). Stateless; safe to call from any thread. Also the rule of which file names are FITS
// files, which the scan and the file operations share.
//
// The 2880-byte blocks and 80-column cards of every unit are walked by our own code, and card
// values are parsed by the FITS standard's rules (fits_header); no cfitsio code runs here. A
// damaged file inside cfitsio's unit machinery can end the whole process, where no error
// handling reaches, so the rule for every reader of FITS files in this program (pixel
// statistics, stacking output, anything later) is: our walker reads and checks a file first,
// and cfitsio only ever sees a unit that passed those checks (its mandatory keywords in order
// and in range, its data size representable, every keyword field well-formed). A test keeps
// cfitsio's symbols out of this reader's object files.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/headers/fits_header.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace corvane::fits_reader {

namespace fs = std::filesystem;
using fits_header::Header;
using fits_header::Value;

// The largest header (one unit's cards, in 2880-byte blocks) that is read: some 73,000 cards.
inline constexpr size_t MAX_HEADER_BYTES = 2880 * 2048;

// The suffixes of FITS files, compared without case.
inline constexpr std::array<std::string_view, 3> FITS_SUFFIXES{".fit", ".fts", ".fits"};
// True when the file name's suffix, lower-cased, is a FITS suffix.
bool is_fits_name(std::string_view name);

// A file that cannot be read as a FITS header (not FITS, truncated, damaged, oversized). It is
// recorded like other file failures, as "OSError: <text>".
class FitsFormatError : public OSError {
 public:
  using OSError::OSError;
};

inline constexpr std::array<std::string_view, 3> SITE_LATITUDE_KEYS{"SITELAT", "LAT-OBS", "OBSGEO-B"};
inline constexpr std::array<std::string_view, 3> SITE_LONGITUDE_KEYS{"SITELONG", "LONG-OBS", "OBSGEO-L"};
inline constexpr std::array<std::string_view, 3> SITE_ELEVATION_KEYS{"SITEELEV", "ALT-OBS", "OBSGEO-H"};

// The frame metadata record; field names are the `frame` column names. Empty means the header
// does not state it.
struct FrameMetadata {
  std::optional<std::string> file_name;
  std::optional<std::string> captured_at;
  std::optional<std::string> frame_type;
  std::optional<double> exposure_seconds;
  std::optional<std::string> filter;
  std::optional<double> gain;
  std::optional<double> offset;
  std::optional<double> ccd_temp_c;
  std::optional<double> set_temp_c;
  std::optional<int64_t> binning_x;
  std::optional<int64_t> binning_y;
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<double> focal_length_mm;
  std::optional<double> pixel_size_um;
  std::optional<int64_t> image_width;
  std::optional<int64_t> image_height;
  std::optional<std::string> object;
  std::optional<std::string> frame_ra;
  std::optional<std::string> frame_dec;
  std::optional<double> frame_ra_deg;
  std::optional<double> frame_dec_deg;
  std::optional<double> airmass;
  std::optional<double> object_alt;
  std::optional<std::string> software;
  std::optional<std::string> read_mode;
  std::optional<std::string> bayer_pattern;
  std::optional<double> site_lat;
  std::optional<double> site_lon;
  std::optional<double> site_elev_m;
  std::optional<std::string> processing_origin;
  std::vector<std::string> processing_evidence;
  Json raw_header = Json::object();
  bool operator==(const FrameMetadata&) const = default;
};

// Reads the file's header and builds the record. A missing or unreadable file raises the OSError
// kinds; a file that is not FITS or whose header is truncated, damaged or too large raises
// FitsFormatError. Odd values never raise: they leave their field empty.
FrameMetadata read_frame_metadata(const fs::path& path);

// The header the frame fields come from: the first unit, or the first extension when the first
// unit has no data (NAXIS 0) and an extension follows. Errors as for read_frame_metadata.
Header read_frame_header(const fs::path& path);
// The same for the bytes of a whole file (or its beginning) held in memory.
Header read_header_bytes(std::string_view file_bytes);

// One header-data unit as the unit walk found it. Sizes are in bytes; `data_bytes` leaves out
// the padding to whole blocks.
struct Unit {
  std::string extension;  // empty for the first unit, else the XTENSION value
  uint64_t header_offset = 0;
  uint64_t data_offset = 0;
  uint64_t data_bytes = 0;
  int bitpix = 0;
  std::vector<int64_t> axes;  // NAXIS1 … NAXISn; empty for a unit without axes
  bool tile_compressed = false;
  bool has_checksum = false;
  bool has_datasum = false;
  // The data with its padding to whole blocks.
  uint64_t data_span() const { return (data_bytes + fits_header::BLOCK_BYTES - 1) / fits_header::BLOCK_BYTES * fits_header::BLOCK_BYTES; }
  bool operator==(const Unit&) const = default;
};

// Walks the headers of every unit of a file, never its data, and checks each by the standard's
// rules before anything else reads the file: printable ASCII, keyword fields, closed texts and
// pairs, values of the standard's types, blanks after END, the mandatory keywords in order and in range, a representable data
// size, an extension type the readers know (IMAGE, TABLE, BINTABLE, A3DTABLE) and, for a
// tile-compressed image, its image keywords. The walk ends at the end of the file or at bytes
// after a unit that do not begin an extension. An empty file gives no units; anything else
// that breaks a rule raises FitsFormatError, naming `name` (the path when empty).
std::vector<Unit> walk_units(const fs::path& path, const std::string& name = {});
std::vector<Unit> walk_units_of_bytes(std::string_view file_bytes);

// The record of a header already read (or of a stored `raw_header`).
FrameMetadata frame_metadata(const Header& header, std::string file_name);

struct Position {
  std::optional<double> ra_deg;
  std::optional<double> dec_deg;
  bool operator==(const Position&) const = default;
};
// The centre of a usable plate solution, else the keywords (right ascension and declination
// chosen independently).
Position frame_position(const Header& header);
std::optional<double> parse_right_ascension(const Header& header);
std::optional<double> parse_declination(const Header& header);

enum class Axis { None, Latitude, Longitude };
// A decimal or sexagesimal angle in degrees, with an optional hemisphere letter; none when the
// text is not an angle or lies outside the axis' range.
std::optional<double> parse_angle(const Value& value, Axis axis = Axis::None);
std::optional<double> parse_angle_text(std::string_view text, Axis axis = Axis::None);

// Arcseconds per pixel; none unless both are given and not zero.
std::optional<double> pixel_scale_arcsec(std::optional<double> focal_length_mm, std::optional<double> pixel_size_um);

// The normalised frame type ("master", "dark_flat", "flat", "bias", "dark", "light") or none.
std::optional<std::string> frame_type_of(const Header& header);
// The capture time as ISO-8601 text; a time without an offset is UTC and written with "+00:00".
std::optional<std::string> capture_time(const Header& header);

struct Origin {
  std::optional<std::string> origin;  // "integrated", "siril", "edited" or none
  std::vector<std::string> evidence;
  bool operator==(const Origin&) const = default;
};
Origin processing_origin(const Header& header, const std::optional<std::string>& frame_type);

}  // namespace corvane::fits_reader
