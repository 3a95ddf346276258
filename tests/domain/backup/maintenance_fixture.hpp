#pragma once
// Real versions written by the real run through the real helper on a real catalogue, for the
// tests of the destination's tidying operations: trashed ones, ones whose run stopped before its
// last write, and the proof that every version left is whole and recovers its sources' bytes.

#include <gtest/gtest.h>

#include <QStringList>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "db/records.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/recovery.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/repository/trash.hpp"
#include "domain/backup/repository/verify.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "platform/paths.hpp"
#include "support/backup_destination.hpp"
#include "support/process.hpp"
#include "util/text.hpp"

namespace corvane::test {

namespace repo = backup_repository;

class MaintenanceTest : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    capture("n1/a.fits", "Light Frame", 1);
    capture("n2/c.fits", "Light Frame", 2);
    scan();
    helper_ = std::make_unique<backup_io::Bounded>(nullptr, nullptr, real_helper());
  }
  void TearDown() override {
    db::fault_points::install(nullptr);
    helper_.reset();
    BackupTest::TearDown();
  }

  // A new version of the whole tree (of `chosen` when given); with `seed` a new capture goes in
  // first, so the version has an object of its own.
  std::string version(int seed = 0, std::optional<backup_jobs::Job> chosen = std::nullopt) {
    if (seed) {
      capture("n3/x" + std::to_string(seed) + ".fits", "Light Frame", seed);
      scan();
    }
    repo::clear_resolved();
    return backup_run::execute(backup_plan::build_plan(chosen ? *chosen : job()));
  }
  // A version whose run was stopped after its last file: the row says `complete` with a finish
  // time while the inventory still says "running" and lists nothing.
  std::string interrupted(int seed, bool catalogue = false) {
    backup_jobs::Job chosen = job();
    chosen.include_catalogue = catalogue;
    if (catalogue) chosen.id = "abcdefabcdefabcdefabcdefabcdefab";  // a job of its own: settings are a job's
    auto stop = std::make_shared<task_adapters::StopEvent>();
    int64_t logs = -1;
    db::fault_points::install([&](std::string_view point) {
      if (!catalogue && point == "backup-evidence-batch") stop->set();
      if (catalogue && point == "backup-log-copied") {
        if (logs < 0) {
          logs = 0;
          for (const auto& item : fs::directory_iterator(paths::manifest_dir())) logs += item.path().extension() == ".jsonl";
        }
        if (--logs == 0) stop->set();
      }
    });
    if (seed) {
      capture("n3/x" + std::to_string(seed) + ".fits", "Light Frame", seed);
      scan();
    }
    repo::clear_resolved();
    backup_run::RunOptions options;
    options.stop = stop;
    const std::string id = backup_run::execute(backup_plan::build_plan(chosen), options);
    db::fault_points::install(nullptr);
    return id;
  }
  std::string trash(const std::string& id) {
    repo::clear_resolved();
    return backup_trash::remove(backup_trash::plan(destination(), repo::inventory_path(id)));
  }
  db::BackupRun row(const std::string& id) {
    return *db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{id}); });
  }
  void sql(const std::string& statement, const db::Params& params = {}) {
    db::session_scope([&](db::Session& db) { db.exec(statement, params); });
  }
  fs::path repository() const { return destination() / repo::DIRECTORY; }
  fs::path folder_of(const std::string& id) const { return repository() / repo::RUNS / id; }
  fs::path trashed(const std::string& operation) const { return repository() / backup_trash::TRASH / operation; }
  Json inventory(const std::string& id) const { return parse_json(read_file(folder_of(id) / repo::INVENTORY)); }
  Json ledger(const std::string& operation) const { return parse_json(read_file(trashed(operation) / backup_trash::LEDGER)); }
  // Makes a file look `seconds` old.
  static void age(const fs::path& file, int64_t seconds) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
  }
  // The lines of the newest run journal of `kind`.
  static std::vector<Json> journal(const std::string& kind) {
    std::vector<fs::path> found;
    for (const auto& item : fs::directory_iterator(paths::manifest_dir())) {
      if (item.path().filename().string().starts_with(kind + "-")) found.push_back(item.path());
    }
    // Journals of one second are told apart by a "-N" before the suffix.
    const auto order = [](const fs::path& path) {
      const std::string name = path.stem().string();
      const size_t dash = name.find_last_of('-');
      const std::string tail = name.substr(dash + 1);
      const bool numbered = tail.size() < 6;
      return std::pair(numbered ? name.substr(0, dash) : name, numbered ? std::stoi(tail) : 0);
    };
    std::sort(found.begin(), found.end(), [&](const fs::path& a, const fs::path& b) { return order(a) < order(b); });
    std::vector<Json> lines;
    if (found.empty()) return lines;
    const std::string text = read_file(found.back());
    for (size_t start = 0, end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
      lines.push_back(parse_json(text.substr(start, end - start)));
    }
    return lines;
  }
  static std::vector<Json> lines_of(const std::vector<Json>& lines, const std::string& kind) {
    std::vector<Json> out;
    for (const Json& line : lines) {
      if (line["kind"] == kind) out.push_back(line);
    }
    return out;
  }

  // Every version in `runs` verifies clean and recovers into a fresh folder with every file's
  // SHA-256 that of a captured source, and nothing on the destination is unsound.
  void expect_whole() {
    std::set<std::string> sources;
    for (const auto& item : fs::recursive_directory_iterator(tree())) {
      if (item.is_regular_file()) sources.insert(sha256_hex(read_file(item.path())));
    }
    EXPECT_EQ(destination_problems(destination()), std::vector<std::string>{});
    if (!fs::exists(repository() / repo::RUNS)) return;
    for (const auto& item : fs::directory_iterator(repository() / repo::RUNS)) {
      const std::string id = item.path().filename().string();
      SCOPED_TRACE(id);
      repo::clear_resolved();
      EXPECT_EQ(backup_verify::verify(destination(), repo::inventory_path(id)), std::vector<std::string>{});
      const fs::path target = root() / "recovered" / std::to_string(++recoveries_);
      const backup_recovery::RecoveryPlan plan = backup_recovery::recovery_plan(destination(), repo::inventory_path(id), target);
      if (plan.items.empty() && plan.errors.empty()) continue;  // a version that never copied a file
      ASSERT_TRUE(plan.can_execute()) << join(plan.errors, "; ");
      backup_recovery::recover(plan);
      for (const backup_recovery::RecoveryItem& recovered : plan.items) {
        const std::string digest = sha256_hex(read_file(recovered.target));
        EXPECT_EQ(digest, recovered.digest) << recovered.target;
        EXPECT_TRUE(sources.contains(digest)) << recovered.target;
      }
    }
  }

