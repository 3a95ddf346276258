/*
 * Turns task values, block codes, progress reports, time stamps and recorded errors into text for
 * people. Fixed sentences are looked up under the translation context "TaskText" at each call, and
 * patterns with named placeholders are then filled with values. Input that is not recognised
 * mostly falls through to a readable fallback, such as the raw kind, the stored stamp or the
 * unchanged error line. The methods keep no state between calls; `elapsed` also reads the clock
 * when a task has no usable finish time.
 */
#include "domain/tasks/task_text.hpp"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "util/time_text.hpp"

namespace corvane::task_text {

using tasks::Origin;
using tasks::Resource;
using tasks::State;

namespace {

QString translated(const char* text) { return QCoreApplication::translate("TaskText", text); }
std::string text(const char* source) { return translated(source).toStdString(); }

// Replaces every "{name}" in the pattern itself and returns the same string, so the last call can
// be converted directly. Values already filled in are searched again by later calls, which makes
// the order of the calls matter.
QString& fill(QString& pattern, const char* name, const QString& value) {
  return pattern.replace(QStringLiteral("{%1}").arg(QLatin1String(name)), value);
}

}  // namespace

std::string TaskText::kind(const std::string& kind) const {
  struct Name {
    const char* kind;
    const char* text;
  };
  // QT_TRANSLATE_NOOP only marks the texts for extraction. The translation happens in `text` when
  // a row matches, so the table can be constant and still follow the language in use.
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
  // A kind without an entry is shown by its own identifier rather than as an empty cell.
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
  // Reached only for a value outside the cases above. Leaving out a default label lets compilers
  // warn when a new state has no text here.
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
  // The codes must match the block code strings of the registry and the runtime exactly; one that
  // is missing here gets the general sentence. "resource" is handled apart because its sentence
  // names the resource and the holding task.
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
      // The holder's id is the fallback name, used when no snapshot with that id was passed in. A
      // block without a task id leaves the name empty.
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
    // Different blocks can give the same sentence: two holders that both cause "ambiguous_storage"
    // yield one line. The first occurrence stays, so the order of the blocks is kept.
    if (std::ranges::find(texts, line) == texts.end()) texts.push_back(std::move(line));
  }
  return texts;
}

std::string TaskText::progress(const tasks::Snapshot& snapshot) const {
  // Without a report there is nothing to count, so a task that is under way shows a plain word,
  // while queued and terminal tasks show nothing.
  if (!snapshot.progress) {
    const bool active =
        snapshot.state == State::RUNNING || snapshot.state == State::STOPPING || snapshot.state == State::FINISHING;
    return active ? text("Active") : std::string();
  }
  const tasks::Progress& report = *snapshot.progress;
  const QString phase = QString::fromStdString(report.phase);
  // A missing total and a total of zero are treated alike: the count is shown alone, and the
  // division below never sees zero.
  if (!report.total || *report.total == 0) {
    QString pattern = translated("{phase} · {count}");
    fill(pattern, "count", QString::number(report.current));
    // The phase is text from the report and is filled last, so a phase that contains "{count}" is
    // shown as it is.
    return fill(pattern, "phase", phase).toStdString();
  }
  const int64_t total = *report.total;
  // Integer division rounds down, so 1 of 3 gives 33 and 199 of 200 gives 99. A count that
  // overshoots is capped: 7 of 5 would give 140 and shows 100%, while the 7 itself stays visible.
  const int64_t percent = std::min<int64_t>(report.current * 100 / total, 100);
  QString pattern = translated("{phase} · {current}/{total} ({percent}%)");
  fill(pattern, "current", QString::number(report.current));
  fill(pattern, "total", QString::number(total));
  fill(pattern, "percent", QString::number(percent));
  return fill(pattern, "phase", phase).toStdString();
}

std::string TaskText::elapsed(const tasks::Snapshot& snapshot) const {
  // A task that has not started is measured from its creation, so for a queued task this is the
  // time it has waited.
  const auto from = parse_iso(snapshot.started_at.value_or(snapshot.created_at));
  const auto to = snapshot.finished_at ? parse_iso(*snapshot.finished_at) : std::optional<IsoTime>();
  // Without a finish time, or with one that does not parse, the clock is the end and the value
  // grows from call to call.
  const int64_t end_us = to ? to->epoch_us : clock::now_us();
  // An unreadable start gives 0, and so does an end before the start, for instance after the clock
  // was set back.
  const int64_t seconds = from ? std::max<int64_t>(0, (end_us - from->epoch_us) / 1'000'000) : 0;
  char out[48];
  // Hours are not wrapped into days: 3725 seconds give 1:02:05 and 90000 seconds give 25:00:00.
  std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return out;
}

