#include "app/weekly.hpp"

#include <algorithm>

#include "db/engine.hpp"
#include "db/snapshots.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/volumes/storage_identity.hpp"

namespace corvane::app {

using tasks::Claim;
using tasks::Mode;
using tasks::Resource;

std::optional<std::string> volume_identity(const std::filesystem::path& path) {
  try {
    const auto facts = platform::read_volume_facts();
    // The copies folder may not exist yet; its volume is the one that will hold it.
    const std::string existing = storage_identity::existing_ancestor(path.string(), *facts);
    return storage_identity::volume_info(existing, *facts).volume_id;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

tasks::Spec weekly_spec(const db::Engine& engine, const VolumeIdentity& identify) {
  const auto volume = [&](const std::filesystem::path& path) -> std::optional<std::string> {
    return identify ? identify(path) : volume_identity(path);
  };
  std::vector<Claim> claims{Claim(Resource::MUTATION, std::string(tasks::PROFILE), Mode::SHARED)};
  for (const auto& path : {engine.path(), db::snapshots::backup_dir()}) {
    const Claim storage = tasks::storage_claim(volume(path));
    if (std::find(claims.begin(), claims.end(), storage) == claims.end()) claims.push_back(storage);
  }
  return tasks::Spec({.kind = "catalogue.snapshot",
                      .scope = "Catalogue",
                      .origin = tasks::Origin::STARTUP,
                      .deduplication_key = "catalogue:weekly",
                      .claims = std::move(claims),
                      .cancellable = false,
                      .finish_on_shutdown = true});
}

std::string weekly(task_controller::TaskController& runtime, std::shared_ptr<db::Engine> engine,
                   VolumeIdentity identify) {
  // The preparation and the task run on worker threads: they capture the engine and the
  // identity function by value and share nothing else.
  auto copy = [engine, identify](const task_adapters::Context& context) -> task_adapters::Outcome {
    if (!context.spec || weekly_spec(*engine, identify).claims != context.spec->claims) {
      throw RuntimeError(STORAGE_CHANGED);
    }
    db::snapshots::take_if_due(*engine);  // logs its own failure; the start never depends on it
    return tasks::Result(tasks::State::SUCCEEDED);
  };
  auto prepare = [engine, identify](const task_adapters::StopEvent&) -> std::optional<tasks::Spec> {
    return weekly_spec(*engine, identify);
  };
  tasks::Spec request = weekly_spec(*engine, identify);
  return runtime.submit(request, new task_adapters::CallableAdapter(std::move(copy)), std::move(prepare));
}

}  // namespace corvane::app
