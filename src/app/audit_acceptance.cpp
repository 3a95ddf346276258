/*
 * Runs a list of acceptance steps inside a new folder and leaves a JSON manifest and report there.
 * main checks the arguments, creates the folder and writes the manifest; _execute then points the
 * environment, profile and preferences into that folder before it starts logging and the
 * application. The steps run in order on one shared Acceptance object, which also offers helpers
 * for making synthetic frames, grabbing widgets, selecting rows and checking the database. The
 * first failing step ends the run, and a failure outside the steps is reported as a "bootstrap"
 * check. The exit code is 0 for a pass, 1 for a failure and 2 for refused arguments.
 */
#include "app/audit_acceptance.hpp"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QTableWidget>
#include <QUuid>
#include <QWidget>

#include <dlfcn.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <span>

#include "app/app.hpp"
#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/migrations.hpp"
#include "db/session.hpp"
#include "db/snapshots.hpp"
#include "db/sqlite.hpp"
#include "domain/headers/fits_reader.hpp"
#include "domain/headers/fits_writer.hpp"
#include "platform/build_info.hpp"
#include "platform/file_hash.hpp"
#include "platform/fs.hpp"
#include "platform/log_setup.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "ui/window/page.hpp"
#include "util/time_text.hpp"

namespace corvane::audit_acceptance {
namespace {

// The text goes to a ".partial" file beside the target, so a failed write leaves the target as it
// was.
void write_text(const fs::path& path, const std::string& text) {
  const fs::path scratch = platform::with_suffix(path, ".partial");
  {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing here brings a full disk to light in the stream state; left to the destructor, that
    // error would go unnoticed.
    out.flush();
    if (!out) throw OSError("could not write " + path.string());
  }
  // Synced after the stream has closed and before the replacement, so the final name does not come
  // to stand for data still waiting to be written.
  platform::fsync_file(scratch);
  platform::replace_file(scratch, path);
}

// The running code's own file: the shared library or executable that holds this function.
std::string module_path() {
  Dl_info info{};
  // dladdr finds the loaded file that contains this function's own address. The name may be
  // relative, as when a program is started by a relative path, so it is resolved against the
  // current folder.
  if (dladdr(reinterpret_cast<void*>(&module_path), &info) != 0 && info.dli_fname)
    return fs::absolute(info.dli_fname).lexically_normal().string();
  return platform::executable_path().string();
}

// Gives JSON null when there is no build information, so the report's "build" key is present
// either way.
Json build_identity() {
  const std::optional<build_info::BuildInfo> info = build_info::read();
  if (!info) return nullptr;
  Json out = Json::object();
  out["format"] = info->format;
  out["source_commit"] = info->source_commit;
  out["source_dirty"] = info->source_dirty;
  out["version"] = info->version;
  out["source_tree"] = info->source_tree;
  out["built_at"] = info->built_at;
  return out;
}

// Repeats the manifest's identifying fields in the report so the two can be matched. A missing key
// throws, so main fills in all five before anything can call this.
Json manifest_fields(const Json& manifest) {
  Json out = Json::object();
  for (const char* key : {"purpose", "format", "identity", "language", "created_at"}) out[key] = manifest.at(key);
  return out;
}

// The environment's per-user folders point into DIR; the previous values come back only with
// the process (the redirection holds for the rest of the run).
void redirect_environment(const fs::path& dir) {
  qputenv("LOCALAPPDATA", QByteArray::fromStdString((dir / "windows-local").string()));
  qputenv("APPDATA", QByteArray::fromStdString((dir / "windows-roaming").string()));
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir / "data").string()));
}

// Compares whole path components after resolving links and "..": "/a/settings-old" is not inside
// "/a/settings", though a plain text prefix test would accept it. The folder itself does not count
// as inside.
bool inside(const fs::path& path, const fs::path& folder) {
  const fs::path p = fs::weakly_canonical(path);
  const fs::path f = fs::weakly_canonical(folder);
  auto [end, _] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
  return end == f.end() && p != f;
}

}  // namespace

fs::path preferences_file(const fs::path& dir) { return dir / "settings" / "preferences.ini"; }

// ASCII, with a text that is not UTF-8 (a folder name in Latin-1) in its marked form.
std::string json_file_text(const Json& value) { return json_pretty(value, 2, true) + "\n"; }

void write_json_file(const fs::path& path, const Json& value) { write_text(path, json_file_text(value)); }

