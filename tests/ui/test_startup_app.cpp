/*
 * Exercises single parts of the application's start without running the whole program: the
 * interface language, the splash picture, the handling of escaped errors and the routine catalogue
 * copy. An error thrown inside a guarded delivery goes to the one installed handler, which shows a
 * box, passes the error to the handler it was built over, or does both. Translators, the default
 * locale and that handler belong to the whole process, so the fixtures put them back after a test.
 * The copy tests submit a task to the runtime, wait for a terminal state and then count the
 * copies.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QTranslator>

#include <thread>

#include "app/app.hpp"
#include "app/weekly.hpp"
#include "db/catalogue_fixture.hpp"
#include "db/errors.hpp"
#include "db/ownership.hpp"
#include "db/session.hpp"
#include "db/snapshots.hpp"
#include "db/sqlite.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "platform/settings.hpp"
#include "ui/startup_support.hpp"
#include "util/time_text.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// This text is the key under which the translation is looked up, so it has to match the program's
// own wording character for character. With any difference the lookup returns the English text and
// the German check fails.
const char* const LOCKED_SOURCE =
    "The catalogue is busy: another task, such as a scan, is writing to it right now, so this change was not "
    "saved. Wait until that task has finished, then try again.";

class Language : public test::StartupTest {
 protected:
  void TearDown() override {
    app::apply_language(test::application(), QLocale(QStringLiteral("en_US")));
    // apply_language sets the default locale as well, so the return to the C locale has to come
    // after it; in the other order en_US would remain for the next test.
    QLocale::setDefault(QLocale::c());
    test::StartupTest::TearDown();
  }
};

// translate gives back its source text when no installed catalogue has the entry. The two helpers
// therefore tell whether the program's catalogue and the toolkit's own are in force, independently
// of each other.
QString program_text() { return QCoreApplication::translate("DatabaseLock", LOCKED_SOURCE); }
QString toolkit_text() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

}  // namespace

TEST_F(Language, StoredLanguageChoosesTheLocaleAndAnythingElseFollowsTheSystem) {
  const struct {
    const char* stored;
    QLocale expected;
  } cases[] = {
      {"de", QLocale(QStringLiteral("de_DE"))}, {"en", QLocale(QStringLiteral("en_US"))},
      {"system", QLocale::system()},            {"fr", QLocale::system()},
      {nullptr, QLocale::system()},
  };
  // The settings outlast a pass of the loop, so the null case has to remove the key; otherwise it
  // would read the "fr" left by the case before and still pass, as both expect the system locale.
  for (const auto& c : cases) {
    auto settings = platform::settings_store();
    if (c.stored) {
      settings->setValue(app::LANGUAGE_SETTING, QString::fromLatin1(c.stored));
    } else {
      settings->remove(app::LANGUAGE_SETTING);
    }
    // The replacement word keeps a null pointer from being streamed as text.
    EXPECT_EQ(app::interface_locale(*settings), c.expected) << (c.stored ? c.stored : "absent");
  }
}

TEST_F(Language, OneLanguageAtATimeWithBothCataloguesWhereTheyExist) {
  // Under every language the English forms of counted texts lie beneath its own catalogues.
  app::apply_language(test::application(), QLocale(QStringLiteral("de_DE")));
  // Three are the English counted forms, the program's German catalogue and the toolkit's German
  // one. French below gives two, as the program's own is lacking there.
  EXPECT_EQ(app::installed_translators().size(), 3u);
  EXPECT_EQ(QLocale().name(), QStringLiteral("de_DE"));  // month and weekday names follow it
  EXPECT_EQ(toolkit_text(), QStringLiteral("Abbrechen"));
  EXPECT_TRUE(program_text().startsWith(QStringLiteral("Der Katalog ist beschäftigt")));
  EXPECT_EQ(QCoreApplication::translate("Application", "Catalogue in use"), QStringLiteral("Katalog in Verwendung"));
  EXPECT_EQ(QCoreApplication::translate("MainWindow", "Projects"), QStringLiteral("Projekte"));
  EXPECT_EQ(QCoreApplication::translate("Guide", "Welcome to CORVANE"), QStringLiteral("Willkommen bei CORVANE"));

  // Back to English: both German catalogues go; only the English counted forms stay.
  app::apply_language(test::application(), QLocale(QStringLiteral("en_US")));
  EXPECT_EQ(app::installed_translators().size(), 1u);
  // Without the English counted forms the number would just be put into the source text, giving "1
  // assigned sessions".
  EXPECT_EQ(QCoreApplication::translate("SitesPage", "%n assigned sessions", nullptr, 1), QStringLiteral("1 assigned session"));
  EXPECT_EQ(toolkit_text(), QStringLiteral("Cancel"));
  EXPECT_EQ(program_text(), QString::fromLatin1(LOCKED_SOURCE));

  // French: the toolkit has a catalogue, the program has none and stays English.
  app::apply_language(test::application(), QLocale(QStringLiteral("fr_FR")));
  EXPECT_EQ(app::installed_translators().size(), 2u);
  EXPECT_EQ(toolkit_text(), QStringLiteral("Annuler"));
  EXPECT_EQ(program_text(), QString::fromLatin1(LOCKED_SOURCE));
}

TEST_F(Language, SplashIsDrawnInTheThemeColours) {
  for (const char* mode : {"dark", "light"}) {
    apply(QString::fromLatin1(mode));
    const QImage image = app::splash_pixmap().toImage();
    ASSERT_EQ(image.size(), QSize(520, 220)) << mode;
    EXPECT_EQ(test::rgb_at(image, 2, 110), ui::theme::ACCENT.toRgb()) << mode;   // the bar
    EXPECT_EQ(test::rgb_at(image, 300, 210), ui::theme::SURFACE.toRgb()) << mode;  // background
    // The title's ink lies between its baseline and the subtitle.
    bool title_ink = false;
    // Scans row 70 from x = 36 to 249 and stops at the first pixel that is not background, so the
    // check does not depend on the exact shape of the letters.
    for (int x = 36; x < 250 && !title_ink; ++x) title_ink = test::rgb_at(image, x, 70) != ui::theme::SURFACE.toRgb();
    EXPECT_TRUE(title_ink) << mode;
  }
}

// Escaping errors -----------------------------------------------------------------------------

class EscapingErrors : public test::StartupTest {
 protected:
  // The installed handler refers to the window and variables of the test body, which are gone by
  // now, so it must not stay in place for a later test.
  void TearDown() override {
    app::set_error_handler({});
    test::StartupTest::TearDown();
  }
};

// Two errors that tell of a catalogue in use get a box and no log entry, a locked database gets
// both, and an unrelated error gets no box and goes to the previous handler alone. The order
// vector shows who was reached and in which sequence.
TEST_F(EscapingErrors, EachKindOfErrorReachesThePersonTheWayItShould) {
  const struct {
    std::function<void()> raise;
    const char* title;  // nullptr: no box
    bool logged;
  } cases[] = {
      {[] { throw db::CatalogueBusy(); }, "Catalogue in use", false},
      {[] { throw db::CatalogueUnsafe(); }, "Catalogue in use", false},
      {[] { throw db::OperationalError("database is locked"); }, "Catalogue busy", true},
      {[] { throw ValueError("something else"); }, nullptr, true},
  };
  QWidget window;
  for (const auto& c : cases) {
    std::vector<std::string> order;
    test::DialogRecorder boxes([&](QDialog& d) {
      order.push_back("box");
      d.accept();
    });
    app::set_error_handler(
        app::catalogue_exception_handler(&window, [&](std::exception_ptr) { order.push_back("previous"); }));
    // The callable would return true, so false can only come from the guard having caught the
    // error and ended the delivery.
    EXPECT_FALSE(app::deliver_guarded([&]() -> bool {
      c.raise();
      return true;
    }));
    const std::string title = c.title ? c.title : "none";
    if (!c.title) {
      EXPECT_TRUE(boxes.shown.empty()) << title;
      EXPECT_EQ(order, std::vector<std::string>{"previous"});
      // No box was shown, so the checks below, which read the first one, must not be reached.
      continue;
    }
    ASSERT_EQ(boxes.shown.size(), 1u) << title;
    EXPECT_EQ(boxes.shown[0].title.toStdString(), title);
    // Logged (by the previous handler) before the box, or not at all.
    EXPECT_EQ(order, c.logged ? std::vector<std::string>({"previous", "box"}) : std::vector<std::string>{"box"})
        << title;
  }
}

// The box carries the message of the error itself for an unsafe catalogue, but the program's own
// wording, not the database's "database is locked", for a lock. An empty previous handler is
// accepted here.
TEST_F(EscapingErrors, BusyTextsAreTheErrorsOwn) {
  QWidget window;
  test::DialogRecorder boxes;
  app::set_error_handler(app::catalogue_exception_handler(&window, {}));
  app::handle_escaped_error(std::make_exception_ptr(db::CatalogueUnsafe()));
  app::handle_escaped_error(std::make_exception_ptr(db::OperationalError("database is locked")));
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text.toStdString(), db::CatalogueUnsafe().message());
  EXPECT_EQ(boxes.shown[1].text.toStdString(), db::locked_text());
}

class RefusedWrite : public test::CatalogueTest {
 protected:
  void TearDown() override {
    app::set_error_handler({});
    test::CatalogueTest::TearDown();
  }
};

TEST_F(RefusedWrite, WriteRefusedByARunningTaskShowsCatalogueInUseAfterRollingBackAndTheLoopGoesOn) {
  // A task on another thread holds the shared catalogue activity until told to stop.
  test::Gate release;
  test::Gate holding;
  std::thread task([&] {
    auto scope = db::ownership::task_activity();
    holding.open();
    release.pass();
  });
  // Waits until the task really holds the activity. Without this the write below could run first
  // and succeed.
  ASSERT_TRUE(holding.pass());

  QWidget window;
  int logged = 0;
  std::vector<int64_t> rows_seen_by_box;
  test::DialogRecorder boxes([&](QDialog& d) {
    // The failed unit of work is over: once the task lets go, a fresh one can write.
    release.open();
    // Opening the gate only lets the task go on; the join makes sure its scope has ended before
    // the probe is written.
    task.join();
    db::session_scope([](db::Session& s) { s.exec("INSERT INTO app_setting(key, value) VALUES ('probe', '1')"); });
    // Counts both keys from inside the box. The result 1 stands for the probe alone; 2 would mean
    // that the refused row had been stored after all.
    rows_seen_by_box.push_back(count("app_setting WHERE key IN ('probe', 'refused')"));
    d.accept();
  });
  app::set_error_handler(app::catalogue_exception_handler(&window, [&](std::exception_ptr) { ++logged; }));

  EXPECT_FALSE(app::deliver_guarded([] {
    db::session_scope([](db::Session& s) { s.exec("INSERT INTO app_setting(key, value) VALUES ('refused', '1')"); });
    return true;
  }));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Catalogue in use"));
  EXPECT_EQ(logged, 0);  // told, not logged
  EXPECT_EQ(rows_seen_by_box, std::vector<int64_t>{1});  // only the probe: the refused write left nothing
  // The next delivery runs normally.
  EXPECT_TRUE(app::deliver_guarded([] { return true; }));
}

// The routine copy task ----------------------------------------------------------------------

class WeeklyCopy : public test::CatalogueTest {};

TEST_F(WeeklyCopy, TakenAsAStartupTaskWhenDueAndNotAgainUntilTheCatalogueGrows) {
  // Copies are named by the second they were taken in.
  auto now = std::make_shared<std::atomic<int64_t>>(1767225600000000);  // 2026-01-01
  // The clock counts microseconds, so adding 60000000 moves it one minute. The lambda holds its
  // own share of the counter, which therefore lives as long as the clock source does.
  clock::set_source([now] { return now->load(); });
  auto* runtime = task_controller::application_tasks(engine);
  const auto finished = [&](const std::string& id) {
    return test::wait_until([&] {
      const auto* task = runtime->registry().find(id);
      return task && tasks::is_terminal(task->state);
    });
  };
  const std::string id = app::weekly(*runtime, engine);
  // A copy of the task's record as it was at submission; the state is asked for again after the
  // wait, because this copy does not follow it.
  const tasks::Snapshot submitted = runtime->registry().at(id);
  EXPECT_EQ(submitted.spec.kind, "catalogue.snapshot");
  EXPECT_EQ(submitted.spec.scope, "Catalogue");
  EXPECT_EQ(submitted.spec.origin, tasks::Origin::STARTUP);
  EXPECT_EQ(submitted.spec.deduplication_key, "catalogue:weekly");
  EXPECT_FALSE(submitted.spec.cancellable);
  EXPECT_TRUE(submitted.spec.finish_on_shutdown);
  EXPECT_TRUE(std::find(submitted.spec.claims.begin(), submitted.spec.claims.end(),
                        tasks::Claim(tasks::Resource::MUTATION, std::string(tasks::PROFILE), tasks::Mode::SHARED)) !=
              submitted.spec.claims.end());
  ASSERT_TRUE(finished(id));
  EXPECT_EQ(runtime->registry().at(id).state, tasks::State::SUCCEEDED);
  EXPECT_EQ(db::snapshots::snapshots(std::string(db::snapshots::ROUTINE)).size(), 1u);

  // Not due again while nothing but the task rows grew (in a later second, so that a copy of
  // the same name cannot hide a due one); due again after a table grew.
  *now += 60000000;
  // A task is submitted even when no copy is due. It then finishes without adding one, so the
  // number of copies and not the existence of the task is the evidence.
  const std::string again = app::weekly(*runtime, engine);
  ASSERT_TRUE(finished(again));
  EXPECT_EQ(db::snapshots::snapshots(std::string(db::snapshots::ROUTINE)).size(), 1u);
  add_frames(1);
  *now += 60000000;
  const std::string grown = app::weekly(*runtime, engine);
  ASSERT_TRUE(finished(grown));
  EXPECT_EQ(db::snapshots::snapshots(std::string(db::snapshots::ROUTINE)).size(), 2u);

  const auto status = runtime->drain(test::WAIT_MS);
  EXPECT_EQ(status.state, task_controller::DrainState::CLOSED);
}

TEST_F(WeeklyCopy, FailsWhenTheStorageChangedAfterPreparation) {
  auto* runtime = task_controller::application_tasks(engine);
  auto calls = std::make_shared<std::atomic<int>>(0);
  // The identity answers differently from the second question on: preparation, then the task.
  const std::string id = app::weekly(*runtime, engine, [calls](const fs::path&) -> std::optional<std::string> {
    // fetch_add returns the count before the call, so calls one to four see 0 to 3 and answer
    // "volume-a", and the fifth and later ones answer "volume-b". The counter is atomic and shared
    // because the task may ask from another thread.
    return calls->fetch_add(1) < 4 ? "volume-a" : "volume-b";
  });
  ASSERT_TRUE(test::wait_until([&] { return tasks::is_terminal(runtime->registry().at(id).state); }));
  const auto& result = runtime->registry().at(id);
  EXPECT_EQ(result.state, tasks::State::FAILED);
  ASSERT_TRUE(result.result);
  EXPECT_EQ(result.result->error, std::optional<std::string>(app::STORAGE_CHANGED));
  // The failed task must not leave a copy behind on the changed storage.
  EXPECT_TRUE(db::snapshots::snapshots(std::string(db::snapshots::ROUTINE)).empty());
  EXPECT_EQ(runtime->drain(test::WAIT_MS).state, task_controller::DrainState::CLOSED);
}
