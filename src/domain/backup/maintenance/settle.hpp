#pragma once
// Settling of interrupted versions: a run that never reached its last write leaves its inventory
// "running" with no entries while its verified files are listed only in its journal, and the
// purge refuses the whole destination while such an inventory remains. Where this profile's
// catalogue row says the run ended (a final status and a finish time), the settle rewrites the
// inventory with that outcome and exactly the journalled entries; nothing else is read, copied
// or deleted, and the old text goes into the run journal. Inventories this profile cannot vouch
// for are listed as blocked and stay as they are.
//
// Crash points: "settle-intent" after each intent line, "settle-published" after each inventory
// write, "settle-row-updated" after each catalogue update.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "domain/backup/records/activity.hpp"
#include "domain/tasks/task_adapters.hpp"

namespace corvane::backup_settle {

namespace fs = std::filesystem;
using Stop = std::shared_ptr<const task_adapters::StopEvent>;

inline constexpr std::string_view FINAL[] = {"complete", "incomplete", "stopped", "failed"};

inline constexpr const char* NO_REPOSITORY = "backup_settle_no_repository";
inline constexpr const char* UNSAFE = "backup_settle_unsafe";
inline constexpr const char* NOTHING = "backup_settle_nothing";
inline constexpr const char* CHANGED = "backup_settle_changed";
inline constexpr const char* JOURNAL_KIND = "backup-inventory-settle";

// An interrupted version this profile can finish.
struct Version {
  std::string id;
  std::string name;
  std::string started_at;
  std::string status;  // the catalogue row's final outcome
  int64_t files = 0;   // journalled entries
  int64_t size = 0;    // their summed size
  bool catalogue = false;
  std::string inventory;  // relative to the destination, forward slashes
  std::string previous;   // the running inventory's text as read
  bool operator==(const Version&) const = default;
};

// A running inventory left as it is; `reason` is "running", "unknown" or "damaged".
struct Blocked {
  std::string id;
  std::string name;
  std::string started_at;
  std::string reason;
  bool operator==(const Blocked&) const = default;
};

struct Plan {
  fs::path root;            // resolved
  fs::path requested_root;  // absolute as given, links kept
  std::vector<Version> versions;
  std::vector<Blocked> blocked;
  std::string identity;
  std::string token;
  // The runs the review was limited to; empty: every running inventory of the destination.
  std::vector<std::string> runs;
  bool operator==(const Plan&) const = default;
};

// Reviews the running inventories of a destination (with `runs`, only those of these run ids,
// so the engine reads no other inventory before its own work); reads only.
Plan plan(const fs::path& destination, const Stop& stop = nullptr, const backup_activity::Callback& telemetry = nullptr,
          const std::vector<std::string>& runs = {});
// Settles every version of a reviewed plan; returns how many inventories it replaced.
int64_t execute(const Plan& reviewed, const Stop& stop = nullptr, const backup_activity::Callback& telemetry = nullptr);

}  // namespace corvane::backup_settle
