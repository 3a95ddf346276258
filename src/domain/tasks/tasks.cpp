/*
 * Converts the task enumerations to their stored words and back, decides which state changes and
 * which pairs of claims are legal, and enforces the construction rules of the task values. One
 * table per enumeration serves both directions, so writing and reading cannot drift apart. The
 * constructors throw ValueError for input that breaks a rule, and the copies made by
 * Spec::with_owner and Snapshot::transition start from values that already passed them. A state
 * change goes through transition, which asks allowed first and then builds the next revision
 * without touching the old one.
 */
#include "domain/tasks/tasks.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::tasks {
namespace {

// N must equal the number of rows. Too small does not compile; too large leaves a trailing row
// holding the first enumerator and an empty name, which value_of would then accept for empty text.
template <class E, size_t N>
using Names = std::array<std::pair<E, std::string_view>, N>;

constexpr Names<State, 8> STATE_NAMES{{{State::QUEUED, "queued"},
                                       {State::RUNNING, "running"},
                                       {State::STOPPING, "stopping"},
                                       {State::FINISHING, "finishing"},
                                       {State::SUCCEEDED, "succeeded"},
                                       {State::FAILED, "failed"},
                                       {State::CANCELLED, "cancelled"},
                                       {State::INTERRUPTED, "interrupted"}}};
constexpr Names<Origin, 4> ORIGIN_NAMES{{{Origin::MANUAL, "manual"},
                                         {Origin::STARTUP, "startup"},
                                         {Origin::SCHEDULE, "schedule"},
                                         {Origin::WINDOWS, "windows"}}};
constexpr Names<Resource, 6> RESOURCE_NAMES{{{Resource::CATALOGUE, "catalogue"},
                                             {Resource::MUTATION, "catalogue_mutation"},
                                             {Resource::REPOSITORY, "repository"},
                                             {Resource::STORAGE, "storage"},
                                             {Resource::SOURCE, "source"},
                                             {Resource::DISPATCHER, "backup_dispatcher"}}};
constexpr Names<Mode, 2> MODE_NAMES{{{Mode::SHARED, "shared"}, {Mode::EXCLUSIVE, "exclusive"}}};
constexpr Names<Lane, 2> LANE_NAMES{{{Lane::LONG, "long"}, {Lane::READ, "read"}}};

template <class E, size_t N>
std::string_view name_of(const Names<E, N>& names, E value) {
  for (const auto& [v, name] : names) {
    if (v == value) return name;
  }
  // A value without a row gives an empty view and no error, so a new enumerator needs its row
  // before it is stored.
  return {};
}

template <class E, size_t N>
E value_of(const Names<E, N>& names, std::string_view text, std::string_view type) {
  for (const auto& [v, name] : names) {
    if (name == text) return v;
  }
  // The comparison is exact, case included: "Running" ends here as "'Running' is not a valid
  // State".
  throw ValueError(cat("'", text, "' is not a valid ", type));
}

// Path components of a source key, without the empty piece a trailing separator leaves.
std::vector<std::string> components(const std::string& key) {
  std::vector<std::string> out;
  // Normalising works on the text alone and does not touch the disk: on a POSIX path "/a/b/../c/"
  // becomes "/", "a", "c", so two spellings of one folder compare equal.
  for (const auto& part : std::filesystem::path(key).lexically_normal()) {
    if (!part.empty()) out.push_back(part.string());
  }
  return out;
}

bool same_or_nested(const std::string& a, const std::string& b) {
  const auto ca = components(a);
  const auto cb = components(b);
  const size_t n = std::min(ca.size(), cb.size());
  // The shorter list must be the start of the longer. "/data/m31" overlaps "/data/m31/n1", but
  // "/data/m3" does not overlap "/data/m31", because whole components are compared and not
  // characters.
  return std::equal(ca.begin(), ca.begin() + static_cast<std::ptrdiff_t>(n), cb.begin());
}

}  // namespace

std::string_view to_text(State value) { return name_of(STATE_NAMES, value); }
std::string_view to_text(Origin value) { return name_of(ORIGIN_NAMES, value); }
std::string_view to_text(Resource value) { return name_of(RESOURCE_NAMES, value); }
std::string_view to_text(Mode value) { return name_of(MODE_NAMES, value); }
std::string_view to_text(Lane value) { return name_of(LANE_NAMES, value); }

template <>
State from_text<State>(std::string_view text) {
  return value_of(STATE_NAMES, text, "State");
}
template <>
Origin from_text<Origin>(std::string_view text) {
  return value_of(ORIGIN_NAMES, text, "Origin");
}
template <>
Resource from_text<Resource>(std::string_view text) {
  return value_of(RESOURCE_NAMES, text, "Resource");
}
template <>
Mode from_text<Mode>(std::string_view text) {
  return value_of(MODE_NAMES, text, "Mode");
}
template <>
Lane from_text<Lane>(std::string_view text) {
  return value_of(LANE_NAMES, text, "Lane");
}

bool is_terminal(State state) { return std::ranges::find(TERMINAL, state) != std::end(TERMINAL); }

