// The acceptance audit: its argument handling and bootstrap report in process, a run whose
// injected step fails, and one whole run of the program as a child process.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>

#include "app/app.hpp"
#include "app/audit_acceptance.hpp"
#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "platform/fs.hpp"
#include "platform/log_setup.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "support/process.hpp"
#include "support/profile.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// A file that is absent or not valid JSON makes the calling test fail here, so reading a report
// also checks that the run wrote one.
Json read_json(const fs::path& path) { return parse_json(test::read_file(path)); }

// Every file under `folder` by relative path with the SHA-256 of its bytes.
std::map<std::string, QByteArray> tree_hash(const fs::path& folder) {
  // Maps compare by key and value, so two results differ when a file was added, removed or renamed
  // as well as when its bytes changed.
  std::map<std::string, QByteArray> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Folders are left out, so an empty folder that appears or goes away does not change the
    // result.
    if (!entry.is_regular_file()) continue;
    const std::string bytes = test::read_file(entry.path());
    out[entry.path().lexically_relative(folder).string()] =
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256);
  }
  return out;
}

// Sorted, because a directory iterator gives names in no set order. A missing folder counts as
// empty and does not throw, so a test can ask for the names in a folder that was never made.
std::vector<std::string> names_of(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `audit_acceptance::main` inside the test process. It changes state that belongs to the
// whole process, so TearDown has to put that state back or the next test in this program would
// start with it.
class AuditInProcess : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // Read before the test body runs, while the name is still the original one; TearDown restores
    // it from here.
    org_ = paths::org_name();
  }
  void TearDown() override {
    // The audit's redirections hold for the rest of a process; a test takes them back.
    db::fault_points::clear();
    platform::isolate_settings(std::nullopt);
    paths::set_org_name(org_);
    platform::set_installed_data_dir(std::nullopt);
    app::apply_language(*QCoreApplication::instance(), QLocale(QLocale::English, QLocale::UnitedStates));
    unsetenv("LOCALAPPDATA");
    unsetenv("APPDATA");
    logs::reset_for_tests();
    ProfileTest::TearDown();
  }
  std::string org_;
};

TEST_F(AuditInProcess, WrongArgumentsOrAnExistingFolderWriteNothing) {
  // One folder exists and the other is only named. Together they show both sides of a refusal:
  // nothing is created at `fresh`, and nothing is added to `existing`.
  const fs::path existing = root() / "existing";
  fs::create_directories(existing);
  const fs::path fresh = root() / "fresh";
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"no folder", {}},
      {"an existing folder", {existing.string()}},
      {"three arguments", {fresh.string(), "en", "de"}},
      {"a language that is not offered", {fresh.string(), "fr"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Exit code 2 stands for refused arguments. A run that started and then failed ends with 1, as
    // the tests below expect.
    EXPECT_EQ(audit_acceptance::main(c.args, {}), 2);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_TRUE(names_of(existing).empty());
  }
}

TEST_F(AuditInProcess, AFailureBeforeTheStepsWritesTheBootstrapReport) {
  // The hook is called with the name of each point reached and throws at one of them only, so the
  // run fails at a chosen place and not at the first point it meets.
  db::fault_points::install([](std::string_view point) {
    if (point == "audit.bootstrap") throw Error("synthetic bootstrap failure");
  });
  // The parent `nested` does not exist either, so the run has to create the whole path before it
  // can write the manifest.
  const fs::path dir = root() / "nested" / "run";
  bool ran = false;
  // The single step only records that it was called. With the failure coming earlier, `ran` must
  // stay false while the run still ends with 1.
  EXPECT_EQ(audit_acceptance::main({dir.string()}, {{"upgrade", [&](audit_acceptance::Acceptance&) {
                                                       ran = true;
                                                       return Json::object();
                                                     }}}),
            1);
  EXPECT_FALSE(ran);
  const Json manifest = read_json(dir / "manifest.json");
  const Json report = read_json(dir / "report.json");
  // The expected list is not alphabetical, so this comparison also relies on the parsed JSON
  // keeping the order in which the keys stand in the file.
  std::vector<std::string> keys;
  for (const auto& [key, _] : report.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"purpose", "format", "identity", "language", "created_at", "ok", "frozen",
                                            "executable", "checks"}));
  // The report repeats these five values from the manifest, which ties the two files to the same
  // run.
  for (const char* key : {"purpose", "format", "identity", "language", "created_at"})
    EXPECT_EQ(report[key], manifest[key]) << key;
  EXPECT_EQ(report["ok"], false);
  // An ASSERT, since the lines after it index the first entry and would be meaningless on an empty
  // list.
  ASSERT_EQ(report["checks"].size(), 1u);
  EXPECT_EQ(report["checks"][0]["name"], "bootstrap");
  EXPECT_EQ(report["checks"][0]["ok"], false);
  EXPECT_EQ(report["checks"][0]["error"], "Error: synthetic bootstrap failure");
}