#ifdef CORVANE_BACKUP_CLEANUP_HELPER
  // Runs a tidying operation cut at `point`, `how`: "process killed" (the crash helper runs `mode`
  // and dies there by SIGKILL; `after` follows the point on its command line), "helper killed"
  // (`operation` with a file helper that dies there) or "EIO" (`operation` meets an input/output
  // error there).
  void cut_at(const std::string& how, const std::string& point, const std::string& mode,
              const std::function<void()>& operation, const QStringList& after = {}) {
    if (how == "process killed") {
      helper_.reset();
      db::init()->dispose();
      std::string out;
      const QStringList arguments{QString::fromStdString(mode), QString::fromStdString(data_dir().string()),
                                  CORVANE_EXECUTABLE, QString::fromStdString(destination().string()),
                                  QString::fromStdString(point)};
      EXPECT_EQ(run_program(CORVANE_BACKUP_CLEANUP_HELPER, arguments + after, &out), -1) << out;
      helper_ = std::make_unique<backup_io::Bounded>(nullptr, nullptr, real_helper());
    } else if (how == "helper killed") {
      backup_io::Options options = real_helper();
      options.command = {CORVANE_KILLED_FILE_IO, point};
      const backup_io::Bounded killed(nullptr, nullptr, options);
      EXPECT_ANY_THROW(operation());
    } else {
      db::fault_points::install([point](std::string_view reached) {
        if (reached == point) throw OSError("[Errno 5] Input/output error", EIO);
      });
      EXPECT_EQ(refusal(operation), "[Errno 5] Input/output error");
      db::fault_points::install(nullptr);
    }
  }
#endif

  std::unique_ptr<backup_io::Bounded> helper_;
  int recoveries_ = 0;
};

}  // namespace corvane::test
