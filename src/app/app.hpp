#pragma once
// The windowed application from the application object to the release of the catalogue:
// names, icon, theme, language and wheel guard; the splash while the catalogue opens; the two
// ways opening can fail; the main window, the task runtime and the routine catalogue copy; the
// handler for errors that escape interface actions; and the ordered end. GUI thread only.

#include <QApplication>
#include <QLocale>
#include <QPixmap>
#include <QStringList>

#include <exception>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;
class QSplashScreen;
class QTranslator;
class QWidget;

namespace corvane::db {
class Engine;
}

namespace corvane::app {

// The language vocabulary shared with the Settings page and the window's language change.
inline constexpr const char* LANGUAGE_SETTING = "interface/language";
inline constexpr const char* LANGUAGE_SYSTEM = "system";
inline const QStringList SUPPORTED_LANGUAGES = {QStringLiteral("system"), QStringLiteral("de"), QStringLiteral("en")};

// "de" → de_DE, "en" → en_US, anything else (also a value no longer offered) → the system's.
QLocale interface_locale(QSettings& settings);
// Makes one language current: takes out every translator it installed before, sets the
// process's default locale, then installs the toolkit's and the program's catalogue for the
// locale's language (none for English; a missing catalogue is skipped).
void apply_language(QCoreApplication& app, const QLocale& locale);
// Installs the English forms of counted texts (every language), then the toolkit's base
// catalogue and the program's catalogue for the locale's language (none for English; a file
// that is missing or does not load is skipped) and appends each installed translator to
// `installed_translators`.
void install_translation(QCoreApplication& app, const QLocale& locale);
// The program's catalogue file for a language ("de" → <installed data>/translations/corvane_de.qm).
std::filesystem::path translation_file(const QString& language);
// The translators `apply_language` and `install_translation` have installed and not yet taken out.
const std::vector<QTranslator*>& installed_translators();
// Takes out and deletes every installed translator after the first `keep`, so a caller removes
// exactly what it added since it noted the count.
void remove_translators_after(size_t keep);

// The process-wide handler for errors that escape an interface action. The first one is the
// log's (`log_escaped_error`).
using ErrorHandler = std::function<void(std::exception_ptr)>;
ErrorHandler set_error_handler(ErrorHandler handler);  // returns the handler it replaced
void handle_escaped_error(std::exception_ptr error);   // hands the error to the current handler
// The log's handler: CRITICAL "unhandled exception" with the error's trace; the loop goes on.
void log_escaped_error(std::exception_ptr error);
// Runs `deliver` (the delivery of one event); an error escaping it goes to the current
// handler instead of crossing the event loop, and the delivery counts as not handled.
bool deliver_guarded(const std::function<bool()>& deliver);

// The application object: every event is delivered through `deliver_guarded`, so an error
// escaping an event handler or slot never unwinds the event loop.
class Application;

// The application object for `args` (program name first; the process's own when empty) with
// its names, icon, theme, language and wheel guard.
std::unique_ptr<Application> create_application(const std::vector<std::string>& args = {});

// The 520 × 220 splash image in the colours of the theme applied now.
QPixmap splash_pixmap();
// Shows the splash ("startupSplash", on top) and paints it before returning.
std::unique_ptr<QSplashScreen> show_splash();

// The handler that tells the person about a refused catalogue write over `window`: a
// CatalogueBusy (or CatalogueUnsafe) as "Catalogue in use" without logging; a locked catalogue
// logged through `previous`, then "Catalogue busy" with the locked text; anything else only
// through `previous`.
ErrorHandler catalogue_exception_handler(QWidget* window, ErrorHandler previous);

// The one-time re-derivation of stored frame positions, in a unit of work of its own on
// `engine`: the number of frames whose position changed, or absent when the catalogue was
// already current. A failure is logged ("could not re-derive the frame positions; they stay as
// they were"), rolls everything back and gives absent: it never stops the start.
std::optional<int64_t> refresh_frame_positions(const std::shared_ptr<db::Engine>& engine);

// The windowed application; returns the exit code: the event loop's, or 1 when the catalogue
// is in use or hard-linked, the recovery dialog was cancelled, or opening failed after it.
int run(const std::vector<std::string>& args);
// Test runs of the program only: with this variable set the window closes itself right after
// its first-show work, so a whole start and shut-down runs without a person.
inline constexpr const char* CLOSE_AFTER_START_VARIABLE = "CORVANE_TEST_CLOSE_AFTER_START";

class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace corvane::app
