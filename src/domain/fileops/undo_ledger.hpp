#pragma once
// The undo bookkeeping of many runs from one reading of the undo series (see run_summary).

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "domain/fileops/manifest.hpp"

namespace corvane::run_summary {

// The undo series read once, answering for many runs what `undone_names`, `unfinished_undos` and
// `remaining_moves` answer for one, so a listing of every run reads each undo record once.
class UndoLedger {
 public:
  UndoLedger();
  ~UndoLedger();
  UndoLedger(const UndoLedger&) = delete;
  UndoLedger& operator=(const UndoLedger&) = delete;

  const std::set<std::string>& undone() const { return undone_; }
  // The run's journaled undos that are still open (owned by the ledger).
  std::vector<const manifest::Manifest*> unfinished(const manifest::Manifest& run) const;
  std::vector<manifest::MoveRecord> remaining(const manifest::Manifest& run) const;

 private:
  struct Series;
  std::unique_ptr<Series> series_;
  std::set<std::string> undone_;
};

}  // namespace corvane::run_summary
