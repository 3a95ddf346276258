#pragma once
// What a person has confirmed about the free-text equipment strings of the headers (TELESCOP,
// INSTRUME): confirmed names (aliases), the inventory of spellings and logical components, the
// camera facts the headers recorded, named imaging setups and the one automatic rule that links
// a capture block's header equipment to a setup.
//
// Header texts stay unchanged on the frames; a name is stored only when a person confirms it,
// and a suggestion is never applied by itself. Every operation runs in the caller's catalogue
// session on the caller's thread; writers flush and leave the commit to the caller. Refusals
// raise ValueError before anything is written.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/reference/frame_census.hpp"

namespace corvane::equipment {

// Equipment kinds, as stored in `equipment_alias.kind`.
inline constexpr std::string_view TELESCOPE = "telescope";    // TELESCOP, frame column `telescope`
inline constexpr std::string_view INSTRUMENT = "instrument";  // INSTRUME (the camera), `instrument`
inline constexpr std::string_view MOUNT = "mount";            // recorded by hand only
inline constexpr std::string_view ACCESSORY = "accessory";    // recorded by hand only
inline constexpr std::array<std::string_view, 4> KINDS{TELESCOPE, INSTRUMENT, MOUNT, ACCESSORY};
// The kinds for which frames carry strings.
inline constexpr std::array<std::string_view, 2> SCANNED_KINDS{TELESCOPE, INSTRUMENT};

// Sources of a suggestion: compared, never shown (the interface words each one itself).
inline constexpr std::string_view FROM_CONFIRMED = "similar to a name already confirmed";
inline constexpr std::string_view FROM_MOUNT = "this looks like a mount, not a telescope";

// The least similarity at which a confirmed name is proposed for a spelling.
inline constexpr double SUGGESTION_CUTOFF = 0.85;

// One raw spelling, or one logical component, as the archive uses it.
struct EquipmentUsage {
  std::string kind;
  std::string raw_name;  // for a component: its representative spelling
  std::optional<std::string> canonical_name;
  int64_t frames = 0;  // all frames carrying the string
  int64_t lights = 0;  // raw science lights among them
  int64_t nights = 0;  // distinct capture blocks among them ("Sessions")
  // Every spelling folded into a component, representative first; empty for a single spelling.
  std::vector<std::string> raw_names;

  bool resolved() const { return canonical_name.has_value(); }
  const std::string& display_name() const { return canonical_name ? *canonical_name : raw_name; }
  bool is_mount() const;
  bool merged() const { return raw_names.size() > 1; }
  bool operator==(const EquipmentUsage&) const = default;
};

// Every distinct sensor and readout value the headers recorded for one logical camera. Several
// values per field are kept as they are; none is chosen as the camera's specification.
struct CameraHeaderValues {
  std::vector<std::pair<int64_t, int64_t>> resolutions;  // largest area first, equal areas wider first
  std::vector<double> pixel_sizes_um;                    // ascending
  std::vector<std::pair<int64_t, int64_t>> binnings;     // ascending by x, then y
  std::vector<std::string> bayer_patterns;               // trimmed, case-insensitive order
  std::vector<std::string> read_modes;                   // trimmed, case-insensitive order

  bool known() const {
    return !resolutions.empty() || !pixel_sizes_um.empty() || !binnings.empty() || !bayer_patterns.empty() ||
           !read_modes.empty();
  }
  bool operator==(const CameraHeaderValues&) const = default;
};

// One setup and its use.
struct SetupUsage {
  int64_t setup_id = 0;
  std::string name;
  std::string camera_name;
  std::string telescope_name;
  std::string color;
  std::optional<int64_t> sensor_width_px;
  std::optional<int64_t> sensor_height_px;
  std::optional<double> pixel_size_um;
  std::optional<double> focal_reducer;
  int64_t sessions = 0;  // capture blocks assigned to it
  int64_t projects = 0;  // distinct projects of those blocks (blocks without one do not count)

