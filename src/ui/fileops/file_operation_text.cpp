/*
 * Words the outcome of file runs and of checks on interrupted ones. Single files go through one
 * table that maps a recorded state to a sentence; the problem list and the open findings both use
 * it and add a closing line when a limit cuts them short. Whole runs and whole checks are built
 * from optional sentences, one for each count above zero, joined by spaces. Each text is
 * translated first and has its named placeholders filled afterwards, so paths and names never take
 * part in the lookup.
 */
#include "ui/fileops/file_operation_text.hpp"

#include <QCoreApplication>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

#include "domain/fileops/file_operations.hpp"
#include "domain/tidying/duplicate_issues.hpp"
#include "ui/fileops/destination_text.hpp"
#include "util/error.hpp"

namespace corvane::ui::fileops {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("FileOperationText", text); }
// The count picks the plural form of the translation and replaces "%n" in it. Qt takes it as an
// int, hence the cast.
QString tx(const char* text, int64_t count) {
  return QCoreApplication::translate("FileOperationText", text, nullptr, static_cast<int>(count));
}

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Fills "{name}" placeholders in one pass, so a filled-in path is never read as a placeholder.
QString fill(const QString& text, const std::map<QString, QString>& values) {
  // Text is copied character by character except where a known name stands in braces. With only
  // "name" known, "{x{name}" first tries "x{name", finds nothing, copies the brace and moves on
  // one character, and then fills "{name}". Unknown placeholders therefore stay visible as
  // written.
  QString out;
  out.reserve(text.size());
  qsizetype at = 0;
  while (at < text.size()) {
    if (text[at] == u'{') {
      const qsizetype end = text.indexOf(u'}', at + 1);
      // Without a closing brace the search gives -1, which fails this test, and the brace is
      // copied as ordinary text.
      if (end > at) {
        const auto found = values.find(text.mid(at + 1, end - at - 1));
        if (found != values.end()) {
          out += found->second;
          // Continues behind the closing brace of the placeholder, so the inserted value is not
          // scanned.
          at = end + 1;
          continue;
        }
      }
    }
    out += text[at];
    ++at;
  }
  return out;
}

QString count_text(int64_t count) { return QString::number(count); }

QString more_text(int64_t count) {
  return fill(tx("… and {count} more. They are listed in the run records."), {{"count", count_text(count)}});
}

}  // namespace

QString state_text(std::string_view state, const QString& source, const QString& target) {
  const std::vector<std::pair<std::string_view, QString>> table{
      {manifest::FAILED_NOT_MOVED, tx("{source} was not moved and is still where it was.")},
      {manifest::FAILED_INTERRUPTED, tx("{source} was not moved: the run ended first. It is still where it was.")},
      {manifest::FAILED_NOT_ATTEMPTED, tx("{source} was not attempted: the run stopped before it.")},
      {reconcile::MOVED, tx("{source} had been moved to {target} when the run ended; the catalogue now points there.")},
      {reconcile::BOTH_PRESENT,
       tx("Both {source} and {target} exist, and the catalogue still points to {source}. Nothing was removed. Check "
          "{target}: if it is a complete copy you do not need, remove it yourself, then check again.")},
      {reconcile::NEITHER_PRESENT,
       tx("Neither {source} nor {target} was found. If you moved the file yourself, scan its new folder. Otherwise "
          "check that the drive is connected, or restore the file from a backup.")},
      {reconcile::TARGET_UNPROVEN,
       tx("{source} is gone and a file sits at {target}, but CORVANE cannot prove it is the file that was moved, so "
          "nothing was changed. Check which file it is. If it is the file that belongs at {source}, put it back there "
          "by hand and check again; the entry then closes. Scanning the folder does not settle it.")},
      {reconcile::SOURCE_CHANGED,
       tx("A different file now sits at {source}, and nothing was moved to {target}. Nothing was changed. Check which "
          "file is the right one.")},
      {reconcile::UNREACHABLE,
       tx("{source} or {target} cannot be read right now - a drive may be disconnected or another program is using "
          "the file. Connect it or close that program, then check again.")},
      {reconcile::UNEXPECTED_ENTRY,
       tx("A folder or a link sits where a file was expected ({source} or {target}). Nothing was changed. Check these "
          "places by hand.")},
      {reconcile::CATALOGUE_CONFLICT,
       tx("The catalogue already holds another entry for {target}, probably from a scan after the interruption. "
          "Nothing was changed. Scan the folder, then check again.")},
      {reconcile::CATALOGUE_MOVED_ON,
       tx("The catalogue holds this frame at a place that is neither {source} nor {target}. It was left alone.")},
      {reconcile::CATALOGUE_WRITE_FAILED,
       tx("The file is at {target}, but the catalogue could not be written. CORVANE brings it in line the next time "
          "it can; check again later.")},
      {run_summary::IN_FLIGHT,
       tx("The run ended while {source} was being moved. Use 'Check unfinished runs' to find out where the file is.")},
  };
  // Stays empty unless a row matches. The loop has no early exit, so if two rows shared a state
  // the later one would win.
  QString sentence;
  for (const auto& [key, text] : table) {
    if (key == state) sentence = text;
  }
  // A state without a row gets the general failure sentence, so a new state still names both
  // places instead of showing nothing.
  if (sentence.isEmpty()) sentence = tx("{source} could not be moved to {target}.");
  // Both paths are offered for every sentence; one that mentions only the source ignores the
  // other.
  return fill(sentence, {{"source", source}, {"target", target}});
}

