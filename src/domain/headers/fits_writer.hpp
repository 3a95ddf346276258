#pragma once
// A small FITS writer for files the program makes itself (the self-check's probe, synthetic
// lights): one primary image of unsigned 16-bit values with header cards. Stateless; safe to
// call from any thread for different files.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "domain/headers/fits_header.hpp"

namespace corvane::fits_writer {

namespace fs = std::filesystem;

// Writes a new file holding a width × height image (values in row order, first row first) and
// the cards after the mandatory ones; a card without a value is written as an undefined card.
// The path is used as a plain file name. An existing path raises FileExistsError and is left
// alone; a pixel count that does not match, a dimension below 1 or a card the library refuses
// raises ValueError; write failures raise OSError. A failed write leaves no file behind.
void write_image_u16(const fs::path& path, int64_t width, int64_t height, std::span<const uint16_t> pixels,
                     const std::vector<fits_header::Card>& cards);

// The FITS library's version text ("CFITSIO 4.2.0").
std::string library_version();
// The version text of the array library the build uses for pixel work ("Eigen 3.4.0").
std::string array_library_version();

}  // namespace corvane::fits_writer
