#pragma once
// Every sentence the interface builds from a file run's result or a check of interrupted runs
// (context "FileOperationText"): where each file is and what the person can do next. Tables are
// built per call, so the language installed at start applies; placeholders are filled after
// translation. Nothing unsettled is ever worded as plain success.

#include <QString>
#include <exception>
#include <optional>
#include <string_view>

#include "domain/fileops/reconcile.hpp"
#include "domain/fileops/run_summary.hpp"

namespace corvane::ui::fileops {

// A sentence for a recorded system error ("PermissionError: …" and the like), empty for one
// without its own sentence.
QString error_sentence(std::string_view error);

// The sentence of one state ("moved", "both-present" … "in-flight"; any other: could not be moved).
QString state_text(std::string_view state, const QString& source, const QString& target);
// A busy file-operations lock as a request to wait; every other error as `describe` words it.
QString describe_error(const std::exception& error);
QString describe_error(std::exception_ptr error);
// The problem's sentence, "Companion file: " before it, and the reason of a settled failure.
QString problem_text(const run_summary::Problem& problem);
// The run's result in sentences; `name` is the journal's file name.
QString run_message(const run_summary::RunSummary& summary, const QString& name);
// Whether the run left something a person must look at beyond plain failed moves.
bool needs_attention(const run_summary::RunSummary& summary);
// The first `limit` problems, one paragraph each, and how many more there are.
QString details(const run_summary::RunSummary& summary, int limit = 5);
// What a pass settled, or nothing when it settled nothing.
std::optional<QString> settled_message(const reconcile::Report& report);
// The open findings, fresh ones first, at most `limit`, and how many more there are.
QString attention_text(const reconcile::Report& report, int limit = 8);

}  // namespace corvane::ui::fileops
