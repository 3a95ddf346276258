#pragma once
// The frames counted once by the names their headers carry (telescope, camera, filter) and the
// camera values they recorded: what the equipment and filter inventories read, taken in one pass
// over the frame table. That table is wide (each row carries its stored header), so every pass
// costs; a page that shows all the inventories takes one census rather than a scan per list.
//
// A census is a snapshot of the caller's session; the per-query reads of `equipment` and
// `filters` give the same results when nothing changed in between.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"

namespace corvane::frame_census {

// The frames carrying one name.
struct NameUse {
  int64_t frames = 0;
  int64_t lights = 0;             // raw science lights among them
  std::vector<int64_t> sessions;  // their distinct capture blocks, ascending; frames without one add none
  bool operator==(const NameUse&) const = default;
};

// One distinct combination of the camera values a frame recorded, as stored (no value judged).
struct CameraRecord {
  std::optional<int64_t> image_width;
  std::optional<int64_t> image_height;
  std::optional<double> pixel_size_um;
  std::optional<int64_t> binning_x;
  std::optional<int64_t> binning_y;
  std::optional<std::string> bayer_pattern;
  std::optional<std::string> read_mode;
  auto operator<=>(const CameraRecord&) const = default;
  bool operator==(const CameraRecord&) const = default;
};

// The camera values of a row whose columns from `first` on are image width, image height, pixel
// size, binning x, binning y, Bayer pattern and read mode.
CameraRecord camera_record(const db::Row& row, int first);

// Names are the stored texts, compared bytewise as the catalogue compares them.
using Names = std::map<std::string, NameUse, std::less<>>;

struct FrameCensus {
  Names telescopes;   // by `frame.telescope`; the empty text is a name here, an absent one is not
  Names instruments;  // by `frame.instrument`, the same way
  Names filters;      // by `frame.filter`; absent and empty are one name, the empty text
  // By `frame.instrument`, as above, from raw captures only: processed output says nothing of
  // the camera.
  std::map<std::string, std::set<CameraRecord>, std::less<>> cameras;

  // The names of an equipment kind's column ("telescope", "instrument"); none for another kind.
  const Names* names_of(std::string_view kind) const;
  bool operator==(const FrameCensus&) const = default;
};

// One read of every frame.
FrameCensus take(db::Session& db);

// The distinct capture blocks of the frames carrying any of `names` (names not present add none).
int64_t distinct_sessions(const Names& census, const std::vector<std::string>& names);

}  // namespace corvane::frame_census
