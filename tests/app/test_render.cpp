// The off-screen rendering: whole runs of the program on a profile of its own, and runs inside
// the test process with pages whose read succeeds late, fails or never ends.
#include <gtest/gtest.h>

#include <QImage>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <iostream>
#include <sstream>

#include "app/app.hpp"
#include "app/render.hpp"
#include "db/engine.hpp"
#include "platform/settings.hpp"
#include "support/process.hpp"
#include "ui/kit_support.hpp"
#include "ui/window/main_window.hpp"
#include "ui/window_support.hpp"

using namespace corvane;
namespace fs = std::filesystem;
using ui::window::Section;

namespace {

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

// Distinct colours of an image; a blank or single-colour frame has a handful.
int colours(const QImage& image) {
  QSet<QRgb> seen;
  // Takes every second pixel of every second row, about a quarter of the image, which is enough to
  // tell a drawn window from a blank one.
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
  }
  return static_cast<int>(seen.size());
}

void keep_in_gallery(const fs::path& image, const std::string& name) {
  fs::create_directories(CORVANE_GALLERY_DIR);
  std::error_code ec;
  // The error code is taken but not looked at, so a copy that fails does not fail the test.
  fs::copy_file(image, fs::path(CORVANE_GALLERY_DIR) / name, fs::copy_options::overwrite_existing, ec);
}

class RenderProgram : public test::ProfileTest {
 protected:
  int run(const QStringList& args, std::string* out) {
    const QStringList env = {"XDG_DATA_HOME=" + qpath(root() / "data"), "HOME=" + qpath(root() / "home"),
                             "XDG_CONFIG_HOME=" + qpath(root() / "config"), "QT_QPA_PLATFORM=offscreen"};
    return test::run_program(CORVANE_EXECUTABLE, QStringList{"--render"} + args, out, 120000, env);
  }
};

TEST_F(RenderProgram, WritesTheWindowAndRefusesWhatItCannotDo) {
  const fs::path image = root() / "overview.png";
  std::string out;
  // An ASSERT, because everything that follows reads the image this run writes.
  ASSERT_EQ(run({qpath(image)}, &out), 0) << out;
  EXPECT_EQ(out, "wrote " + image.string() + "\n");
  const QImage read(qpath(image));
  ASSERT_FALSE(read.isNull());
  EXPECT_EQ(read.size(), QSize(app::render::WIDTH, app::render::HEIGHT));
  EXPECT_GE(colours(read), 200);
  // No language was given, and a rendering is German in that case, hence the `de` in the name.
  keep_in_gallery(image, "render-overview-de.png");

  // Storage and copies of an empty catalogue: its empty state, once its read has ended.
  const fs::path safety = root() / "safety.png";
  out.clear();
  ASSERT_EQ(run({qpath(safety), "safety", "en"}, &out), 0) << out;
  EXPECT_EQ(out, "wrote " + safety.string() + "\n");
  EXPECT_EQ(QImage(qpath(safety)).size(), QSize(app::render::WIDTH, app::render::HEIGHT));
  keep_in_gallery(safety, "render-safety-en-empty.png");

  struct Case {
    QStringList args;
    std::string printed;
  };
  const fs::path none = root() / "none";
  // The first path has no extension and is refused as unwritable; the second is a proper image
  // path with an unknown workspace. Both end with 1, while a missing file name ends with 2 further
  // down.
  const std::vector<Case> refusals = {
      {{qpath(none)}, "could not write " + none.string() + "\n"},
      {{qpath(none) + ".png", "nowhere"}, "--render: no workspace named nowhere\n"},
  };
  for (const Case& c : refusals) {
    out.clear();
    EXPECT_EQ(run(c.args, &out), 1) << c.args.join(' ').toStdString();
    EXPECT_EQ(out, c.printed);
  }
  EXPECT_FALSE(fs::exists(none));
  EXPECT_FALSE(fs::exists(root() / "none.png"));

  out.clear();
  EXPECT_EQ(run({}, &out), 2);
  EXPECT_EQ(out, "--render needs a file to write to\n");

  // The window's geometry is never saved: it never closed through a close event.
  const QSettings stored(qpath(root() / "config" / "CORVANE" / "CORVANE.conf"), QSettings::IniFormat);
  // Reads the same settings file that the child used, since `run` points its config folder here.
  EXPECT_FALSE(stored.contains("window/geometry"));
}

