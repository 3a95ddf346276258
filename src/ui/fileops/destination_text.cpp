/*
 * Turns destination issues, reasons and errors into text for the interface. The overloads form a
 * chain: an optional reason goes to the reason overload, a caught error to the exception overload,
 * and both pass an issue, where they hold one, to the overload that finds a wording by code and
 * fills in the values. Text without an issue behind it is passed on unworded. No state is kept
 * between calls, so they need no order.
 */
#include "ui/fileops/destination_text.hpp"

#include <QCoreApplication>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/text/quantities.hpp"
#include "util/error.hpp"

namespace corvane::ui::fileops {
namespace {

namespace d = destination;

// Qt looks a text up by context and source together, so changing either the context or a wording
// in the table detaches its existing translation. Without a matching translation Qt returns the
// source text.
QString tx(const char* text) { return QCoreApplication::translate("DestinationIssue", text); }

// Built per call, so the translator installed at start applies.
std::vector<std::pair<std::string_view, QString>> interface_templates() {
  // Each row ties an issue code to a sentence whose names in braces are keys of the issue's
  // values. A translation may move these placeholders but has to keep their spelling, because they
  // are filled in only after the lookup.
  return {
      {d::OUTSIDE, tx("the target would leave the destination folder")},
      {d::ABSOLUTE, tx("the path names a drive, a share or the top of a disk")},
      {d::EMPTY_NAME, tx("the path contains an empty name")},
      {d::DOT_NAME, tx("'.' is not a usable name")},
      {d::FORBIDDEN_CHARACTER, tx("the name '{name}' contains a character this system does not allow ({character})")},
      {d::TRAILING, tx("the name '{name}' ends in a dot or a space, which Windows drops")},
      {d::RESERVED, tx("the name '{name}' is reserved for a device on Windows")},
      {d::NAME_TOO_LONG, tx("the name '{name}' is {length} characters long; this volume allows {limit}")},
      {d::PATH_TOO_LONG, tx("the path would be {length} characters long; this system allows {limit}")},
      {d::LINKED, tx("the folder '{name}' on the way is a link or a junction")},
      {d::LINKED_TARGET, tx("a link or a junction already sits at the target")},
      {d::NOT_A_FOLDER, tx("'{name}' on the way is a file, not a folder")},
      {d::OTHER_VOLUME, tx("the folder '{name}' on the way is on another volume")},
      {d::OCCUPIED, tx("a folder or another non-file already sits at the target")},
      {d::COMPANION_CLASH, tx("a companion file of this frame cannot be placed next to it ({name})")},
      {d::COMPANION_EXISTS, tx("its companion file '{name}' already has something at the destination")},
      {d::UNREACHABLE, tx("the destination folder {path} cannot be reached")},
      {d::NOT_A_FOLDER_ROOT, tx("{path} is not a folder")},
      {d::NOT_WRITABLE, tx("CORVANE cannot write in the folder {path} ({why}); choose a folder you can write to, or "
                           "allow writing there")},
      {d::CHANGED, tx("the destination folder {path} is no longer the one that was checked")},
      {d::NO_SPACE, tx("{needed} are needed and only {free} are free at the destination now")},
      {d::ROUTE_CHANGED, tx("the way back to {path} no longer leads where the run found the file")},
      {d::ROUTE_UNCONFIRMED, tx("the way back to {path} passes a link or a junction, and this run recorded no route "
                                "that would confirm it")},
      {d::SOURCE_REPLACED, tx("the file at {path} is no longer the one the run left there; nothing was moved, and the "
                              "file the run left may sit under another name in the same folder")},
      {d::NO_PROOF, tx("the run kept no proof of which file it left at {path}, so it is not put back automatically; "
                       "the file is still there - move it to {original} by hand")},
      {d::SOURCE_ROUTE_CHANGED, tx("the folder {path} no longer leads where the plan found the file")},
      {d::TEMPLATE_ABSOLUTE, tx("the rule must describe folders inside the chosen folder, not start at a drive, a "
                                "share or the top of a disk")},
      {d::TEMPLATE_DOTS, tx("the rule contains '.' or '..' as a folder name")},
      {d::TEMPLATE_EMPTY, tx("the rule contains an empty folder name (two separators in a row)")},
      {d::TEMPLATE_FORMAT, tx("the placeholder {{{name}}} carries a format or a conversion; a rule only takes plain "
                              "placeholders")},
      {d::TEMPLATE_SYNTAX, tx("the rule cannot be read as folders and placeholders")},
      {d::DUPLICATE_RETAINED_MISSING, tx("the copy to keep at {path} is missing; reconnect the volume or restore that "
                                         "file, then scan and review the plan again")},
      {d::DUPLICATE_RETAINED_CHANGED, tx("the copy to keep at {path} no longer matches the saved full hash; scan the "
                                         "files and review the plan again")},
      {d::DUPLICATE_RETAINED_UNREADABLE, tx("the copy to keep at {path} could not be read or held; close other "
                                            "programs or reconnect the volume and review the plan again")},
      {d::DUPLICATE_SURPLUS_CHANGED, tx("the surplus file at {path} no longer matches the saved full hash; scan the "
                                        "files and review the plan again")},
      {d::DUPLICATE_SURPLUS_UNREADABLE, tx("the surplus file at {path} could not be read or held; close other "
                                           "programs or reconnect the volume and review the plan again")},
      {d::DUPLICATE_CATALOGUE_CHANGED, tx("the catalogue location or hash of {path} changed; scan and review the plan "
                                          "again")},
      {d::DUPLICATE_LAST_NAME, tx("the copy to keep at {path} has no name distinct from the surplus file; nothing can "
                                  "be cleared out")},
  };
}

// The fallback for each point where wording an issue can fail, so the person still gets a reason,
// if an untranslated one.
QString english(const d::Issue& issue) { return QString::fromStdString(issue.text()); }

}  // namespace

// Searches the table from the top and returns at the first row with the issue's code, so a second
// row for the same code would have no effect. The table is rebuilt and translated on each call.
QString describe(const d::Issue& issue) {
  for (const auto& [code, wording] : interface_templates()) {
    if (code != issue.code()) continue;
    // A copy, because the sizes below replace numbers in it while the issue itself stays as it
    // was.
    d::Values values = issue.values();
    // The byte counts become readable sizes before the template is filled, which would otherwise
    // show bare numbers. The loop converts every value of the issue, so one that is not an integer
    // sends the whole issue to its English text.
    if (code == d::NO_SPACE) {
      for (auto& [name, value] : values) {
        if (!value.is_integer()) return english(issue);
        value = d::Value(quantities::format_bytes(value.integer()));
      }
    }
    // An empty result means that the template could not be filled with these values; the English
    // text is then used instead of a sentence with gaps.
    const std::optional<std::string> text = d::format_template(wording.toStdString(), values);
    return text ? QString::fromStdString(*text) : english(issue);
  }
  return english(issue);
}

// A reason without an issue is plain text and comes back unchanged, in whatever language it was
// written.
QString describe(const d::Reason& reason) {
  if (const d::Issue* issue = reason.issue()) return describe(*issue);
  return QString::fromStdString(reason.text());
}

QString describe(const std::exception& error) {
  // The cast looks at the error's dynamic type, so a class that derives from both the exception
  // and the carrier is recognised although the parameter names only the exception.
  if (const auto* carrier = dynamic_cast<const d::CarriesIssue*>(&error)) return describe(carrier->issue());
  return QString::fromStdString(message_of(error));
}

QString describe(std::exception_ptr error) {
  // Rethrowing a null pointer is undefined behaviour, so absence is settled first.
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // Caught by reference, the error keeps its full type, which the overload called here needs to
    // find an issue in it.
    return describe(e);
  } catch (...) {
    // Reached by a thrown object that is no standard exception; it cannot carry an issue, so only
    // its message is asked for.
    return QString::fromStdString(message_of(error));
  }
}

QString describe(const std::optional<d::Reason>& reason) { return reason ? describe(*reason) : QString(); }

}  // namespace corvane::ui::fileops
