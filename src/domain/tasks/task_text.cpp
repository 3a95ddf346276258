#include "domain/tasks/task_text.hpp"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdio>

#include "util/time_text.hpp"

namespace corvane::task_text {

using tasks::Origin;
using tasks::Resource;
using tasks::State;

namespace {

QString translated(const char* text) { return QCoreApplication::translate("TaskText", text); }
std::string text(const char* source) { return translated(source).toStdString(); }

QString& fill(QString& pattern, const char* name, const QString& value) {
  return pattern.replace(QStringLiteral("{%1}").arg(QLatin1String(name)), value);
}

}  // namespace

std::string TaskText::kind(const std::string& kind) const {
  struct Name {
    const char* kind;
    const char* text;
  };
  static constexpr Name NAMES[] = {
      {"backup.create", QT_TRANSLATE_NOOP("TaskText", "Create backup")},
      {"backup.preview", QT_TRANSLATE_NOOP("TaskText", "Preview backup")},
      {"backup.check", QT_TRANSLATE_NOOP("TaskText", "Check backup")},
      {"backup.test", QT_TRANSLATE_NOOP("TaskText", "Test recovery")},
      {"backup.recovery", QT_TRANSLATE_NOOP("TaskText", "Recover files")},
      {"catalogue.snapshot", QT_TRANSLATE_NOOP("TaskText", "Catalogue snapshot")},
      {"catalogue.scan", QT_TRANSLATE_NOOP("TaskText", "Import folder")},
      {"catalogue.hash", QT_TRANSLATE_NOOP("TaskText", "Compute missing checksums")},
      {"catalogue.measure", QT_TRANSLATE_NOOP("TaskText", "Measure frames")},
      {"backup.report-export", QT_TRANSLATE_NOOP("TaskText", "Export session report")},
  };
  for (const auto& name : NAMES) {
    if (kind == name.kind) return text(name.text);
  }
  return kind;
}

std::string TaskText::state(State state) const {
  switch (state) {
    case State::QUEUED:
      return text("Waiting");
    case State::RUNNING:
      return text("Running");
    case State::STOPPING:
      return text("Stopping");
    case State::FINISHING:
      return text("Finishing");
    case State::SUCCEEDED:
      return text("Succeeded");
    case State::FAILED:
      return text("Failed");
    case State::CANCELLED:
      return text("Cancelled");
    case State::INTERRUPTED:
      return text("Interrupted");
  }
  return std::string(tasks::to_text(state));
}

std::string TaskText::origin(Origin origin) const {
  switch (origin) {
    case Origin::MANUAL:
      return text("Manual");
    case Origin::STARTUP:
      return text("Application start");
    case Origin::SCHEDULE:
      return text("Schedule");
    case Origin::WINDOWS:
#ifdef _WIN32
      return text("Windows");
#else
      // The stored origin keeps its name; here the system's timer starts these runs.
      return text("Background schedule");
#endif
  }
  return std::string(tasks::to_text(origin));
}

std::string TaskText::resource(Resource resource) const {
  switch (resource) {
    case Resource::CATALOGUE:
      return text("Catalogue maintenance");
    case Resource::MUTATION:
      return text("Catalogue editing");
    case Resource::REPOSITORY:
      return text("Backup destination");
    case Resource::STORAGE:
      return text("Storage device");
    case Resource::SOURCE:
      return text("Source files");
    case Resource::DISPATCHER:
      return text("Backup scheduler");
  }
  return std::string(tasks::to_text(resource));
}

std::vector<std::string> TaskText::blocks(const std::vector<tasks::Block>& blocks,
                                          const std::vector<tasks::Snapshot>& snapshots) const {
  struct Reason {
    const char* code;
    const char* text;
  };
  static constexpr Reason REASONS[] = {
      {"capacity", QT_TRANSLATE_NOOP("TaskText", "All execution slots are in use.")},
      {"shutdown", QT_TRANSLATE_NOOP("TaskText", "CORVANE is closing; new work cannot start.")},
      {"policy_loading", QT_TRANSLATE_NOOP("TaskText", "Loading execution settings…")},
      {"preparing", QT_TRANSLATE_NOOP("TaskText", "Resolving task resources…")},
      {"retry_backoff", QT_TRANSLATE_NOOP("TaskText", "Waiting until the next scheduled retry.")},
      {"external_owner", QT_TRANSLATE_NOOP("TaskText", "Waiting for the Windows schedule owner.")},
      {"persistence_pending", QT_TRANSLATE_NOOP("TaskText", "Saving the task before execution…")},
      {"persistence_failed", QT_TRANSLATE_NOOP("TaskText", "Saving failed. Retry to continue safely.")},
      {"ambiguous_storage",
       QT_TRANSLATE_NOOP("TaskText", "Storage identity is uncertain; waiting for other file operations.")},
  };
  std::vector<std::string> texts;
  for (const auto& block : blocks) {
    std::string line;
    if (block.code == "resource") {
      QString pattern = translated("{resource} is in use by {task}.");
      QString holder = QString::fromStdString(block.task_id.value_or(""));
      const auto found = std::ranges::find_if(snapshots, [&](const auto& s) { return s.id == block.task_id; });
      if (found != snapshots.end()) holder = QString::fromStdString(found->spec.scope);
      const QString what = block.resource ? QString::fromStdString(resource(block.resource->resource)) : QString();
      // {task} is a person's scope text: fill it last so that braces in it stay as they are.
      fill(pattern, "resource", what);
      line = fill(pattern, "task", holder).toStdString();
    } else {
      const auto known = std::ranges::find_if(REASONS, [&](const Reason& r) { return block.code == r.code; });
      line = known != std::end(REASONS) ? text(known->text) : text("The task is currently unavailable.");
    }
    if (std::ranges::find(texts, line) == texts.end()) texts.push_back(std::move(line));
  }
  return texts;
}

std::string TaskText::progress(const tasks::Snapshot& snapshot) const {
  if (!snapshot.progress) {
    const bool active =
        snapshot.state == State::RUNNING || snapshot.state == State::STOPPING || snapshot.state == State::FINISHING;
    return active ? text("Active") : std::string();
  }
  const tasks::Progress& report = *snapshot.progress;
  const QString phase = QString::fromStdString(report.phase);
  if (!report.total || *report.total == 0) {
    QString pattern = translated("{phase} · {count}");
    fill(pattern, "count", QString::number(report.current));
    return fill(pattern, "phase", phase).toStdString();
  }
  const int64_t total = *report.total;
  const int64_t percent = std::min<int64_t>(report.current * 100 / total, 100);
  QString pattern = translated("{phase} · {current}/{total} ({percent}%)");
  fill(pattern, "current", QString::number(report.current));
  fill(pattern, "total", QString::number(total));
  fill(pattern, "percent", QString::number(percent));
  return fill(pattern, "phase", phase).toStdString();
}

std::string TaskText::elapsed(const tasks::Snapshot& snapshot) const {
  const auto from = parse_iso(snapshot.started_at.value_or(snapshot.created_at));
  const auto to = snapshot.finished_at ? parse_iso(*snapshot.finished_at) : std::optional<IsoTime>();
  const int64_t end_us = to ? to->epoch_us : clock::now_us();
  const int64_t seconds = from ? std::max<int64_t>(0, (end_us - from->epoch_us) / 1'000'000) : 0;
  char out[48];
  std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return out;
}

std::string TaskText::stamp(const std::optional<std::string>& stamp) const {
  if (!stamp || stamp->empty()) return {};
  const auto parsed = parse_iso(*stamp);
  if (!parsed) return *stamp;
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(parsed->epoch_us / 1000, Qt::LocalTime);
  return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

}  // namespace corvane::task_text
