#pragma once
// The acceptance audit: "--audit-acceptance DIR [de|en]" runs the real program end to end on a
// synthetic archive inside a throw-away profile in DIR and writes a machine-readable verdict
// ("manifest.json", "report.json") and pictures of the real dialogs. Everything per-user
// (data folder, organisation name, settings store, the environment's per-user folders) is
// redirected into DIR for the rest of the process before anything reads it, so the user's own
// profile and settings are never touched. GUI thread only; one run per process.

#include <QSize>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "domain/headers/fits_header.hpp"
#include "ui/kit/modal.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

class QCoreApplication;
class QDialog;
class QTableWidget;
class QWidget;

namespace corvane::db {
class Session;
}

namespace corvane::audit_acceptance {

namespace fs = std::filesystem;

inline constexpr const char* PURPOSE = "CORVANE synthetic audit acceptance";
inline constexpr int FORMAT = 1;
inline constexpr const char* MANIFEST_FILE = "manifest.json";
inline constexpr const char* REPORT_FILE = "report.json";
inline constexpr const char* PREVIEW_FILE = "filter-repair-preview.json";

// A requirement of a step that did not hold; the message is the requirement's detail text.
CORVANE_ERROR_KIND(RequirementFailed, Error);

// The state the steps share.
struct Acceptance {
  fs::path root;         // DIR
  std::string language;  // "de" or "en"
  QCoreApplication* app = nullptr;
  fs::path archive;  // DIR/archive
  // Path relative to DIR (platform separator) → lower-case hex SHA-256 as written.
  std::map<std::string, std::string> files;
  Json checks = Json::array();
  std::vector<int64_t> sessions;  // the chain's three capture blocks
  std::string first_batch;
  std::string second_batch;
  std::optional<int64_t> project_id;  // the chain's project

  // Writes a synthetic light DIR/archive/`relative` (see the .cpp for its keywords) and records
  // its digest; returns its path. Refuses to replace a file.
  fs::path fits(const std::string& relative, const std::string& object, const std::string& filter = "Ha",
                const std::string& date = "2026-08-07", bool radians = false, std::pair<int, int> shape = {4, 4},
                const std::vector<fits_header::Card>& extra = {});
  // Shows `widget` off screen at `size`, lets it lay out and saves it as
  // DIR/{name}-{language}.png.
  void capture(QWidget& widget, const QString& name, QSize size = {1200, 800}) const;
  // Shuts a page down (when it is one), closes the widget and deletes it at once.
  static void close(QWidget* widget);
  // Selects, as whole rows, exactly the rows whose first-column item carries one of `values`.
  static void select(QTableWidget& table, const std::vector<QVariant>& values);
  // Foreign keys on and unbroken, and every frame of a capture block in the block's project.
  static void consistent(db::Session& session);
};

// One step: its name and what it does; it returns its detail object.
struct Step {
  std::string name;
  std::function<Json(Acceptance&)> run;
};
// The nine steps in their order.
std::vector<Step> steps();

// Fails the running step with `detail` when `condition` does not hold.
void _require(bool condition, const std::string& detail);

// For the length of `block`, every modal run of a dialog of type `D` is answered by `choose`
// (which gets the fully built dialog, works its widgets and returns its result) instead of a
// person; any other dialog runs as before. An error of `choose` rejects the dialog and is raised
// again once `block` has returned, so a page never swallows it.
void dialog_choice(const std::function<bool(QDialog&)>& matches, const std::function<int(QDialog&)>& choose,
                   const std::function<void()>& block);
template <class D, class Choose, class Block>
void _dialog_choice(Choose&& choose, Block&& block) {
  dialog_choice([](QDialog& dialog) { return dynamic_cast<D*>(&dialog) != nullptr; },
                [&](QDialog& dialog) { return choose(static_cast<D&>(dialog)); }, block);
}

// The JSON text form of both files: two-blank indentation, non-ASCII as \u escapes.
std::string json_file_text(const Json& value);
// Writes `value` in that form, replacing the file only once it is complete.
void write_json_file(const fs::path& path, const Json& value);

// The diagnostic text of a failure: "{kind}: {message}", ending with the message.
std::string diagnostic(std::exception_ptr error);

// Runs the bootstrap and `steps` on DIR, writes "report.json"; 0 when every step passed.
int _execute(const fs::path& dir, const std::string& language, const std::string& identity, const Json& manifest,
             const std::vector<Step>& steps);

// The mode: `args` are the arguments after the option. 2 for wrong arguments or a DIR that
// exists or cannot be made, 1 when anything failed, 0 when every step passed.
int main(const std::vector<std::string>& args);
int main(const std::vector<std::string>& args, const std::vector<Step>& steps);

// The settings the audit isolates: the INI file every store opens.
fs::path preferences_file(const fs::path& dir);

}  // namespace corvane::audit_acceptance
