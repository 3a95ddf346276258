#pragma once
// The structural check of a FITS file a recovery test runs on every recovered frame: our unit walk
// reads and checks every header first, and only a file that passed it is opened by cfitsio
// (read-only, a plain disk file, no scaling) for its checksums and the image data. A ".gz" copy
// is inflated as a stream into a scratch file in the system's temporary folder, removed again
// afterwards, and checked the same way, without the truncation test. A tile-compressed image is
// checked by its checksums and its table's structure but not decompressed.

#include <cstdint>
#include <functional>
#include <string>

namespace corvane::backup_io {

// Image sections are read along the fastest axis in runs of this many pixels.
inline constexpr int64_t FITS_SECTION_PIXELS = 262144;

struct FitsValidation {
  int64_t hdus = 0;
  int64_t image_hdus = 0;
  int64_t image_bytes = 0;
  bool operator==(const FitsValidation&) const = default;
};

// Told (phase "fits", image bytes read so far) at the start, at most every 0.1 s while image data
// flows or a ".gz" copy is inflated, and at the end.
using FitsProgress = std::function<void(const std::string& phase, int64_t count)>;
// Charged after each image section with its size in bytes and the count so far; the pacer of the
// speed limit waits here.
using FitsCharge = std::function<void(int64_t bytes, int64_t count)>;

// Checks the file; failures raise: the OSError kinds of the file itself, FitsFormatError of the
// walk, ValueError "the FITS file has no HDUs", "the FITS data are truncated", "FITS CHECKSUM
// verification failed", "FITS DATASUM verification failed", OSError for anything cfitsio refuses.
FitsValidation validate_fits(const std::string& path, const FitsProgress& progress, const FitsCharge& charge = nullptr);

// How many files cfitsio has opened for a validation in this process.
int64_t fits_validation_opens();

}  // namespace corvane::backup_io