// The busy lock is tested first because the general wording below would only repeat the error's
// own message, without the advice to wait.
QString describe_error(const std::exception& error) {
  if (dynamic_cast<const file_operations::FileOperationsBusy*>(&error)) {
    return tx("Another file operation, or the check of an interrupted one, is already running. Wait for it to "
              "finish, then try again.");
  }
  return describe(error);
}

QString describe_error(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return describe_error(e);
  } catch (...) {
    // A thrown object that is no standard exception cannot be the busy error, so it goes straight
    // to the general wording for caught errors.
    return describe(std::current_exception());
  }
}

// Looks for error numbers anywhere in the text, but for an error kind only at its start. The
// numbers come first because they say more: a text that starts with "PermissionError" and contains
// "[Errno 30]" is worded as a read-only drive, not as denied permission.
QString error_sentence(std::string_view error) {
  const auto has = [&error](std::string_view part) { return error.find(part) != std::string_view::npos; };
  if (has("[Errno 30]")) return tx("The drive is read-only.");
  if (has("[Errno 28]")) return tx("The disk is full.");
  if (error.starts_with("PermissionError")) {
    return tx("The system did not allow CORVANE to write there (permission denied).");
  }
  if (error.starts_with("FileNotFoundError")) return tx("The file or a folder on its way was not found.");
  if (error.starts_with("FileExistsError")) return tx("Something already sits at the target.");
  return {};
}

QString problem_text(const run_summary::Problem& problem) {
  QString text = state_text(problem.state, qt(problem.source), qt(problem.target));
  // Wraps the finished sentence, before any reason is added. Braces inside its paths survive,
  // since inserted values are not read again.
  if (problem.role == manifest::ROLE_COMPANION) text = fill(tx("Companion file: {text}"), {{"text", text}});
  // Only a settled problem shows its recorded error; for an unsettled one the state sentence
  // stands alone.
  if (problem.settled && !problem.error.empty()) {
    // An error recorded as a duplicate issue is worded from that issue and needs no extra
    // sentence. Other text is kept in brackets, after an explanation if there is one:
    // "PermissionError: x" adds the denied-permission sentence and then "(PermissionError: x)".
    const std::optional<destination::Issue> issue = duplicate_issues::recorded_issue(problem.error);
    const QString reason = issue ? describe(*issue) : describe(destination::Reason(problem.error));
    // The system's own text stays, for whoever has to look further; the sentence says what it means.
    const QString sentence = issue ? QString() : error_sentence(problem.error);
    if (!sentence.isEmpty()) text += QLatin1Char(' ') + sentence;
    text += QStringLiteral(" (") + reason + QStringLiteral(")");
  }
  return text;
}

QString run_message(const run_summary::RunSummary& summary, const QString& name) {
  QStringList parts;
  // Always present, even for zero files. The count goes in during translation and the name
  // afterwards, so a "%n" in a file name is left alone.
  parts << fill(tx("%n files moved. Recorded in {name}.", summary.files_moved), {{"name", name}});
  if (summary.partial > 0) {
    parts << fill(tx("%n frames moved, but not every companion file with them; {name} names each one.", summary.partial),
                  {{"name", name}});
  }
  // Interrupted frames are taken out because they get their own sentence below: 5 failed with 3 of
  // them interrupted reports 2 here.
  const int64_t failed = summary.failed - summary.interrupted_frames();
  if (failed > 0) {
    parts << fill(tx("{count} could not be moved; that file names each one and why."), {{"count", count_text(failed)}});
  }
  if (summary.interrupted()) {
    parts << tx("The run was interrupted before it finished its plan: %n files were not moved and are still where "
                "they were. Plan the task again to continue.",
                summary.interrupted_files());
  }
  // A known number of unresolved files is used as it is. Otherwise open operations stand in, less
  // the pending ones, which are reported separately below: 4 open with 3 pending leaves 1 to
  // decide.
  const int64_t undecided = summary.unresolved > 0 ? summary.unresolved : summary.open_ops - summary.pending;
  if (undecided > 0) {
    parts << tx("%n files still need a decision: 'Check unfinished runs' shows where they are and what to do.",
                undecided);
  }
  if (summary.pending > 0) {
    parts << tx("The catalogue could not be updated for %n moved files; CORVANE brings it in line when it can (at "
                "start and before the next run).",
                summary.pending);
  }
  if (summary.stopped) parts << fill(tx("The run stopped early: {reason}"), {{"reason", qt(*summary.stopped)}});
  return parts.join(u' ');
}