// The pointer must not be null, since rethrowing a null one is undefined. The program's own Error
// keeps its kind as the prefix; a standard exception reading "disk full" becomes "Error: disk
// full".
std::string diagnostic(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    return e.kind() + ": " + e.message();
  } catch (const std::exception& e) {
    return std::string("Error: ") + e.what();
  } catch (...) {
    return "Error: unknown failure";
  }
}

void _require(bool condition, const std::string& detail) {
  if (!condition) throw RequirementFailed(detail);
}

void dialog_choice(const std::function<bool(QDialog&)>& matches, const std::function<int(QDialog&)>& choose,
                   const std::function<void()>& block) {
  // An exception from the choice is kept here instead of being thrown through the dialog's own
  // code, and is raised again once the block has returned.
  std::exception_ptr failure;
  ui::kit::DialogAnswerer previous;
  previous = ui::kit::set_dialog_answerer([&](QDialog& dialog) {
    // Dialogs that do not match go to the answerer that was active before, which lets calls nest.
    // Without one, false leaves the dialog unanswered.
    if (!matches(dialog)) return previous ? previous(dialog) : false;
    // After one failed choice, further matching dialogs are simply rejected, so the block can run
    // to its end and the stored error can surface.
    if (failure) {
      dialog.reject();
      return true;
    }
    try {
      const int result = choose(dialog);
      // The choice may already have ended the dialog through its own buttons.
      dialog.done(result);
    } catch (...) {
      failure = std::current_exception();
      dialog.reject();
    }
    return true;
  });
  // A destructor puts the earlier answerer back even when the block throws. The installed function
  // refers to this call's local variables, so it must not stay in place after the return.
  struct Restore {
    ui::kit::DialogAnswerer& previous;
    ~Restore() { ui::kit::set_dialog_answerer(previous); }
  } restore{previous};
  block();
  // Reached only when the block returned normally. If it threw, its own exception goes to the
  // caller and the stored one is dropped.
  if (failure) std::rethrow_exception(failure);
}

// ---- Shared routines --------------------------------------------------------------------------

fs::path Acceptance::fits(const std::string& relative, const std::string& object, const std::string& filter,
                          const std::string& date, bool radians, std::pair<int, int> shape,
                          const std::vector<fits_header::Card>& extra) {
  // The name must be relative: joining an absolute path would discard the archive folder and write
  // elsewhere.
  const fs::path path = archive / fs::path(relative);
  fs::create_directories(path.parent_path());
  std::vector<fits_header::Card> cards = {
      {"IMAGETYP", std::string("LIGHT")},
      {"EXPTIME", 300.0},
      {"DATE-OBS", date + "T22:15:00"},
      {"OBJECT", object},
      {"FILTER", filter},
      {"INSTRUME", std::string("Synthetic camera")},
      {"TELESCOP", std::string("Synthetic telescope")},
      {"FOCALLEN", 749.0},
      {"SITELAT", 50.0},
      {"SITELONG", 7.0},
      {"RA", 37.9},
      {"DEC", 89.3},
  };
  if (radians) {
    // The plain coordinates are removed so that the position is carried by the CRVAL cards alone,
    // in radians: 150 degrees becomes about 2.618 and -30 about -0.524.
    std::erase_if(cards, [](const fits_header::Card& c) { return c.keyword == "RA" || c.keyword == "DEC"; });
    const auto rad = [](double degrees) { return degrees * std::numbers::pi / 180.0; };
    const std::vector<fits_header::Card> wcs = {
        {"CTYPE1", std::string("RA---TAN")}, {"CTYPE2", std::string("DEC--TAN")},
        {"CUNIT1", std::string("rad")},      {"CUNIT2", std::string("rad")},
        {"CRVAL1", rad(150.0)},              {"CRVAL2", rad(-30.0)},
        {"CRPIX1", 2.5},                     {"CRPIX2", 2.5},
        {"CDELT1", rad(-0.01)},              {"CDELT2", rad(0.01)},
    };
    cards.insert(cards.end(), wcs.begin(), wcs.end());
  }
  // Applied last, so a caller can override the defaults and the radian cards alike. A known
  // keyword has its value replaced in place, which avoids a duplicate card; if the extra list
  // repeats a keyword, its last value wins.
  for (const fits_header::Card& card : extra) {
    auto found = std::find_if(cards.begin(), cards.end(),
                              [&](const fits_header::Card& c) { return c.keyword == card.keyword; });
    if (found != cards.end()) {
      found->value = card.value;
    } else {
      cards.push_back(card);
    }
  }
  // The shape is rows first while the writer takes the width first: {4, 6} makes 24 zero pixels,
  // written 6 wide and 4 high.
  const auto [rows, columns] = shape;
  const std::vector<uint16_t> pixels(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0);
  fits_writer::write_image_u16(path, columns, rows, std::span<const uint16_t>(pixels), cards);
  // Hashed from the finished file and stored under its path relative to the run's root. Writing
  // the same name again replaces the entry.
  files[fs::path(path).lexically_relative(root).make_preferred().string()] = platform::file_hash(path);
  return path;
}