bool allowed(State from, State to) {
  switch (from) {
    case State::QUEUED:
      return to == State::RUNNING || to == State::CANCELLED || to == State::INTERRUPTED;
    case State::RUNNING:
      // A running task has no direct way to an outcome: it passes through finishing, whether or
      // not it was asked to stop.
      return to == State::STOPPING || to == State::FINISHING;
    case State::STOPPING:
      return to == State::FINISHING;
    case State::FINISHING:
      // The one way back to queued, so a task is requeued only after finishing. The four terminal
      // states reach the default branch and allow nothing.
      return is_terminal(to) || to == State::QUEUED;
    default:
      return false;
  }
}

Claim::Claim(Resource resource_, std::string key_, Mode mode_)
    : resource(resource_), key(std::move(key_)), mode(mode_) {
  if (key.empty()) throw ValueError("A resource identity is required");
}

bool conflicts(const Claim& a, const Claim& b) {
  if (a.resource != b.resource) return false;
  // Past this line at least one of the two claims is exclusive, so the switch only decides whether
  // their keys overlap.
  if (a.mode == Mode::SHARED && b.mode == Mode::SHARED) return false;
  switch (a.resource) {
    case Resource::CATALOGUE:
    case Resource::MUTATION:
      // The keys are not compared for these two resources: any pair with an exclusive member
      // conflicts.
      return true;
    case Resource::STORAGE:
      return a.key == ANY_VOLUME || b.key == ANY_VOLUME || a.key == b.key;
    case Resource::SOURCE:
      return same_or_nested(a.key, b.key);
    case Resource::REPOSITORY:
    case Resource::DISPATCHER:
      return a.key == b.key;
  }
  // Reached only by a value outside the enumeration, which is treated as a conflict.
  return true;
}

Claim storage_claim(const std::optional<std::string>& volume_identity) {
  const bool known = volume_identity && !volume_identity->empty();
  return Claim(Resource::STORAGE, known ? *volume_identity : std::string(ANY_VOLUME), Mode::EXCLUSIVE);
}

Spec::Spec(SpecFields fields) : SpecFields(std::move(fields)) {
  if (kind.empty() || scope.empty()) throw ValueError("Task kind and scope are required");
  // Only the resource is looked at, so an exclusive catalogue claim also counts and no shared one
  // is added beside it.
  const bool has_catalogue =
      std::ranges::any_of(claims, [](const Claim& c) { return c.resource == Resource::CATALOGUE; });
  if (!has_catalogue) claims.emplace_back(Resource::CATALOGUE, std::string(PROFILE), Mode::SHARED);
}

Spec Spec::with_owner(std::string token) const {
  // Slices the spec back to its plain fields and builds it anew. The catalogue claim is already
  // among them, so the constructor does not append a second one.
  SpecFields fields = *this;
  fields.owner = std::move(token);
  return Spec(std::move(fields));
}

Progress::Progress(std::string task_id_, int64_t sequence_, std::string phase_, int64_t current_,
                   std::optional<int64_t> total_)
    : task_id(std::move(task_id_)), sequence(sequence_), phase(std::move(phase_)), current(current_), total(total_) {
  // Only the signs are checked; current may exceed total, and a total of 0 is accepted.
  if (sequence < 0 || current < 0 || (total && *total < 0)) throw ValueError("Progress counters must be nonnegative");
}

Result::Result(State state_, std::optional<std::string> reference_, std::optional<std::string> error_)
    : state(state_), reference(std::move(reference_)), error(std::move(error_)) {
  if (!is_terminal(state)) throw ValueError("A result must have a terminal outcome");
}

bool is_token(std::string_view text) {
  return text.size() == 32 &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::pair<std::string, std::string>> report_identity(const std::optional<std::string>& reference) {
  if (!reference) return std::nullopt;
  // Splits at the first colon. A further colon lands in the identifier and makes is_token refuse
  // it.
  const auto colon = reference->find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string kind = reference->substr(0, colon);
  std::string identifier = reference->substr(colon + 1);
  if ((kind != "backup-run" && kind != "recovery-run") || !is_token(identifier)) return std::nullopt;
  return std::make_pair(std::move(kind), std::move(identifier));
}

std::string new_token() { return random_hex(16); }

std::string now() { return now_text(); }

Snapshot Snapshot::transition(State next, const Changes& changes) const {
  if (!allowed(state, next))
    throw IllegalTransition(cat("Illegal task transition: ", to_text(state), " -> ", to_text(next)));
  // Everything not changed below carries over. A task that returns to queued keeps its earlier
  // started_at, progress and result unless `changes` clears them, and started_at is replaced when
  // it runs again.
  Snapshot out = *this;
  out.state = next;
  out.revision = revision + 1;
  if (changes.result) out.result = *changes.result;
  if (changes.retry_at) out.retry_at = *changes.retry_at;
  if (changes.progress) out.progress = *changes.progress;
  if (next == State::RUNNING) out.started_at = now();
  if (is_terminal(next)) out.finished_at = now();
  return out;
}

}  // namespace corvane::tasks
