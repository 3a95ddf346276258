/*
 * Builds the Qt application object with its settings, languages and splash, and keeps exceptions
 * away from the event loop. create_application fixes the order: stored arguments, the object,
 * names, icon, then theme and language from one settings store. Translators sit in one list in
 * install order, which is also their reverse search order, so removal works from the back.
 * Application::notify sends events through deliver_guarded, which passes an escaped exception to
 * the process-wide handler; that handler can be replaced, and catalogue_exception_handler builds
 * one that wraps its predecessor.
 */
#include "app/app.hpp"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QSplashScreen>
#include <QTranslator>

#include <deque>
#include <utility>

#include "db/errors.hpp"
#include "db/session.hpp"
#include "platform/fs.hpp"
#include "platform/log_setup.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "ui/kit/modal.hpp"
#include "ui/theme/palette.hpp"
#include "ui/theme/theme.hpp"
#include "ui/theme/wheel_guard.hpp"
#include "util/log.hpp"

namespace corvane::app {
namespace {

const log::Logger logger("corvane.app.app");

QString tr(const char* text) { return QCoreApplication::translate("Application", text); }

std::vector<QTranslator*>& translators() {
  static std::vector<QTranslator*> list;
  return list;
}

// Starts as the log's handler and is never empty, because set_error_handler swaps an empty
// function for log_escaped_error. handle_escaped_error can therefore call it without a check.
ErrorHandler& current_handler() {
  static ErrorHandler handler = log_escaped_error;
  return handler;
}

// The toolkit keeps argc and argv for the application object's whole life.
struct Arguments {
  std::vector<std::string> texts;
  std::vector<char*> pointers;
  int argc = 0;
};

// A deque does not move its existing elements when it grows at the end, so the argc reference and
// pointer array handed to one application stay valid when a later call adds another entry.
Arguments& keep_arguments(std::vector<std::string> args) {
  static std::deque<Arguments> kept;
  Arguments& a = kept.emplace_back();
  a.texts = std::move(args);
  // The pointers are taken only after the texts have reached their final place: a short string may
  // hold its characters inside the string object, and moving it later would leave the pointer
  // dangling.
  for (std::string& text : a.texts) a.pointers.push_back(text.data());
  // The closing null that argv must have is not counted in argc: two texts give three pointers and
  // an argc of 2.
  a.pointers.push_back(nullptr);
  a.argc = static_cast<int>(a.texts.size());
  return a;
}

QTranslator* load_translator(QCoreApplication& app, const QString& file) {
  auto* translator = new QTranslator(&app);
  // QTranslator::load tries shortened names when the exact one is missing, so the file test comes
  // first and keeps a different catalogue from being picked up.
  if (!QFileInfo(file).isFile() || !translator->load(file)) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}

}  // namespace

// Language ------------------------------------------------------------------------------------

QLocale interface_locale(QSettings& settings) {
  const QString language = settings.value(LANGUAGE_SETTING, QString::fromLatin1(LANGUAGE_SYSTEM)).toString();
  if (language == QLatin1String("de")) return QLocale(QStringLiteral("de_DE"));
  if (language == QLatin1String("en")) return QLocale(QStringLiteral("en_US"));
  return QLocale::system();
}

void apply_language(QCoreApplication& app, const QLocale& locale) {
  // The old catalogues must go first. After a change from German to English, a German catalogue
  // left installed would still answer for each text the English file lacks.
  remove_translators_after(0);
  // Set before the installs, because installing a translator sends LanguageChange and widgets
  // reacting to it should already format numbers and dates for the new locale.
  QLocale::setDefault(locale);
  install_translation(app, locale);
}

std::filesystem::path translation_file(const QString& language) {
  return platform::installed_data_dir() / "translations" / ("corvane_" + language.toStdString() + ".qm");
}

void install_translation(QCoreApplication& app, const QLocale& locale) {
  // The English forms of counted texts, under every language: installed first, so the
  // language's own catalogue (searched before it) wins wherever it has the text.
  const auto english = translation_file(QStringLiteral("en"));
  if (QTranslator* t = load_translator(app, QString::fromStdString(english.string()))) translators().push_back(t);
  // Keeps the part before the underscore: "de_DE" gives "de", which names both catalogue files
  // below.
  const QString language = locale.name().section(QLatin1Char('_'), 0, 0);
  if (language == QLatin1String("en")) return;  // the source language
  const QString toolkit = QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                              .filePath(QStringLiteral("qtbase_%1.qm").arg(language));
  // The toolkit's catalogue goes in before the program's own. Qt searches the latest installed
  // first, so the program's wording wins where both have a text.
  if (QTranslator* t = load_translator(app, toolkit)) translators().push_back(t);
  const auto own = translation_file(language);
  if (QTranslator* t = load_translator(app, QString::fromStdString(own.string()))) translators().push_back(t);
}

const std::vector<QTranslator*>& installed_translators() { return translators(); }

void remove_translators_after(size_t keep) {
  auto& list = translators();
  // With three installed and a keep of 1, the third goes and then the second. A keep at or above
  // the current count removes nothing.
  while (list.size() > keep) {
    QTranslator* translator = list.back();
    // The entry leaves the list before removeTranslator, which sends LanguageChange, so code
    // running in response does not find a translator about to be deleted.
    list.pop_back();
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

// Escaping errors -----------------------------------------------------------------------------

ErrorHandler set_error_handler(ErrorHandler handler) {
  return std::exchange(current_handler(), handler ? std::move(handler) : ErrorHandler(log_escaped_error));
}

// Called from inside the catch block of deliver_guarded, so an exception thrown by the handler is
// caught here; otherwise it would travel on into the event loop.
void handle_escaped_error(std::exception_ptr error) {
  const ErrorHandler handler = current_handler();  // a copy: the handler may replace itself
  try {
    handler(error);
  } catch (...) {
    // The handler itself failed (a box that could not be shown): the log still gets both.
    log_escaped_error(error);
    log_escaped_error(std::current_exception());
  }
}

void log_escaped_error(std::exception_ptr error) { log::Logger(logs::LOGGER_NAME).critical("unhandled exception", error); }

bool deliver_guarded(const std::function<bool()>& deliver) {
  try {
    return deliver();
  } catch (...) {
    handle_escaped_error(std::current_exception());
    return false;
  }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

// Nested deliveries pass through here as well. An exception is caught at the innermost one, and
// the outer delivery carries on with a result of false.
bool Application::notify(QObject* receiver, QEvent* event) {
  return deliver_guarded([&] { return QApplication::notify(receiver, event); });
}

ErrorHandler catalogue_exception_handler(QWidget* window, ErrorHandler previous) {
  // The handler may outlive the window. The QPointer turns null when the window is destroyed,
  // where a plain pointer would dangle.
  QPointer<QWidget> parent(window);
  return [parent, previous](std::exception_ptr error) {
    try {
      // Rethrowing is how the type behind an exception_ptr is found. Types other than
      // CatalogueBusy fall out of the empty catch to the checks below.
      std::rethrow_exception(error);
    } catch (const db::CatalogueBusy& busy) {
      ui::kit::show_message(parent, QMessageBox::Information, tr("Catalogue in use"),
                            QString::fromStdString(busy.message()));
      return;
    } catch (...) {
    }
    if (db::is_locked(error)) {
      // Logged before the message is shown, so the entry exists even if showing the box throws.
      if (previous) previous(error);
      ui::kit::show_message(parent, QMessageBox::Information, tr("Catalogue busy"),
                            QString::fromStdString(db::locked_text()));
      return;
    }
    if (previous) previous(error);
  };
}

// Application object and splash ---------------------------------------------------------------

std::unique_ptr<Application> create_application(const std::vector<std::string>& args) {
  Arguments& a = keep_arguments(args.empty() ? std::vector<std::string>{platform::executable_path().string()} : args);
  auto app = std::make_unique<Application>(a.argc, a.pointers.data());
  QCoreApplication::setApplicationName(QString::fromLatin1(paths::APP_NAME));
  QCoreApplication::setOrganizationName(QString::fromStdString(paths::org_name()));
  // No display name of its own: unset, it reads as the application name ("CORVANE"), and the
  // toolkit does not append it to a window title that already begins with the product name.

  std::error_code ec;
  const auto data = platform::installed_data_dir();
  // The error_code overloads do not throw: a folder or icon that cannot be examined counts as
  // absent, and the start goes on.
  if (!std::filesystem::is_directory(data, ec)) {
    logger.warning("no application icon found");
  } else if (const auto icon = data / "corvane.ico"; std::filesystem::is_regular_file(icon, ec)) {
    QApplication::setWindowIcon(QIcon(QString::fromStdString(icon.string())));
  }

  const auto settings = platform::settings_store();
  ui::theme::apply(*app, settings->value(ui::theme::THEME_SETTING, QString::fromLatin1(ui::theme::DEFAULT_MODE)).toString());
  // Done before any window or splash is built, so their texts are already translated when they are
  // first created.
  apply_language(*app, interface_locale(*settings));
  ui::wheel_guard::install(*app);
  return app;
}

QPixmap splash_pixmap() {
  using namespace ui::theme;
  QPixmap pixmap(520, 220);
  pixmap.fill(SURFACE);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(ACCENT);
  painter.setBrush(ACCENT);
  painter.drawRect(QRect(0, 0, 5, pixmap.height()));

  QFont title = QApplication::font();
  title.setPointSize(24);
  title.setBold(true);
  title.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  painter.setFont(title);
  painter.setPen(TEXT);
  // The point gives the left end of the baseline, not the top of the text. The name bypasses tr(),
  // so it reads the same in each language.
  painter.drawText(QPoint(36, 78), QStringLiteral("CORVANE"));

  QFont small = QApplication::font();
  small.setPointSize(11);
  painter.setFont(small);
  painter.setPen(TEXT_MUTED);
  painter.drawText(QPoint(38, 116), tr("Your astrophotography archive, night by night"));
  painter.drawText(QPoint(38, 174), tr("Opening archive…"));
  return pixmap;
}

// Needs the application object first, since pixmaps, fonts and widgets depend on it. The caller
// owns the splash, and destroying it takes the window down.
std::unique_ptr<QSplashScreen> show_splash() {
  auto splash = std::make_unique<QSplashScreen>(splash_pixmap(), Qt::WindowStaysOnTopHint);
  splash->setObjectName(QStringLiteral("startupSplash"));
  splash->show();
  QCoreApplication::processEvents();  // painted before the catalogue opens
  return splash;
}

}  // namespace corvane::app
