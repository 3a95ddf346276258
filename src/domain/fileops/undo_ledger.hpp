#pragma once
// The undo bookkeeping of many runs from one reading of the undo series (see run_summary).

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "domain/fileops/manifest.hpp"

namespace corvane::run_summary {

// The undo series read once (each record's lines held while the ledger lives), answering for
// many runs what `undone_names`, `unfinished_undos` and `remaining_moves` answer for one, so a
// listing of every run reads each undo record once.
class UndoLedger {
 public:
  UndoLedger();
  ~UndoLedger();
  UndoLedger(const UndoLedger&) = delete;
  UndoLedger& operator=(const UndoLedger&) = delete;

  // The names of the runs put back in full (worked out at the first call).
  const std::set<std::string>& undone() const;
  // Whether `run`, a record of the manifests folder, is put back in full: its own lines are read
  // (or its snapshot's used) only when an undo left that open, so a listing that holds a snapshot
  // of each run reads every run once.
  bool undone(const manifest::Manifest& run) const;
  // The same without a reading of its own, given the count of the run's moves without a
  // recorded return (the size of `remaining`).
  bool undone(const manifest::Manifest& run, int64_t remaining) const;
  // Every (source, target) the undos of the run recorded as moved back (the undo's own pair).
  const std::set<std::pair<std::string, std::string>>& restored(const manifest::Manifest& run) const;
  // The run's journaled undos that are still open (owned by the ledger).
  std::vector<const manifest::Manifest*> unfinished(const manifest::Manifest& run) const;
  std::vector<manifest::MoveRecord> remaining(const manifest::Manifest& run) const;

 private:
  struct Series;
  std::unique_ptr<Series> series_;
  mutable std::optional<std::set<std::string>> undone_;
};

}  // namespace corvane::run_summary