TEST_F(RenderProgram, ACatalogueOwnedByAnotherProcessEndsWithoutAnImage) {
  const fs::path catalogue = data_dir() / "corvane.sqlite3";
  // The test process owns the catalogue for the whole run of the child, so the engine is disposed
  // of only after the last check.
  auto engine = db::create_db_engine(catalogue);
  const fs::path image = root() / "x.png";
  std::string out;
  EXPECT_EQ(run({qpath(image), "planner", "en"}, &out), 1);
  // Finding the text at position 0 means that the output starts with it. The reason after the
  // colon is left open.
  EXPECT_EQ(out.rfind("could not open the catalogue: ", 0), 0u) << out;
  EXPECT_FALSE(fs::exists(image));
  engine->dispose();
}

// A Storage and copies page whose read the test steers.
class SlowPage : public test::TestPage, public ui::window::AwaitedRead {
 public:
  // How the read ends: with a result, with an error, or not at all, so that the waiting side runs
  // into its time limit.
  enum class Ending { APPLIED, FAILED, NEVER };
  SlowPage(Ending ending, const ui::window::PageContext& context, QWidget* parent)
      : TestPage(Section::SAFETY, context, parent), ending_(ending) {
    auto* label = new QLabel(QStringLiteral("waiting"), this);
    label->setObjectName(QStringLiteral("readState"));
    layout()->addWidget(label);
  }
  // The outcome comes from a timer after this call has returned, so a renderer that does not wait
  // would find the read still running. With NEVER no timer is started and `read_running` stays
  // true until shutdown.
  void reload() override {
    TestPage::reload();
    running_ = true;
    if (ending_ == Ending::NEVER) return;
    QTimer::singleShot(20, this, [this] {
      // The flags and the label are set before the signal goes out, so a receiver that asks the
      // page at once sees the final state.
      running_ = false;
      if (ending_ == Ending::APPLIED) {
        applied_ = true;
        findChild<QLabel*>(QStringLiteral("readState"))->setText(QStringLiteral("applied"));
        emit loaded();
      } else {
        error_ = QStringLiteral("the catalogue is damaged");
        emit read_failed(error_);
      }
    });
  }
  void shutdown() override {
    TestPage::shutdown();
    running_ = false;
    ++shutdowns_seen;
  }
  bool read_running() const override { return running_; }
  bool has_result() const override { return applied_; }
  QString read_error() const override { return error_; }

  // Static, because the page is created inside the rendering and the test never holds it. It
  // counts across pages, so a test sets it to zero before each run.
  static inline int shutdowns_seen = 0;

 private:
  Ending ending_;
  bool running_ = false;
  bool applied_ = false;
  QString error_;
};

// Counts exposures of any window: a rendering must never map one.
class ExposeCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose) ++exposed;
    // The event is only counted and then passed on, so the filter does not change what the program
    // does.
    return QObject::eventFilter(watched, event);
  }
  int exposed = 0;
};

class RenderInProcess : public test::WindowTest {
 protected:
  void TearDown() override {
    // Renderings switch the language of the whole process, and later tests expect English.
    app::apply_language(test::application(), QLocale(QLocale::English, QLocale::UnitedStates));
    test::WindowTest::TearDown();
  }
  ui::window::Workspaces workspaces(SlowPage::Ending ending) {
    auto spaces = test::test_workspaces({Section::OVERVIEW, Section::PROJECTS});
    // The ending is captured by value, because the factory is called later, when this function has
    // already returned.
    spaces.add(Section::SAFETY, [ending](const ui::window::PageContext& context, QWidget* parent) -> ui::window::Page* {
      return new SlowPage(ending, context, parent);
    });
    return spaces;
  }
  int render(const fs::path& image, std::optional<std::string> section, std::optional<std::string> language,
             SlowPage::Ending ending, std::string& printed, int wait_ms = 5000) {
    std::ostringstream captured;
    // The rendering prints to `std::cout` in this same process, so its buffer is swapped for the
    // call. It has to be put back before `captured` goes away, or the stream would keep a dangling
    // pointer.
    auto* previous = std::cout.rdbuf(captured.rdbuf());
    const int code = app::render::render(image.string(), section, language, workspaces(ending), wait_ms);
    std::cout.rdbuf(previous);
    printed = captured.str();
    return code;
  }
};