  bool sensor_specified() const {
    return sensor_width_px.value_or(0) != 0 && sensor_height_px.value_or(0) != 0 && pixel_size_um.value_or(0) != 0;
  }
  bool operator==(const SetupUsage&) const = default;
};

// A proposed name and the evidence it rests on (`FROM_CONFIRMED`, `FROM_MOUNT` or none).
struct Suggestion {
  std::optional<std::string> canonical_name;
  std::optional<std::string> source;
  bool operator==(const Suggestion&) const = default;
};

// (kind, raw name) → confirmed name, for every alias of the catalogue.
using Aliases = std::map<std::pair<std::string, std::string>, std::string>;

// --- Names and inventory ---------------------------------------------------------------------

// Every alias of the catalogue; read once per plan and passed to `canonical`.
Aliases canonical_names(db::Session& db);
// The confirmed name of a spelling, the spelling itself when none is confirmed (an unconfirmed
// spelling never stops a frame from being filed); absent only for an absent or empty spelling.
std::optional<std::string> canonical(const Aliases& aliases, std::string_view kind,
                                     const std::optional<std::string>& raw_name);

// One record per raw spelling of the given kind, or of every kind: header spellings with their
// counts, then aliases whose spelling no frame carries (zero counts). Ordered by kind text,
// unconfirmed first, most frames first, then raw name by code point.
std::vector<EquipmentUsage> usage(db::Session& db, std::optional<std::string_view> kind = std::nullopt);
// The same with the counts from a census (the aliases are read).
std::vector<EquipmentUsage> usage(db::Session& db, const frame_census::FrameCensus& census,
                                  std::optional<std::string_view> kind = std::nullopt);
// One record per logical component (spellings that share a display name), ordered by kind text,
// then case-folded display name; a block that used two spellings counts once.
std::vector<EquipmentUsage> inventory_usage(db::Session& db);
// The same from a `usage` list of every kind already read, for callers that show both.
std::vector<EquipmentUsage> inventory_usage(db::Session& db, std::vector<EquipmentUsage> spellings);
// The same with the capture blocks taken from the census the spellings were counted in.
std::vector<EquipmentUsage> inventory_usage(const frame_census::FrameCensus& census,
                                            std::vector<EquipmentUsage> spellings);
// Display name → camera facts, for every instrument component among `components` (empty values
// for a camera whose frames recorded none). Only raw captures count: a master or other processed
// output never describes the camera. One query for all cameras.
std::map<std::string, CameraHeaderValues> camera_header_inventory(db::Session& db,
                                                                  const std::vector<EquipmentUsage>& components);
// The same from a census.
std::map<std::string, CameraHeaderValues> camera_header_inventory(const frame_census::FrameCensus& census,
                                                                  const std::vector<EquipmentUsage>& components);
// Camera facts of the raw captures whose instrument is one of `raw_names` (empty names
// dropped); no names reads nothing.
CameraHeaderValues camera_header_values(db::Session& db, const std::vector<std::string>& raw_names);
// Distinct non-empty display names of one kind's spellings, case-insensitive order.
std::vector<std::string> component_names(db::Session& db, std::string_view kind);

// Whether a TELESCOP string names a mount rather than an optic.
bool looks_like_a_mount(const std::optional<std::string>& raw_name);
// Blanks, underscores and hyphens collapsed to one blank, trimmed, lower case: the form in which
// spellings are compared.
std::string compact(std::string_view raw_name);

// Proposals for spellings of one kind against the names confirmed for that kind. Built once and
// reused for many spellings.
class Suggester {
 public:
  Suggester(const Aliases& aliases, std::string_view kind);
  Suggestion suggest(std::string_view raw_name) const;

 private:
  struct Key {
    std::u32string compact;
    std::string name;
  };
  std::string kind_;
  std::vector<Key> keys_;  // code-point order of the compact form
};

// A proposal for one spelling; the only evidence is names already confirmed in this archive.
Suggestion suggest(db::Session& db, std::string_view kind, std::string_view raw_name);
// Unconfirmed spellings for which `suggest` has evidence, in `usage` order.
std::vector<EquipmentUsage> pending(db::Session& db);
int64_t unresolved_count(db::Session& db);

// --- Confirmations ---------------------------------------------------------------------------

// Creates or updates the alias of (kind, raw name); the name is trimmed and must not be empty;
// `notes` replaces the stored note (absent clears it).
db::EquipmentAlias save_alias(db::Session& db, std::string_view kind, std::string_view raw_name,
                              std::string_view canonical_name, std::optional<std::string> notes = std::nullopt);
// True when an alias was removed. Frames are untouched either way.
bool delete_alias(db::Session& db, std::string_view kind, std::string_view raw_name);
// Files every spelling of the component `source_name` (and that name itself) under `target_name`
// and renames setups that named the source (cameras and telescopes only).
void merge_components(db::Session& db, std::string_view kind, std::string_view source_name,
                      std::string_view target_name);

// --- Setups ----------------------------------------------------------------------------------

// Every setup, unused ones included, by name in code-point order.
std::vector<SetupUsage> setups(db::Session& db);

struct SetupInput {
  std::string name;
  std::string camera_name;
  std::string telescope_name;
  std::string color = "#8b6fcf";
  std::optional<int64_t> sensor_width_px;
  std::optional<int64_t> sensor_height_px;
  std::optional<double> pixel_size_um;
  std::optional<double> focal_reducer;
  // The setup to change; a new one is created when absent or when no setup has this id.
  std::optional<int64_t> setup_id;
};
// Writes a setup (texts trimmed; optional values positive when given). A name that another setup
// already carries is refused with a ValueError naming it, before anything is written.
db::EquipmentSetup save_setup(db::Session& db, const SetupInput& input);
// Sets or clears the setup of one capture block; an unknown block is refused, an unknown setup
// id fails on the catalogue's foreign key.
void assign_setup(db::Session& db, int64_t session_id, std::optional<int64_t> setup_id);
// False when there is no such setup; otherwise its blocks lose it and it is deleted.
bool delete_setup(db::Session& db, int64_t setup_id);

// The one setup describing the camera and telescope (through their confirmed names, compared
// exactly), or absent when either string is empty or no setup, or several, describe them.
std::optional<int64_t> matching_setup_id(db::Session& db, const std::optional<std::string>& camera_name,
                                         const std::optional<std::string>& telescope_name);
// The same with the aliases already read, for callers that match many rigs.
std::optional<int64_t> matching_setup_id(db::Session& db, const Aliases& aliases,
                                         const std::optional<std::string>& camera_name,
                                         const std::optional<std::string>& telescope_name);

}  // namespace corvane::equipment
