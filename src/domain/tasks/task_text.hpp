#pragma once
// Everything a person reads about tasks: names of kinds, states, origins and resources, the
// sentences that explain why a task or an action waits, and the progress, elapsed-time and
// time-stamp texts. Translated under the context "TaskText". Holds no state; GUI thread (it
// translates).

#include <QObject>

#include <optional>
#include <string>
#include <vector>

#include "domain/tasks/tasks.hpp"

namespace corvane::task_text {

class TaskText : public QObject {
  Q_OBJECT
 public:
  explicit TaskText(QObject* parent = nullptr) : QObject(parent) {}

  // "Import folder" for "catalogue.scan" …; an unknown kind is shown as it is.
  std::string kind(const std::string& kind) const;
  std::string state(tasks::State state) const;
  std::string origin(tasks::Origin origin) const;
  // A resource as a conflict names it ("Catalogue maintenance" …).
  std::string resource(tasks::Resource resource) const;
  // One text per block, repeats dropped, in block order. A "resource" block names the holder
  // by its scope when it is among `snapshots`, else by its id.
  std::vector<std::string> blocks(const std::vector<tasks::Block>& blocks,
                                  const std::vector<tasks::Snapshot>& snapshots = {}) const;
  // "Active" for a running task without a report; "{phase} · {count}" without a total (or a
  // total of 0); else "{phase} · {current}/{total} ({percent}%)", the percentage rounded down
  // and at most 100.
  std::string progress(const tasks::Snapshot& snapshot) const;
  // "H:MM:SS" from the start (or creation, while waiting) to the finish (or now); hours
  // unbounded, never negative.
  std::string elapsed(const tasks::Snapshot& snapshot) const;
  // A result's stored error text for a person, line by line: a line that carries an error
  // recorded by the engine ("<path>: OSError: image larger than its file: '<path>'") gets the
  // error's sentence in place of the recorded text, which follows in brackets, unchanged; an
  // error without a sentence of its own and every other line stay as stored.
  std::string error(const std::string& stored) const;
  // "%Y-%m-%d %H:%M:%S" in local time; empty for none or empty text.
  std::string stamp(const std::optional<std::string>& stamp) const;
};

}  // namespace corvane::task_text