// Byte 0xE4 would open a three-byte UTF-8 sequence, but the next byte is the letter c, so the path
// is not valid UTF-8. The literal is split after the escape because c is also a hex digit and
// would otherwise be read as part of it.
TEST_F(AuditInProcess, AFolderNameThatIsNotUtf8StillGetsItsReportWithItsBytes) {
  // A Latin-1 folder name, as a copy from an old system leaves it.
  const fs::path dir = root() / "N\xe4" "chte" / "run";
  std::string seen;
  // The exit code is not checked, because the step may pass or fail on such a path. What must hold
  // either way is that both files are written and agree on the identity.
  audit_acceptance::main({dir.string()}, {{"upgrade", [&](audit_acceptance::Acceptance& a) {
                                              seen = a.archive.string();
                                              return Json{{"archive", a.archive.string()}};
                                            }}});
  const Json manifest = read_json(dir / "manifest.json");
  const Json report = read_json(dir / "report.json");
  EXPECT_EQ(report["identity"], manifest["identity"]);
  ASSERT_EQ(report["checks"].size(), 1u);
  // Only a step that passed has a detail to compare. Its path must then read back from the report
  // with the same bytes that the step saw.
  if (report["checks"][0]["ok"] == true) {
    EXPECT_EQ(report["checks"][0]["detail"]["archive"], seen);
    EXPECT_EQ(report["checks"][0]["detail"]["archive"], (dir / "archive").string());
  }
  // Plain ASCII on disk: a text that is not UTF-8 is written in its marked form.
  for (const char c : test::read_file(dir / "report.json")) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST_F(AuditInProcess, AFailingStepEndsTheRunAndReleasesTheCatalogue) {
  const fs::path dir = root() / "run";
  bool later = false;
  // Three steps for three outcomes: the first passes and leaves a catalogue open, the second
  // fails, and the third must never be called.
  const std::vector<audit_acceptance::Step> steps = {
      {"upgrade",
       [](audit_acceptance::Acceptance& a) {
         db::init();  // the run's catalogue, opened like the first step does
         a.fits("legacy/1.fits", "Kept target");
         return Json{{"opened", true}};
       }},
      {"legacy_filter",
       [](audit_acceptance::Acceptance&) {
         // A false condition ends the step with this message, so the return after it only gives
         // the lambda its return type.
         audit_acceptance::_require(false, "legacy filter mismatch was not detected");
         return Json::object();
       }},
      {"filter_ui",
       [&](audit_acceptance::Acceptance&) {
         later = true;
         return Json::object();
       }},
  };
  EXPECT_EQ(audit_acceptance::main({dir.string(), "en"}, steps), 1);
  EXPECT_FALSE(later);
  // The first step opened this engine and did not close it, so the run itself must have let go of
  // it on the failure path.
  EXPECT_EQ(db::current_engine(), nullptr);
  // Released: another engine can own the catalogue file now.
  db::create_db_engine(dir / "profile" / paths::DATABASE_NAME)->dispose();

  const Json report = read_json(dir / "report.json");
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["preferences_file"], (dir / "settings" / "preferences.ini").string());
  // Two entries for three steps: a step that was not reached gets no entry at all, not even a
  // failed one.
  ASSERT_EQ(report["checks"].size(), 2u);
  EXPECT_EQ(report["checks"][0], (Json{{"name", "upgrade"}, {"ok", true}, {"detail", Json{{"opened", true}}}}));
  EXPECT_EQ(report["checks"][1]["ok"], false);
  // Only the end of the text is compared, so the test does not depend on what the report puts in
  // front of the message.
  const std::string error = report["checks"][1]["error"].get<std::string>();
  const std::string detail = "legacy filter mismatch was not detected";
  EXPECT_EQ(error.substr(error.size() - detail.size()), detail);
  // The run's data folder, settings and log stayed inside DIR.
  EXPECT_TRUE(fs::is_regular_file(dir / "archive" / "legacy" / "1.fits"));
  EXPECT_TRUE(fs::is_regular_file(dir / "settings" / "preferences.ini"));
  EXPECT_TRUE(fs::is_regular_file(dir / "profile" / "logs" / "corvane.log"));
  // The fixture's own data folder was never created, which shows that the catalogue and log really
  // went to the run's `profile` folder.
  EXPECT_FALSE(fs::exists(data_dir()));
  // Any other settings namespace is refused while isolated.
  EXPECT_THROW(platform::open_store("CORVANE", "CORVANE"), Error);
}