TEST_F(RenderInProcess, TheStorageReadIsWaitedForAndItsFailureOrTimeoutWritesNoImage) {
  ExposeCounter exposes;
  // Installed on the application, the filter sees the events of every object in the main thread,
  // including windows the test has no pointer to.
  test::application().installEventFilter(&exposes);
  struct Case {
    SlowPage::Ending ending;
    int code;
    std::string printed_after_path;  // for the written case the path follows "wrote "
    std::string printed;
  };
  const fs::path image = root() / "safety.png";
  const std::vector<Case> cases = {
      {SlowPage::Ending::APPLIED, 0, "", "wrote " + image.string() + "\n"},
      {SlowPage::Ending::FAILED, 1, "", "could not render data safety: the catalogue is damaged\n"},
      {SlowPage::Ending::NEVER, 1, "", "could not render data safety: read timed out\n"},
  };
  for (const Case& c : cases) {
    // Removes the picture of the case before, so that a failed read cannot seem to have written
    // one.
    fs::remove(image);
    SlowPage::shutdowns_seen = 0;
    std::string printed;
    // A limit of 200 ms leaves ample room for the page's 20 ms timer and keeps the case that never
    // ends short.
    EXPECT_EQ(render(image, "safety", "en", c.ending, printed, 200), c.code);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(fs::exists(image), c.code == 0);
    EXPECT_EQ(SlowPage::shutdowns_seen, 1) << "the window shut the page down";
    // Each case renders in this process, so the shared database state is reset before the next one
    // starts.
    db::reset();
  }
  test::application().removeEventFilter(&exposes);
  EXPECT_EQ(exposes.exposed, 0);
  // The choice is stored as the last workspace, as any navigation stores it.
  EXPECT_EQ(platform::settings_store()->value(ui::window::MainWindow::SECTION_SETTING).toString(), "safety");
}

TEST_F(RenderInProcess, TheLanguageIsGermanUnlessEnglishIsAsked) {
  struct Case {
    std::optional<std::string> language;
    QLocale::Language expected;
  };
  // An unknown language such as `fr` is no error: everything but `en` gives German.
  const std::vector<Case> cases = {
      {std::nullopt, QLocale::German}, {"de", QLocale::German}, {"fr", QLocale::German}, {"en", QLocale::English}};
  for (const Case& c : cases) {
    EXPECT_EQ(app::render::render_locale(c.language).language(), c.expected);
    std::string printed;
    const fs::path image = root() / "o.png";
    ASSERT_EQ(render(image, std::nullopt, c.language, SlowPage::Ending::APPLIED, printed), 0) << printed;
    EXPECT_EQ(QLocale().language(), c.expected);
    // Month names come from the default locale, so this shows that dates follow the chosen
    // language too.
    EXPECT_EQ(QLocale().monthName(3), c.expected == QLocale::German ? "März" : "March");
    db::reset();
  }
  // A section not on offer (the planner while the optional area is off) leaves the overview.
  std::string printed;
  // The planner is a known workspace that is not on offer, so the run succeeds on the overview. An
  // unknown name, as in the program test above, ends with 1.
  ASSERT_EQ(render(root() / "p.png", "planner", "en", SlowPage::Ending::APPLIED, printed), 0) << printed;
  EXPECT_EQ(platform::settings_store()->value(ui::window::MainWindow::SECTION_SETTING).toString(), "overview");
}

}  // namespace