void Acceptance::capture(QWidget& widget, const QString& name, QSize size) const {
  // Lets the widget be shown, laid out and painted without a window appearing on the screen.
  widget.setAttribute(Qt::WA_DontShowOnScreen, true);
  widget.resize(size);
  widget.show();
  QCoreApplication::processEvents();
  // Processing the events can itself post new layout requests. They are delivered now so the
  // picture shows the settled layout.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // The name "overview" in a German run gives "overview-de.png" in the run's root.
  const QString file = QString::fromStdString((root / (name.toStdString() + "-" + language + ".png")).string());
  if (!widget.grab().save(file, "PNG")) throw Error("could not capture " + name.toStdString());
}

// Accepts null. The widget must come from the heap, and the caller's pointer is dangling on
// return. A page is shut down before it is closed.
void Acceptance::close(QWidget* widget) {
  if (!widget) return;
  if (auto* page = dynamic_cast<ui::window::Page*>(widget)) page->shutdown();
  widget->close();
  widget->deleteLater();
  // deleteLater waits for an event loop, so the deletion is forced here. With no receiver named,
  // it also carries out deletions pending for other objects.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Acceptance::select(QTableWidget& table, const std::vector<QVariant>& values) {
  table.clearSelection();
  for (int row = 0; row < table.rowCount(); ++row) {
    const QTableWidgetItem* item = table.item(row, 0);
    if (!item) continue;
    const QString carried = item->data(Qt::UserRole).toString();
    // Compared as text, so the number 7 matches a row carrying "7". Values without a row are
    // passed over silently.
    for (const QVariant& value : values) {
      if (value.toString() == carried) {
        // The Select flag adds to the selection, so several rows can end up selected; replacing it
        // would keep only the last match.
        table.selectionModel()->select(table.model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        break;
      }
    }
  }
}

void Acceptance::consistent(db::Session& session) {
  _require(session.scalar("PRAGMA foreign_keys").value_or(db::Value(int64_t{0})) == db::Value(int64_t{1}),
           "foreign keys are disabled");
  _require(session.query("PRAGMA foreign_key_check").empty(), "foreign-key violations");
  // IS NOT treats NULL as an ordinary value: a frame in project 3 whose session has none is
  // counted, while two NULLs agree. With <>, the first case would be missed.
  const auto disagree = session.scalar(
      "SELECT COUNT(*) FROM frame f JOIN session s ON s.id = f.session_id WHERE f.project_id IS NOT s.project_id");
  _require(disagree && *disagree == db::Value(int64_t{0}), "frame and session projects disagree");
}

// ---- The run ----------------------------------------------------------------------------------

int _execute(const fs::path& dir, const std::string& language, const std::string& identity, const Json& manifest,
             const std::vector<Step>& steps) {
  // Comes first, because the settings, paths and application set up below may consult these
  // variables.
  redirect_environment(dir);

  const fs::path profile = dir / "profile";
  if (fs::exists(profile)) throw Error("the audit profile exists already: " + profile.string());
  fs::create_directory(profile);
  paths::set_data_dir(profile);

  const std::string org = "CORVANE-audit-" + identity;
  paths::set_org_name(org);

  const fs::path ini = preferences_file(dir);
  fs::create_directories(ini.parent_path());
  platform::isolate_settings(ini, org, paths::APP_NAME);
  {
    const auto store = platform::settings_store();
    // Checks the file the store really uses, before the first value is written, so preferences
    // outside the run's folder are not changed.
    if (!inside(fs::path(store->fileName().toStdString()), dir / "settings"))
      throw Error("preferences escaped isolation");
    // The run's language is the interface language of the throw-away profile.
    store->setValue(QString::fromLatin1(app::LANGUAGE_SETTING), QString::fromStdString(language));
    // Puts the language in the file before create_application opens a store of its own and reads
    // it.
    store->sync();
  }

  logs::configure();
  // Tests make the bootstrap fail here.
  db::fault_points::reach("audit.bootstrap");

  // Stays empty when an application is already running, which is then left alive. Being declared
  // before the shared state, a new one outlives it and the raw pointer in it.
  std::unique_ptr<app::Application> owned;
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) {
    owned = app::create_application();
    application = owned.get();
  }
  // An application that was already running has not read this run's preference, so the language is
  // applied explicitly.
  app::apply_language(*application, QLocale(language == "de" ? QLocale::German : QLocale::English,
                                            language == "de" ? QLocale::Germany : QLocale::UnitedStates));

  Acceptance state;
  state.root = dir;
  state.language = language;
  state.app = application;
  state.archive = dir / "archive";

  bool ok = true;
  for (const Step& step : steps) {
    try {
      Json detail = step.run(state);
      state.checks.push_back(Json{{"name", step.name}, {"ok", true}, {"detail", std::move(detail)}});
    } catch (...) {
      state.checks.push_back(Json{{"name", step.name}, {"ok", false}, {"error", diagnostic(std::current_exception())}});
      ok = false;
      // Later steps may build on what earlier ones left in the shared state, so the rest are not
      // tried. If the second of three fails, the report lists two checks.
      break;
    }
  }
  db::reset();

  Json report = manifest_fields(manifest);
  // An empty list of steps passes, as zero checks match zero steps.
  report["ok"] = ok && state.checks.size() == steps.size();
  report["version"] = paths::version();
  report["build"] = build_identity();
  report["frozen"] = !platform::runs_from_build_tree();
  report["executable"] = platform::executable_path().string();
  report["module"] = module_path();
  report["preferences_file"] = ini.string();
  report["checks"] = state.checks;
  write_json_file(dir / REPORT_FILE, report);
  return report["ok"].get<bool>() ? 0 : 1;
}