TEST_F(AuditInProcess, WithoutTheGermanWordsTheFilterStepFailsFirst) {
  // An installation whose German catalogue does not load: the notice stays English.
  const fs::path installed = root() / "share";
  // The damage is done to a copy, so the data folder that other tests load from stays whole.
  fs::copy(platform::installed_data_dir(), installed, fs::copy_options::recursive);
  fs::remove(installed / "translations" / "corvane_de.qm");
  test::write_file(installed / "translations" / "corvane_de.qm", "not a catalogue");
  platform::set_installed_data_dir(installed);

  const fs::path dir = root() / "run";
  // No steps are passed, so the program's own list runs. It has to stop at the third, whose notice
  // is expected in German.
  EXPECT_EQ(audit_acceptance::main({dir.string(), "de"}), 1);
  const Json report = read_json(dir / "report.json");
  EXPECT_EQ(report["language"], "de");
  ASSERT_EQ(report["checks"].size(), 3u) << report.dump(2);
  EXPECT_EQ(report["checks"][0]["ok"], true);
  EXPECT_EQ(report["checks"][1]["ok"], true);
  EXPECT_EQ(report["checks"][2]["name"], "filter_ui");
  EXPECT_TRUE(report["checks"][2]["error"].get<std::string>().ends_with("missing translated reassessment notice"));
  // The picture exists although its step failed, so it was written before the notice was checked.
  EXPECT_TRUE(fs::is_regular_file(dir / "a01-assign-de.png"));
}

