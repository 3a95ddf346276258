#pragma once
// Capture files written at test time: FITS through cfitsio, XISF as hand-built bytes. Shared by
// the reader tests, the reader benchmark and the seed corpus of the fuzz targets.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::test::fixtures {

namespace fs = std::filesystem;

// A card to write. No value (monostate) writes an undefined card; the keyword "HISTORY" or
// "COMMENT" with a text writes that commentary card.
using CardValue = std::variant<std::monostate, bool, int64_t, double, std::string>;
struct CardSpec {
  std::string keyword;
  CardValue value;
};
using Cards = std::vector<CardSpec>;

// A 16-bit image of width × height with the cards after the required ones.
void write_fits(const fs::path& path, const Cards& cards, long width = 4, long height = 4);
// A first unit without data (NAXIS 0) holding `primary`, then an image extension holding `image`.
void write_fits_with_extension(const fs::path& path, const Cards& primary, const Cards& image, long width,
                               long height);
// A tile-compressed image (RICE) after an empty first unit, as compressing writers store it.
void write_compressed_fits(const fs::path& path, const Cards& cards, long width, long height);

// The bytes of an XISF file: signature, header length, reserved bytes and the XML header.
std::string xisf_bytes(std::string_view xml);
// An XISF XML header holding one FITSKeyword element per (name, raw value attribute text).
std::string xisf_header_xml(const std::vector<std::pair<std::string, std::string>>& keywords);

std::string file_bytes(const fs::path& path);
void write_bytes(const fs::path& path, std::string_view bytes);

// Damaged forms of the FITS seed files (light.fits and compressed.fits in `fits`), each with
// one card broken the way real damage and the fuzzers break them: a blank before "=", a
// lower-case keyword, the value indicator in another column, an unterminated quoted value or
// parenthesis, bytes outside printable ASCII in a value or a keyword.
struct Variant {
  std::string name;
  std::string bytes;
};
std::vector<Variant> damaged_fits_variants(const fs::path& fits);

// A few files of each kind, for seed corpora: FITS files under `fits` (the damaged variants
// among them), XISF files under `xisf`.
void write_seed_files(const fs::path& fits, const fs::path& xisf);

}  // namespace corvane::test::fixtures
