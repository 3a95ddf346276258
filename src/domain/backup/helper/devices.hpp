#pragma once
// The identity a backup job's destination is bound to, checked before every write to the
// destination, and the reviewed rebinding that alone accepts another volume. Destinations are
// probed through the file-I/O helper when the calling thread has a session.

#include <map>
#include <optional>
#include <string>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/file_operations.hpp"
#include "util/error.hpp"

namespace corvane::backup_devices {

using backup_io::DestinationInfo;

// A job's recorded destination identity (one `backup_destination` row).
struct Binding {
  std::string root;
  std::string identity;
  std::string kind;
  std::string bound_at;
  bool operator==(const Binding&) const = default;
};

// A reviewable rebinding: the binding it replaces and what the destination is now.
struct RebindPlan {
  std::string job_id;
  std::string root;
  std::optional<Binding> previous;
  std::string identity;
  std::string kind;
  int64_t total = 0;
  int64_t free = 0;
  bool operator==(const RebindPlan&) const = default;
};

// The destination now leads to another volume: text "backup_destination_changed".
class DestinationChanged : public ValueError {
 public:
  DestinationChanged(std::string expected, std::string actual);
  std::string kind() const override { return "DestinationChanged"; }
  const std::string& expected() const { return expected_; }
  const std::string& actual() const { return actual_; }

 private:
  std::string expected_;
  std::string actual_;
};

inline constexpr const char* PREVIEW_CHANGED = "backup_destination_preview_changed";
inline constexpr const char* BINDING_JOURNAL_KIND = "backup-destination-binding";

// Every binding by job id, in the caller's catalogue session.
std::map<std::string, Binding> bindings(db::Session& db);
// The job's binding, read in a short catalogue session of its own (by job id alone).
std::optional<Binding> expected(const std::string& job_id, const std::string& root);
// The destination information of `root` (in the helper when a session is current).
DestinationInfo probe(const std::string& root);
// Probes `root`; the job's binding, then `reviewed`, when set and different from the identity
// found, raise DestinationChanged (that identity, the one found).
DestinationInfo check(const std::string& job_id, const std::string& root,
                      const std::optional<std::string>& reviewed = std::nullopt);
// Creates or refreshes the job's binding: the absolute root (links not resolved), the identity
// and kind of `info`, bound now; a binding that already says all that keeps its time.
void bind(db::Session& db, const std::string& job_id, const std::string& root, const DestinationInfo& info);
// The rebinding the destination asks for now.
RebindPlan rebind_plan(const std::string& job_id, const std::string& root);
// Carries out a reviewed rebinding under the destination's repository lock, journaled on the
// destination ("backup-destination-binding"); a stale review refuses with PREVIEW_CHANGED.
DestinationInfo rebind(const RebindPlan& plan);

// The absolute form of a destination path as bound: made absolute and normalised, links kept.
std::string absolute_root(const std::string& root);

}  // namespace corvane::backup_devices