namespace {

// The recorded error kinds a line may carry, as "<kind>: <message>".
constexpr std::string_view KINDS[] = {"FileNotFoundError: ", "PermissionError: ", "IsADirectoryError: ",
                                      "NotADirectoryError: ", "FileExistsError: ", "OSError: ", "ValueError: "};

// The sentence of a recorded error, or none. Messages are matched by what they begin with or
// contain, since they end in the path they are about.
const char* sentence_of(std::string_view kind, std::string_view message) {
  struct Known {
    std::string_view part;  // the message contains it
    const char* text;
  };
  // The first part found in the message wins, so where two parts could occur in one message, the
  // more specific one has to stand first.
  static constexpr Known MESSAGES[] = {
      {"image larger than its file",
       QT_TRANSLATE_NOOP("TaskText", "The file is shorter than its header says: it was cut off, for instance by an "
                                     "interrupted copy.")},
      {"truncated FITS header", QT_TRANSLATE_NOOP("TaskText", "The file ends inside its header: it was cut off.")},
      {"empty file", QT_TRANSLATE_NOOP("TaskText", "The file is empty.")},
      {"not a standard FITS file", QT_TRANSLATE_NOOP("TaskText", "The file is not a FITS file.")},
      {"not a FITS file", QT_TRANSLATE_NOOP("TaskText", "The file is not a FITS file.")},
      {"damaged FITS header", QT_TRANSLATE_NOOP("TaskText", "The file's header is damaged.")},
      {"FITS header larger than", QT_TRANSLATE_NOOP("TaskText", "The file's header never ends: it is not a FITS file.")},
      {"no image data", QT_TRANSLATE_NOOP("TaskText", "The file holds no image.")},
      {"cannot be measured", QT_TRANSLATE_NOOP("TaskText", "The image has a shape that cannot be measured.")},
      {"is not measured", QT_TRANSLATE_NOOP("TaskText", "The image is too large to be measured.")},
      {"the file changed while it was opened", QT_TRANSLATE_NOOP("TaskText", "The file changed while it was read.")},
      {"cfitsio could not", QT_TRANSLATE_NOOP("TaskText", "The FITS library could not read the image.")},
      {"not a regular file", QT_TRANSLATE_NOOP("TaskText", "This is not a regular file.")},
      {"has never been mounted here",
       QT_TRANSLATE_NOOP("TaskText", "The volume of this file has never been connected to this computer.")},
      {"its volume is offline", QT_TRANSLATE_NOOP("TaskText", "The volume of this file is not connected.")},
      {"its stored path leaves its volume",
       QT_TRANSLATE_NOOP("TaskText", "The stored path of this file leads outside its volume.")},
      {"[Errno 5]", QT_TRANSLATE_NOOP("TaskText", "The drive reported a read error.")},
  };
  // Messages are tried before kinds because they say more: a FileNotFoundError whose message
  // contains "its volume is offline" is explained by the volume, not by a missing file.
  for (const Known& known : MESSAGES) {
    if (message.find(known.part) != std::string_view::npos) return known.text;
  }
  if (kind == "FileNotFoundError: ") return QT_TRANSLATE_NOOP("TaskText", "The file was not found.");
  if (kind == "PermissionError: ") {
    return QT_TRANSLATE_NOOP("TaskText", "The system did not allow CORVANE to read the file (permission denied).");
  }
  if (kind == "IsADirectoryError: ") return QT_TRANSLATE_NOOP("TaskText", "This is a folder, not a file.");
  // OSError, ValueError, NotADirectoryError and FileExistsError have no general sentence. Without
  // a known message they give null, and the caller keeps the line unchanged.
  return nullptr;
}

}  // namespace

// Explains stored errors line by line and keeps the original wording in brackets. For example,
// "a.fits: ValueError: empty file" becomes "a.fits: The file is empty. (ValueError: empty file)"
// when the sentence is not translated.
std::string TaskText::error(const std::string& stored) const {
  std::string out;
  size_t start = 0;
  // The comparison includes the end of the text, so a final newline is followed by one last empty
  // line and the break is then reached. Line breaks come out exactly as they were stored.
  while (start <= stored.size()) {
    // `find` returns npos on the last line, and `min` turns that into the end of the text.
    const size_t end = std::min(stored.find('\n', start), stored.size());
    const std::string_view line = std::string_view(stored).substr(start, end - start);
    // The earliest kind in the line starts the recorded error; a path before it stays in front.
    size_t at = std::string_view::npos;
    std::string_view kind;
    for (const std::string_view k : KINDS) {
      const size_t found = line.find(k);
      // npos is the largest value, so a kind that is absent never passes this test and the first
      // one found always does.
      if (found < at) {
        at = found;
        kind = k;
      }
    }
    // The message handed over starts after the kind and its separator. The bracketed part below
    // starts at the kind, so nothing of the recorded line is lost.
    const char* sentence = at == std::string_view::npos ? nullptr : sentence_of(kind, line.substr(at + kind.size()));
    if (sentence) {
      out += std::string(line.substr(0, at)) + text(sentence) + " (" + std::string(line.substr(at)) + ")";
    } else {
      out += line;
    }
    if (end == stored.size()) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

// A missing or empty stamp gives an empty text, and one that does not parse is shown as stored, so
// the reader still sees what was recorded.
std::string TaskText::stamp(const std::optional<std::string>& stamp) const {
  if (!stamp || stamp->empty()) return {};
  const auto parsed = parse_iso(*stamp);
  if (!parsed) return *stamp;
  // Microseconds are cut to the milliseconds Qt expects, and the result is in the computer's local
  // time zone.
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(parsed->epoch_us / 1000, Qt::LocalTime);
  return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

}  // namespace corvane::task_text
