// Whole runs of the program: a windowed start as a new user makes it, a second start, a
// hard-linked catalogue, and an interrupted restore answered through the recovery dialog.
// Dialogs are answered through the program's test answers; the window closes itself after its
// first-show work.
#include <gtest/gtest.h>

#include <QSettings>

#include "app/app.hpp"
#include "db/catalogue_recovery.hpp"
#include "db/engine.hpp"
#include "db/errors.hpp"
#include "db/snapshots.hpp"
#include "support/process.hpp"
#include "support/profile.hpp"
#include "ui/kit/modal.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

class Program : public test::ProfileTest {
 protected:
  int run(const QString& answers, bool close_after_start = true) {
    QStringList env = {"XDG_DATA_HOME=" + path(root() / "data"), "HOME=" + path(root() / "home"),
                       "XDG_CONFIG_HOME=" + path(root() / "config"),
                       QString::fromLatin1(ui::kit::TEST_ANSWERS_VARIABLE) + "=" + answers};
    if (close_after_start) env << QString::fromLatin1(app::CLOSE_AFTER_START_VARIABLE) + "=1";
    return test::run_program(CORVANE_EXECUTABLE, {}, nullptr, 120000, env);
  }
  static QString path(const fs::path& p) { return QString::fromStdString(p.string()); }
  fs::path catalogue() const { return data_dir() / "corvane.sqlite3"; }
  std::string log() const { return test::read_file(data_dir() / "logs" / "corvane.log"); }
  // Positions of the lines in the log, in the order given; npos for a missing one.
  std::vector<size_t> positions(const std::vector<std::string>& lines) const {
    const std::string text = log();
    std::vector<size_t> out;
    for (const auto& line : lines) out.push_back(text.find(line));
    return out;
  }
  QSettings settings() const { return QSettings(path(root() / "config" / "CORVANE" / "CORVANE.conf"), QSettings::IniFormat); }
  // A catalogue with one copy, then a restore of that copy interrupted at `point`.
  void interrupted_restore(const char* point) {
    {
      auto engine = db::create_db_engine(catalogue());
      db::snapshots::take(*engine);
      engine->dispose();
    }
    const auto copy = db::snapshots::snapshots(std::string(db::snapshots::ROUTINE)).at(0);
    ASSERT_EQ(test::run_program(CORVANE_TEST_HELPER, {"restore-dies", path(data_dir()), path(copy.path), point}), 9);
    ASSERT_FALSE(db::catalogue_recovery::pending(catalogue()).empty());
  }
};

}  // namespace

TEST_F(Program, FirstStartRunsInOrderOffersTheTourTakesTheRoutineCopyAndEndsInOrder) {
  EXPECT_EQ(run(QString()), 0);
  const std::vector<std::string> order = {
      "start-up: application ready",        "start-up: splash shown",
      "start-up: catalogue open",           "start-up: main window shown",
      "start-up: getting-started tour opened", "start-up: task runtime bound",
      "start-up: routine catalogue copy submitted", "start-up: event loop running",
      "shut-down: task runtime stopping",   "shut-down: main window shut down",
      "shut-down: task runtime drained",    "shut-down: catalogue released"};
  const auto at = positions(order);
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_NE(at[i], std::string::npos) << order[i];
    if (i > 0) {
      EXPECT_LT(at[i - 1], at[i]) << order[i];
    }
  }
  // The routine copy was taken as the start-up task; the window's geometry and state were
  // saved at close; the tour's mark is set; the catalogue is free again.
  EXPECT_EQ(db::snapshots::snapshots(std::string(db::snapshots::ROUTINE)).size(), 1u);
  QSettings stored = settings();
  EXPECT_TRUE(stored.contains("window/geometry"));
  EXPECT_TRUE(stored.contains("window/state"));
  EXPECT_TRUE(stored.value("guide/introShown").toBool());
  EXPECT_NO_THROW(db::create_db_engine(catalogue())->dispose());

  // A second start does not offer the tour again, and its own task row does not make another
  // routine copy due: none is taken and none is even tried (a try within the same second as
  // the first copy would fail on the name and be logged).
  EXPECT_EQ(run(QString()), 0);
  EXPECT_NE(log().find("start-up: getting-started tour not offered"), std::string::npos);
  EXPECT_EQ(db::snapshots::snapshots(std::string(db::snapshots::ROUTINE)).size(), 1u);
  EXPECT_EQ(log().find("could not take the due database copy"), std::string::npos);
}

TEST_F(Program, CatalogueOwnedElsewhereOrHardLinkedEndsWithCatalogueInUse) {
  const struct {
    const char* name;
    bool hard_link;
  } cases[] = {{"owned by another process", false}, {"hard-linked", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<db::Engine> owner;
    std::string expected;
    if (c.hard_link) {
      fs::create_hard_link(catalogue(), root() / "second-name.sqlite3");
      expected = db::CatalogueUnsafe().message();
    } else {
      owner = db::create_db_engine(catalogue());
      expected = db::CatalogueBusy().message();
    }
    EXPECT_EQ(run(QStringLiteral("Catalogue in use=OK"), false), 1);
    const std::string text = log();
    EXPECT_NE(text.find("test answer: dialog \"Catalogue in use\" (" + expected + ") answered with \"OK\""),
              std::string::npos);
    EXPECT_EQ(text.rfind("start-up: main window shown"), std::string::npos);
    EXPECT_EQ(text.find("Recover the CORVANE catalogue"), std::string::npos);
    if (owner) owner->dispose();
    if (!c.hard_link) {
      // Make the catalogue exist for the hard-link case.
      db::create_db_engine(catalogue())->dispose();
    }
  }
}

TEST_F(Program, InterruptedRestoreOpensTheRecoveryDialogCancelEndsAndAChosenCopyOpens) {
  interrupted_restore("restore-published");
  EXPECT_EQ(run(QStringLiteral("Recover the CORVANE catalogue=Cancel"), false), 1);
  EXPECT_NE(log().find("test answer: dialog \"Recover the CORVANE catalogue\" () answered with \"Cancel\""),
            std::string::npos);
  EXPECT_FALSE(db::catalogue_recovery::pending(catalogue()).empty());

  EXPECT_EQ(run(QStringLiteral("Recover the CORVANE catalogue=Restore and open CORVANE")), 0);
  EXPECT_TRUE(db::catalogue_recovery::pending(catalogue()).empty());
  const auto at = positions({"answered with \"Restore and open CORVANE\"", "start-up: catalogue open",
                             "start-up: main window shown", "shut-down: catalogue released"});
  for (size_t i = 1; i < at.size(); ++i) {
    EXPECT_NE(at[i], std::string::npos);
    EXPECT_LT(at[i - 1], at[i]);
  }
}