int main(const std::vector<std::string>& args) { return main(args, steps()); }

// A result of 2 is returned before the manifest or report is written; after that point the outcome
// is 0 or 1.
int main(const std::vector<std::string>& args, const std::vector<Step>& steps) {
  if (args.empty() || args.size() > 2) return 2;
  if (args.size() == 2 && args[1] != "de" && args[1] != "en") return 2;
  if (args[0].empty()) return 2;
  fs::path dir;
  try {
    dir = fs::weakly_canonical(fs::absolute(fs::path(args[0])));
    // Looks at the link itself, so a dangling symbolic link also counts as existing and is
    // refused.
    if (fs::exists(fs::symlink_status(dir))) return 2;
    // False means nothing was created, for instance because another process made the folder in
    // between. The run goes on only in a folder it created itself.
    if (!fs::create_directories(dir)) return 2;
  } catch (const std::exception&) {
    return 2;
  }
  const std::string language = args.size() == 2 ? args[1] : "en";
  // Id128 gives 32 hexadecimal digits without braces or dashes, which become part of the
  // organisation name in _execute.
  const std::string identity = QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
  Json manifest = Json::object();
  manifest["purpose"] = PURPOSE;
  manifest["format"] = FORMAT;
  manifest["identity"] = identity;
  manifest["language"] = language;
  manifest["created_at"] = now_text();
  try {
    // Written before the run starts, so the folder can be identified even if the process dies
    // without a report.
    write_json_file(dir / MANIFEST_FILE, manifest);
    return _execute(dir, language, identity, manifest, steps);
  } catch (...) {
    // Taken before the inner try. Errors inside a step do not come here, as _execute records them
    // itself; this covers the set-up and the writing of the files.
    const std::string error = diagnostic(std::current_exception());
    try {
      db::reset();
      Json report = manifest_fields(manifest);
      report["ok"] = false;
      report["frozen"] = !platform::runs_from_build_tree();
      report["executable"] = platform::executable_path().string();
      report["checks"] = Json::array({Json{{"name", "bootstrap"}, {"ok", false}, {"error", error}}});
      write_json_file(dir / REPORT_FILE, report);
    } catch (...) {
    }
    // Still returned when the fallback report could not be written, so the exit code alone tells
    // of the failure.
    return 1;
  }
}

}  // namespace corvane::audit_acceptance
