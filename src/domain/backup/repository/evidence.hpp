#pragma once
// Which frames have a proven backup copy, and which of those a copy on another device. The
// catalogue keeps one evidence row per frame and job for the latest verified copy; a row is proof
// only while the frame still points at the file it describes, that file and the copied object
// still carry the recorded size and time, the frame's stored checksum (if any) still matches,
// and the object's folder is still on the recorded device.
//
// The drives are asked as little as possible: each folder is listed once (sizes and times of all
// its regular files) and asked for its device identity once; only a name the listing lacks costs
// a request of its own. Nothing here raises for an unreadable drive: its rows are simply no proof.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/session.hpp"

namespace corvane::backup_evidence {

namespace fs = std::filesystem;

struct EvidenceSummary {
  std::set<int64_t> backed_up;    // frames with a proven copy
  std::set<int64_t> independent;  // of these, frames with a proven copy on another device
  std::set<int64_t> records;      // evidence rows that are proof
  bool operator==(const EvidenceSummary&) const = default;
};

// One row per project of raw frames; `project_id` none and `name` empty for frames in no project.
struct Coverage {
  std::optional<int64_t> project_id;
  std::string name;
  int64_t files = 0;
  int64_t backed_up = 0;
  int64_t independent = 0;
  int64_t bytes = 0;
  bool operator==(const Coverage&) const = default;
};

// The per-call cache of folder listings and device identities.
class _Folders {
 public:
  // (size, modification time in nanoseconds) of a file, or none when it is not there (or its
  // folder cannot be listed). File-system errors of a file of its own pass on.
  std::optional<std::pair<int64_t, int64_t>> stamp(const fs::path& file);
  // The device identity of a folder; none when it cannot be read.
  std::optional<std::string> volume(const fs::path& folder);

 private:
  struct Listing {
    bool readable = false;
    std::map<std::string, std::pair<int64_t, int64_t>> files;
  };
  std::map<std::string, Listing> listings_;
  std::map<std::string, std::optional<std::string>> volumes_;
};

// The frames proven by their valid evidence rows, judged now.
EvidenceSummary evidence(db::Session& db);

// Coverage of every project's raw frames, the least covered first, equal shares by case-folded
// name. Without `check_files` no evidence is examined and no drive is touched: nothing counts as
// backed up.
std::vector<Coverage> coverage(db::Session& db, bool check_files = true);

}  // namespace corvane::backup_evidence
