#pragma once
// The routine catalogue copy as the start-up task "catalogue.snapshot": prepared with the
// claims of a shared catalogue mutation and the storage of the catalogue file and of its copies
// folder; the task checks those claims again, then takes a copy when one is due. Never fatal:
// a failed copy is logged and the task still succeeds.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "domain/tasks/tasks.hpp"

namespace corvane::db {
class Engine;
}
namespace corvane::task_controller {
class TaskController;
}

namespace corvane::app {

// The identity of the volume that holds a path; none when it cannot be told, which gives a
// storage claim that overlaps every volume.
using VolumeIdentity = std::function<std::optional<std::string>(const std::filesystem::path& path)>;

// The identity of the volume holding `path` (or, for a path that does not exist yet, its nearest
// existing folder); none when the volume cannot be identified.
std::optional<std::string> volume_identity(const std::filesystem::path& path);

// The copy task's request with its claims worked out now; `identify` defaults to
// `volume_identity`.
tasks::Spec weekly_spec(const db::Engine& engine, const VolumeIdentity& identify = {});

// Submits the task to `runtime` for `engine` (GUI thread); the task's id. `identify` as above.
std::string weekly(task_controller::TaskController& runtime, std::shared_ptr<db::Engine> engine,
                   VolumeIdentity identify = {});

// The failure when the storage claims changed between preparation and execution.
inline constexpr const char* STORAGE_CHANGED = "Catalogue storage changed before the safety copy.";

}  // namespace corvane::app