bool needs_attention(const run_summary::RunSummary& summary) {
  if (summary.unresolved > 0 || summary.open_ops > 0 || summary.pending > 0 || summary.stopped ||
      summary.interrupted()) {
    return true;
  }
  // A problem with a recorded duplicate issue counts even when all totals above are clear;
  // failures with any other error text do not.
  for (const run_summary::Problem& problem : summary.problems) {
    if (duplicate_issues::recorded_issue(problem.error)) return true;
  }
  return false;
}

QString details(const run_summary::RunSummary& summary, int limit) {
  QStringList paragraphs;
  // A negative limit is raised to 0 first, since the cast would turn it into a huge number. With 7
  // problems and a limit of 5, five paragraphs and a line for the other 2 appear.
  const size_t shown = std::min(summary.problems.size(), static_cast<size_t>(std::max(limit, 0)));
  for (size_t i = 0; i < shown; ++i) paragraphs << problem_text(summary.problems[i]);
  if (summary.problems.size() > shown) paragraphs << more_text(static_cast<int64_t>(summary.problems.size() - shown));
  return paragraphs.join(QStringLiteral("\n\n"));
}

std::optional<QString> settled_message(const reconcile::Report& report) {
  // Comes before the counts, so a busy report gives this one sentence whatever else it holds.
  if (report.busy) return tx("Another file operation is running; interrupted runs are checked afterwards.");
  int64_t moved = 0;
  // Each comparison adds 1 or 0. Resolved findings in any other state count as in place: 5
  // resolved with 2 moved leaves 3.
  for (const reconcile::Finding& finding : report.resolved) moved += finding.state == reconcile::MOVED;
  const int64_t in_place = static_cast<int64_t>(report.resolved.size()) - moved;
  QStringList parts;
  if (moved > 0) {
    parts << tx("%n files that an interrupted run had already moved were found and recorded; the catalogue now "
                "points to them.",
                moved);
  }
  if (in_place > 0) {
    parts << tx("%n files that an interrupted run had not yet moved were confirmed in place.", in_place);
  }
  if (report.not_attempted > 0) {
    parts << tx("%n files that an interrupted run had planned were never moved; they are still where they were.",
                report.not_attempted);
  }
  if (report.copies_recorded > 0) {
    parts << tx("%n files that an interrupted stacking output had already written were found and recorded with "
                "that output.",
                report.copies_recorded);
  }
  if (report.copies_removed > 0) {
    parts << tx("%n files that an interrupted stacking output had written could not be recorded and were removed "
                "again.",
                report.copies_removed);
  }
  if (report.copies_not_written > 0) {
    parts << tx("%n files of an interrupted stacking output were not written; check the output again to write "
                "them.",
                report.copies_not_written);
  }
  if (report.error) parts << fill(tx("Checking earlier runs stopped: {reason}"), {{"reason", qt(*report.error)}});
  // An error alone already makes a message, so nothing is returned only if every count is zero and
  // no error stopped the check.
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(u' ');
}

QString attention_text(const reconcile::Report& report, int limit) {
  // Pointers into the report, valid while the caller's report lives. Two passes put fresh findings
  // first and keep the report's order within each group, so the limit cuts older ones before fresh
  // ones.
  std::vector<const reconcile::Finding*> ordered;
  for (const reconcile::Finding& finding : report.open) {
    if (finding.fresh) ordered.push_back(&finding);
  }
  for (const reconcile::Finding& finding : report.open) {
    if (!finding.fresh) ordered.push_back(&finding);
  }
  QStringList paragraphs;
  const size_t shown = std::min(ordered.size(), static_cast<size_t>(std::max(limit, 0)));
  for (size_t i = 0; i < shown; ++i) {
    paragraphs << state_text(ordered[i]->state, qt(ordered[i]->source), qt(ordered[i]->target));
  }
  if (ordered.size() > shown) paragraphs << more_text(static_cast<int64_t>(ordered.size() - shown));
  return paragraphs.join(QStringLiteral("\n\n"));
}

}  // namespace corvane::ui::fileops
