#include "domain/backup/helper/devices.hpp"

#include <filesystem>

#include "db/crud.hpp"
#include "db/named_locks.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/fileops/manifest.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_devices {
namespace {

namespace fs = std::filesystem;

Binding binding_of(const db::BackupDestination& row) { return Binding{row.root, row.identity, row.kind, row.bound_at}; }

}  // namespace

DestinationChanged::DestinationChanged(std::string expected, std::string actual)
    : ValueError("backup_destination_changed"), expected_(std::move(expected)), actual_(std::move(actual)) {}

std::string absolute_root(const std::string& root) {
  std::string out = fs::absolute(root).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::map<std::string, Binding> bindings(db::Session& db) {
  std::map<std::string, Binding> out;
  for (const db::BackupDestination& row : db::select<db::BackupDestination>(db)) out.emplace(row.job_id, binding_of(row));
  return out;
}

std::optional<Binding> expected(const std::string& job_id, const std::string& /*root*/) {
  return db::session_scope([&](db::Session& db) -> std::optional<Binding> {
    const auto row = db::get<db::BackupDestination>(db, db::Params{job_id});
    if (!row) return std::nullopt;
    return binding_of(*row);
  });
}

DestinationInfo probe(const std::string& root) {
  return backup_io::destination_info_from_json(backup_io::file_operation("destination_info", root));
}

DestinationInfo check(const std::string& job_id, const std::string& root, const std::optional<std::string>& reviewed) {
  const DestinationInfo info = probe(root);
  if (const auto bound = expected(job_id, root); bound && bound->identity != info.identity) {
    throw DestinationChanged(bound->identity, info.identity);
  }
  if (reviewed && *reviewed != info.identity) throw DestinationChanged(*reviewed, info.identity);
  return info;
}

void bind(db::Session& db, const std::string& job_id, const std::string& root, const DestinationInfo& info) {
  db::BackupDestination row{job_id, absolute_root(root), info.identity, info.kind, now_text()};
  if (const auto bound = db::get<db::BackupDestination>(db, db::Params{job_id})) {
    // The same drive at the same place stays recognised since it was first seen; every run
    // binding it again (a failed one among them) must not move that time.
    if (bound->root == row.root && bound->identity == row.identity && bound->kind == row.kind) return;
    db::update(db, row);
  } else {
    db::insert(db, row);
  }
}

RebindPlan rebind_plan(const std::string& job_id, const std::string& root) {
  const DestinationInfo info = probe(root);
  return RebindPlan{job_id, root, expected(job_id, root), info.identity, info.kind, info.total, info.free};
}

DestinationInfo rebind(const RebindPlan& plan) {
  const std::string root = absolute_root(plan.root);
  const db::named_locks::Held lock = db::named_locks::hold_repository(root);
  if (expected(plan.job_id, plan.root) != plan.previous) throw ValueError(PREVIEW_CHANGED);
  const DestinationInfo info = probe(plan.root);
  if (info.identity != plan.identity) throw DestinationChanged(plan.identity, info.identity);
  std::optional<manifest::Manifest> journal;
  try {
    db::session_scope([&](db::Session& db) {
      const auto job = db::get<db::BackupJob>(db, db::Params{plan.job_id});
      if (!job || job->deleted_at || absolute_root(job->root) != root) throw ValueError(PREVIEW_CHANGED);
      manifest::Manifest::Options options;
      options.kind = BINDING_JOURNAL_KIND;
      options.journal = true;
      options.metadata = Json::object();
      options.metadata["job_id"] = plan.job_id;
      options.metadata["previous"] = plan.previous ? Json(plan.previous->identity) : Json(nullptr);
      options.metadata["identity"] = info.identity;
      options.metadata["identity_kind"] = info.kind;
      journal.emplace(manifest::Manifest::create(root, options));
      backup_devices::bind(db, plan.job_id, plan.root, info);
    });
  } catch (...) {
    // The journal, once begun, ends with its outcome also when the binding was not written.
    if (journal) {
      try {
        journal->finish(0, 1);
      } catch (...) {
      }
    }
    throw;
  }
  journal->finish(1, 0);
  return info;
}

}  // namespace corvane::backup_devices
