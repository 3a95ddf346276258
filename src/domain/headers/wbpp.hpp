#pragma once
// What a batch-preprocessing (WBPP) output says only through its place and name: its step (the
// step folder above it), its run (the folder holding that step folder), its acquisition
// configuration (a signature read off the group name) and, from the run's logs, the number of
// frames integrated into each master. No state, no catalogue; reads the disk only to look for a
// run's "logs" folder and to read a log. Safe from any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::wbpp {

namespace fs = std::filesystem;

inline constexpr std::string_view STAGE_CALIBRATED{"calibrated"};
inline constexpr std::string_view STAGE_COSMETIZED{"cosmetized"};
inline constexpr std::string_view STAGE_DEBAYERED{"debayered"};
inline constexpr std::string_view STAGE_REGISTERED{"registered"};
inline constexpr std::string_view STAGE_MASTER{"master"};
inline constexpr std::array<std::string_view, 5> STAGES{STAGE_CALIBRATED, STAGE_COSMETIZED, STAGE_DEBAYERED,
                                                         STAGE_REGISTERED, STAGE_MASTER};
inline constexpr std::array<std::string_view, 4> INTERMEDIATE_STAGES{STAGE_CALIBRATED, STAGE_COSMETIZED,
                                                                      STAGE_DEBAYERED, STAGE_REGISTERED};

// The step of a volume-relative path: the innermost step folder above the file decides.
std::optional<std::string> stage_of(std::string_view relative_path);
// The run of a volume-relative path: the folders above its innermost step folder joined by "/"
// ("" when the step folder is the first segment).
std::optional<std::string> pipeline_root(std::string_view relative_path);
// The existing "logs" folder of the run an absolute file path belongs to.
std::optional<fs::path> log_directory(const fs::path& path);

// "light|bin1|6248x4176|exp300.0|filtL" from a group name, or nothing without a category,
// binning or geometry.
std::optional<std::string> config_signature(std::string_view name);
// The signature of the file's own stem, else of the folder holding it.
std::optional<std::string> signature_for(std::string_view relative_path);
// "Light · L · 300.0 s · 6248x4176 · bin 1"; "-" for no signature; other texts unchanged.
std::string describe_signature(const std::optional<std::string>& signature);

// Logs above this size are skipped like unreadable ones.
inline constexpr int64_t MAX_LOG_BYTES = 64 * 1024 * 1024;

// Master file name → number of frames integrated, from one WBPP log read line by line; empty
// when unreadable, not a regular file or larger than MAX_LOG_BYTES.
std::map<std::string, int64_t> master_frame_counts(const fs::path& log_path);

}  // namespace corvane::wbpp
