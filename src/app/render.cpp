/*
 * Paints the main window off screen and saves it as an image file. render() checks the section
 * name, finds or creates the application, opens the catalogue, then shows, fills and grabs a
 * window, returning 0 or 1. For the SAFETY section it blocks in await_read() on a nested event
 * loop, because that page's data arrives by signal.
 */
#include "app/render.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>
#include <iostream>
#include <memory>

#include "app/app.hpp"
#include "db/engine.hpp"
#include "platform/paths.hpp"
#include "ui/theme/palette.hpp"
#include "ui/theme/theme.hpp"
#include "ui/window/main_window.hpp"
#include "util/error.hpp"
#include "util/log.hpp"

namespace corvane::app::render {
namespace {

const log::Logger logger("corvane.render");

void say(const std::string& line) { std::cout << line << std::endl; }

// Waits for the page's read through its signals only; true when it ended (either way).
void await_read(ui::window::Page& page, const ui::window::AwaitedRead& read, int wait_ms) {
  // A read that has already ended may have sent its signal before anyone listened, so waiting here
  // would last the full timeout.
  if (!read.read_running()) return;
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  const auto applied = QObject::connect(&page, &ui::window::Page::loaded, &loop, &QEventLoop::quit);
  const auto failed = QObject::connect(&page, &ui::window::Page::read_failed, &loop, &QEventLoop::quit);
  QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
  timeout.start(wait_ms);
  // Ends on whichever comes first: loaded, read_failed or the timer. The caller tells them apart
  // by asking the page afterwards.
  loop.exec();
  QObject::disconnect(applied);
  QObject::disconnect(failed);
}

}  // namespace

QLocale render_locale(const std::optional<std::string>& language) {
  // The match is exact: "en" gives English, while "EN" or "en_US" falls through to German.
  if (language && *language == "en") return QLocale(QLocale::English, QLocale::UnitedStates);
  return QLocale(QLocale::German, QLocale::Germany);
}

int render(const std::string& file, const std::optional<std::string>& section, const std::optional<std::string>& language,
           const ui::window::Workspaces& workspaces, int wait_ms) {
  std::optional<ui::window::Section> wanted;
  if (section) {
    wanted = ui::window::section_from_value(QString::fromStdString(*section));
    if (!wanted) {
      say("--render: no workspace named " + *section);
      return 1;
    }
  }

  // Holds an application only when none existed; a caller's own is reused and left running.
  // Declared before the window, so it is destroyed after it.
  std::unique_ptr<Application> owned;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) {
    owned = create_application({});
    app = owned.get();
  }
  QCoreApplication::setApplicationName(QString::fromLatin1(paths::APP_NAME));
  QCoreApplication::setOrganizationName(QString::fromStdString(paths::org_name()));
  // The picture is always dark, whatever the person chose.
  ui::theme::apply(*app, QString::fromLatin1(ui::theme::DEFAULT_MODE));
  apply_language(*app, render_locale(language));

  try {
    db::init();
  } catch (...) {
    say("could not open the catalogue: " + message_of(std::current_exception()));
    return 1;
  }

  ui::window::MainWindow window(workspaces);
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.resize(WIDTH, HEIGHT);
  // A workspace not on offer leaves the overview current, as the navigation would.
  if (wanted && window.offered(*wanted)) window.select_section(*wanted);
  window.show();
  QCoreApplication::processEvents();

  if (wanted == ui::window::Section::SAFETY) {
    ui::window::Page* page = window.built_page(*wanted);
    const auto* read = dynamic_cast<const ui::window::AwaitedRead*>(page);
    if (page && read) {
      await_read(*page, *read, wait_ms);
      // A timeout leaves no result and an empty error, which is reported as "read timed out"; a
      // failed read brings its own text.
      if (!read->has_result() || !read->read_error().isEmpty()) {
        const QString error = read->read_error();
        window.shutdown();
        say("could not render data safety: " + (error.isEmpty() ? std::string("read timed out") : error.toStdString()));
        return 1;
      }
      QCoreApplication::processEvents();
    }
  }

  // Delivers pending layout requests now, so the grab shows widgets at their final sizes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QPixmap image = window.grab();
  // Qt picks the image format from the file's suffix; an unknown one makes save() return false and
  // the exit code 1.
  const bool written = image.save(QString::fromStdString(file));
  window.shutdown();
  if (!written) logger.warning("the rendered window could not be saved to " + file);
  say((written ? "wrote " : "could not write ") + file);
  return written ? 0 : 1;
}

}  // namespace corvane::app::render