// The whole audit in English as the installed program runs it, with a user profile and settings
// store of its own that must come out unchanged.
TEST(AuditProcess, TheWholeRunPassesAndLeavesTheUsersProfileAlone) {
  test::TempDir temp;
  const fs::path home = temp.path() / "home";
  const fs::path user_data = home / ".local" / "share";
  const fs::path user_config = home / ".config";
  // Plain text stands in for a catalogue here, since the test only needs bytes that it can compare
  // after the run.
  test::write_file(user_data / "corvane" / "corvane.sqlite3", "the user's catalogue");
  // The user's setting asks for German while the run is expected in English, with `language=en` in
  // its own preferences at the end.
  test::write_file(user_config / "CORVANE" / "CORVANE.conf", "[interface]\nlanguage=de\n");
  const auto before = tree_hash(home);

  const fs::path dir = temp.path() / "audit";
  std::string out;
  // The child gets a home of its own, and both XDG folders point at the files planted above. If
  // the audit failed to redirect itself, its writes would land there and change the hashes.
  const int code = test::run_program(
      CORVANE_EXECUTABLE, {"--audit-acceptance", QString::fromStdString(dir.string())}, &out, 600000,
      {"HOME=" + QString::fromStdString(home.string()), "XDG_DATA_HOME=" + QString::fromStdString(user_data.string()),
       "XDG_CONFIG_HOME=" + QString::fromStdString(user_config.string()), "QT_QPA_PLATFORM=offscreen"});
  // Read before the exit code is asserted, so that a failed run can print its whole report as the
  // message.
  const Json report = read_json(dir / "report.json");
  ASSERT_EQ(code, 0) << report.dump(2);
  EXPECT_EQ(tree_hash(home), before);

  const Json manifest = read_json(dir / "manifest.json");
  EXPECT_EQ(manifest["purpose"], "CORVANE synthetic audit acceptance");
  EXPECT_EQ(manifest["format"], 1);
  EXPECT_TRUE(std::regex_match(manifest["identity"].get<std::string>(), std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(manifest["language"], "en");
  EXPECT_TRUE(manifest["created_at"].get<std::string>().ends_with("+00:00"));
  // Writing the parsed value out again must give the same bytes: two-space indent, non-ASCII
  // characters escaped, and one newline at the end.
  EXPECT_EQ(test::read_file(dir / "manifest.json"), manifest.dump(2, ' ', true) + "\n");

  EXPECT_EQ(report["ok"], true);
  std::vector<std::string> checks;
  for (const Json& check : report["checks"]) {
    checks.push_back(check["name"]);
    EXPECT_EQ(check["ok"], true) << check.dump();
  }
  EXPECT_EQ(checks, (std::vector<std::string>{"upgrade", "legacy_filter", "filter_ui", "conflicts", "chain",
                                              "project_undo", "nina_rotation", "large_catalogue", "integrity"}));
  EXPECT_EQ(report["checks"][0]["detail"]["schema"], "0037 -> 0040");
  EXPECT_EQ(report["checks"][0]["detail"]["position_rule"], "2 -> 3");
  // Index 7 is `large_catalogue` in the list checked above; 4 and 5 below are `chain` and
  // `project_undo`. A step added or moved in that list shifts these numbers.
  EXPECT_EQ(report["checks"][7]["detail"]["stored_frames"], 1101);
  for (const char* key : {"version", "build", "frozen", "executable", "module", "preferences_file"})
    EXPECT_TRUE(report.contains(key)) << key;

  // The pictures in the order they were written, named by block and batch.
  const Json& chain = report["checks"][4]["detail"];
  const Json& undo = report["checks"][5]["detail"]["undo_order"];
  // File names carry only the first eight characters of a batch's identifier.
  const auto batch = [](const Json& value) { return value.get<std::string>().substr(0, 8); };
  // The names depend on ids made during the run, so they are built from the report. If
  // `sessions[1]` were 7, the fourth name would be `a03-session-merge-7-en.png`. Entry 2 of the
  // undo order is not used, because the project undo stands in that place under a name without a
  // batch.
  const std::vector<std::string> expected = {
      "a01-assign-en.png",
      "a01-reset-en.png",
      "a02-blocked-merge-en.png",
      "a03-session-merge-" + std::to_string(chain["sessions"][1].get<int64_t>()) + "-en.png",
      "a03-session-merge-" + std::to_string(chain["sessions"][2].get<int64_t>()) + "-en.png",
      "a04-blocked-project-undo-en.png",
      "a03-session-undo-" + batch(undo[0]) + "-en.png",
      "a03-session-undo-" + batch(undo[1]) + "-en.png",
      "a04-project-undo-en.png",
      "a03-session-undo-" + batch(undo[3]) + "-en.png",
      "nina-planned-rotation-en.png",
  };
  std::vector<std::pair<fs::file_time_type, std::string>> pictures;
  for (const std::string& name : names_of(dir))
    if (name.ends_with(".png")) pictures.emplace_back(fs::last_write_time(dir / name), name);
  // Pairs compare by write time first and by name when the times are equal, so pictures with the
  // same file time come out in name order.
  std::stable_sort(pictures.begin(), pictures.end());
  std::vector<std::string> written;
  for (const auto& [_, name] : pictures) written.push_back(name);
  // Whole lists are compared, so a picture too many fails the test just as a missing one does.
  EXPECT_EQ(written, expected);

  const Json preview = read_json(dir / "filter-repair-preview.json");
  EXPECT_EQ(preview["frame_ids"], Json::array({3}));
  EXPECT_TRUE(fs::is_regular_file(preview["snapshot"].get<std::string>()));
  EXPECT_NE(test::read_file(dir / "settings" / "preferences.ini").find("language=en"), std::string::npos);
  // Nothing was written through the environment's per-user folders.
  for (const char* unused : {"windows-local", "windows-roaming", "data"}) EXPECT_FALSE(fs::exists(dir / unused));
}

}  // namespace
