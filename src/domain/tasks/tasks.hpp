#pragma once
// The values the task runtime is made of: what a task asks for (Spec), what it holds while it
// runs (Claim), its states and the one table of legal state changes, and Snapshot, the whole
// state of one task at one revision. Plain values: no threads, sessions or files; safe to copy
// to any thread. Treat them as immutable: a change is a new value built through the
// constructors, which enforce the rules below.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"

namespace corvane::tasks {

// Stored vocabulary. from_text of an unknown text raises ValueError.
enum class State { QUEUED, RUNNING, STOPPING, FINISHING, SUCCEEDED, FAILED, CANCELLED, INTERRUPTED };
enum class Origin { MANUAL, STARTUP, SCHEDULE, WINDOWS };
enum class Resource { CATALOGUE, MUTATION, REPOSITORY, STORAGE, SOURCE, DISPATCHER };
enum class Mode { SHARED, EXCLUSIVE };
enum class Lane { LONG, READ };

std::string_view to_text(State value);
std::string_view to_text(Origin value);
std::string_view to_text(Resource value);
std::string_view to_text(Mode value);
std::string_view to_text(Lane value);
// from_text<State>("queued") …; explicitly instantiated for the five enumerations above.
template <class E>
E from_text(std::string_view text);
template <>
State from_text<State>(std::string_view text);
template <>
Origin from_text<Origin>(std::string_view text);
template <>
Resource from_text<Resource>(std::string_view text);
template <>
Mode from_text<Mode>(std::string_view text);
template <>
Lane from_text<Lane>(std::string_view text);

inline constexpr State TERMINAL[] = {State::SUCCEEDED, State::FAILED, State::CANCELLED, State::INTERRUPTED};
bool is_terminal(State state);
// Whether the state table lets `from` become `to`.
bool allowed(State from, State to);

// Key of the resources that exist once per profile.
inline constexpr std::string_view PROFILE = "profile";
// Key of a storage claim whose volume could not be identified; overlaps every volume.
inline constexpr std::string_view ANY_VOLUME = "*";

// One resource a task needs while it runs. Ordered so that claims can be set members and
// map keys. An empty key raises ValueError "A resource identity is required".
struct Claim {
  Resource resource = Resource::CATALOGUE;
  std::string key{PROFILE};
  Mode mode = Mode::EXCLUSIVE;

  Claim(Resource resource, std::string key = std::string(PROFILE), Mode mode = Mode::EXCLUSIVE);
  bool operator==(const Claim&) const = default;
  auto operator<=>(const Claim&) const = default;
};

// Whether two claims may not be held at the same time.
bool conflicts(const Claim& a, const Claim& b);
// The exclusive storage claim of a volume; no or an empty identity gives the key "*".
Claim storage_claim(const std::optional<std::string>& volume_identity);

// The fields of a Spec as the caller gives them; `Spec` applies its construction rules.
struct SpecFields {
  std::string kind;
  std::string scope;
  Origin origin = Origin::MANUAL;
  std::string owner;
  std::string deduplication_key;
  std::vector<Claim> claims;
  int64_t priority = 0;
  bool cancellable = true;
  Lane lane = Lane::LONG;
  std::optional<std::string> operation_id;
  bool external = false;
  bool finish_on_shutdown = false;
  bool operator==(const SpecFields&) const = default;
};

// The request that describes a task. Kind and scope are required (ValueError "Task kind and
// scope are required"); claims keep their order, and a shared catalogue claim is appended
// unless one on the catalogue is among them, so every task holds at least that.
struct Spec : SpecFields {
  explicit Spec(SpecFields fields);
  bool operator==(const Spec&) const = default;
  // The same spec executed by another owner.
  Spec with_owner(std::string token) const;
};

// One progress report. Negative counters raise ValueError "Progress counters must be
// nonnegative".
struct Progress {
  std::string task_id;
  int64_t sequence = 0;
  std::string phase;
  int64_t current = 0;
  std::optional<int64_t> total;

  Progress(std::string task_id, int64_t sequence, std::string phase = {}, int64_t current = 0,
           std::optional<int64_t> total = std::nullopt);
  bool operator==(const Progress&) const = default;
};

// The outcome of a task. A state that is not terminal raises ValueError "A result must have a
// terminal outcome".
struct Result {
  State state = State::SUCCEEDED;
  std::optional<std::string> reference;
  std::optional<std::string> error;

  explicit Result(State state = State::SUCCEEDED, std::optional<std::string> reference = std::nullopt,
                  std::optional<std::string> error = std::nullopt);
  bool operator==(const Result&) const = default;
};

// What an automatic task returns instead of a Result when it must run again later.
struct Deferral {
  std::string retry_at;
  std::string reason;
  bool operator==(const Deferral&) const = default;
};

// One reason why a task cannot start now: a code (see the registry and the runtime), the task
// holding a conflicting claim, and the requested claim that conflicts.
struct Block {
  std::string code;
  std::optional<std::string> task_id;
  std::optional<Claim> resource;
  bool operator==(const Block&) const = default;
};

// (kind, identifier) of a reference that names a report: "backup-run:" or "recovery-run:"
// followed by exactly 32 lowercase hexadecimal digits; nothing for anything else.
std::optional<std::pair<std::string, std::string>> report_identity(const std::optional<std::string>& reference);

// Whether `text` is exactly 32 lowercase hexadecimal digits (task ids and owner tokens).
bool is_token(std::string_view text);
// A new random task id or owner token.
std::string new_token();
// Now, UTC, in the one time form every task time field uses (compared as text).
std::string now();

// A field change for `transition`: absent leaves the field as it is; a present empty optional
// clears it.
template <class T>
using Change = std::optional<std::optional<T>>;
struct Changes {
  Change<Result> result;
  Change<std::string> retry_at;
  Change<Progress> progress;
};

// Raised by a move the state table does not allow: "Illegal task transition: <old> -> <new>".
CORVANE_ERROR_KIND(IllegalTransition, ValueError);

// The whole state of one task.
struct Snapshot {
  std::string id;
  Spec spec;
  State state = State::QUEUED;
  int64_t revision = 0;
  std::string created_at = now();
  std::optional<std::string> started_at;
  std::optional<std::string> finished_at;
  std::optional<Progress> progress;
  std::optional<Result> result;
  std::optional<std::string> retry_at;

  bool operator==(const Snapshot&) const = default;
  bool terminal() const { return is_terminal(state); }
  // The snapshot in `state`, one revision later, with `changes` applied. Entering running
  // stamps started_at, entering a terminal state stamps finished_at; nothing else is stamped.
  Snapshot transition(State state, const Changes& changes = {}) const;
};

}  // namespace corvane::tasks
