// The duplicate and offload runs when their process dies, or fails, at every named point: a
// helper process runs the plan and is killed there; apart, the run meets EIO there, or has every
// catalogue write of a new place refused. Then a process that did not run the plan makes one
// reconciliation pass, and nothing is lost, the catalogue names files that exist, no run is open, and the undo brings the tree
// back byte for byte. Within one file system and across onto a memory file system.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>

#include "db/fault_points.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/organizer_moves.hpp"
#include "domain/fileops/reconcile.hpp"
#include "domain/tidying/duplicates.hpp"
#include "domain/tidying/offload.hpp"
#include "domain/tidying/tidy_run_fixture.hpp"
#include "platform/paths.hpp"
#include "support/private_mounts.hpp"
#include "support/process.hpp"

namespace corvane::test {
namespace {

const std::vector<std::string> RUN_POINTS = {"intent flushed",      "transfer done",         "route and move lines written",
                                             "catalogue committed", "before the checkpoint", "before the end line"};

struct Case {
  std::string kind;   // "duplicates" or "offload"
  bool across;        // the destination is on another file system
  std::string mode;   // "kill", "eio" or "refuse"
  std::string point;  // empty for "refuse"
  std::string name() const { return kind + (across ? " across, " : " on one file system, ") + mode + " " + point; }
};

std::vector<Case> table() {
  std::vector<Case> out;
  for (const std::string kind : {"duplicates", "offload"}) {
    std::vector<std::string> points = RUN_POINTS;
    if (kind == "duplicates") points.emplace_back(duplicates::GUARD_POINT);
    for (const bool across : {false, true}) {
      for (const std::string mode : {"kill", "eio"}) {
        for (const std::string& point : points) out.push_back({kind, across, mode, point});
      }
      out.push_back({kind, across, "refuse", ""});
    }
  }
  return out;
}

class TidyCrashes : public TidyRunTest {
 protected:
  void TearDown() override {
    if (!offsite_.empty()) ::umount2(offsite_.c_str(), MNT_DETACH);
    paths::set_data_dir(std::nullopt);
    TidyRunTest::TearDown();
  }

  // One case in its own folder with its own catalogue and records.
  void run_case(const Case& c, const fs::path& folder) {
    const fs::path data = folder / "data";
    const fs::path archive = folder / "archive";
    const fs::path destination = (c.across ? offsite_ / folder.filename() : folder) / "dest";
    paths::set_data_dir(data);
    const std::string table_name = c.kind == "duplicates" ? "frame" : "pipeline_artifact";
    std::map<int64_t, fs::path> places;
    {
      auto engine = db::create_db_engine(data / "corvane.sqlite3");
      db::Session session(engine);
      const auto place = [&](const fs::path& path, const std::string& content, const std::optional<std::string>& stage) {
        write_file(path, content);
        const db::StorageLocation location = organizer::location_for(session, path);
        if (!stage) {
          db::Frame frame;
          frame.storage_location_id = location.id;
          frame.relative_path = organizer::relative_to_volume(path, location);
          frame.file_hash = sha256_hex(content);
          frame.file_size_bytes = static_cast<int64_t>(content.size());
          db::insert(session, frame);
          places[frame.id] = path;
        } else {
          db::PipelineArtifact artifact{.storage_location_id = location.id,
                                        .relative_path = organizer::relative_to_volume(path, location),
                                        .file_size_bytes = static_cast<int64_t>(content.size())};
          artifact.pipeline_stage = *stage;
          artifact.config_signature = "sig";
          artifact.described_at = "2024-03-02T10:00:00Z";
          db::insert(session, artifact);
          places[artifact.id] = path;
        }
      };
      if (c.kind == "duplicates") {
        for (const char* name : {"x", "y"}) {
          const std::string content = std::string(5000, name[0]);
          place(archive / "k" / (std::string(name) + ".fits"), content, std::nullopt);
          place(archive / "s" / (std::string(name) + ".fits"), content, std::nullopt);
        }
      } else {
        place(archive / "pi/calibrated/a.xisf", std::string(5000, 'c'), "calibrated");
        place(archive / "pi/registered/a_r.xisf", std::string(6000, 'r'), "registered");
        place(archive / "pi/master/m.xisf", "master", "master");
      }
      session.commit();
    }
    const std::map<std::string, std::string> before = files_below(archive);

    if (c.mode == "kill") {
      // The run in a helper process, killed at the point.
      QStringList args{"tidy-stops", QString::fromStdString(data.string()), QString::fromStdString(c.kind),
                       QString::fromStdString(destination.string()), QString::fromStdString(c.point)};
      Helper helper(QString::fromUtf8(CORVANE_TIDY_HELPER), args);
      ASSERT_EQ(helper.first_line(), "at " + c.point);
      helper.kill();
    } else {
      // The run here, failed at the point (or with every new place refused by the catalogue).
      auto engine = db::create_db_engine(data / "corvane.sqlite3");
      db::Session session(engine);
      if (c.mode == "refuse") {
        for (const std::string table : {"frame", "pipeline_artifact"}) {
          session.exec("CREATE TEMP TRIGGER refuse_" + table + " BEFORE UPDATE OF relative_path ON " + table +
                       " BEGIN SELECT RAISE(ABORT, 'the catalogue is refused'); END");
        }
      } else {
        db::fault_points::install([point = c.point, seen = std::make_shared<bool>(false)](std::string_view reached) {
          if (reached != point || *seen) return;
          *seen = true;
          std::rethrow_exception(make_os_error(EIO, point));
        });
      }
      try {
        run_all(session, c.kind, destination);
      } catch (const std::exception& e) {
        // Failing at the close of the run reaches the caller; the journal is settled below.
        EXPECT_TRUE(c.point == "before the checkpoint" || c.point == "before the end line") << recorded_text(e);
      }
      db::fault_points::clear();
      session.close();
      engine->dispose();
    }

    auto engine = db::create_db_engine(data / "corvane.sqlite3");
    db::Session session(engine);
    // One reconciliation pass by a process that did not run the plan.
    reconcile::run(session);
    // Every fixture file is at its source or at its target, with its bytes.
    const std::map<std::string, std::string> moved = files_below(destination);
    for (const auto& [rel, digest] : before) {
      bool found = false;
      for (const auto& [target, target_digest] : moved) {
        found = found || (fs::path(target).filename() == fs::path(rel).filename() && target_digest == digest);
      }
      const fs::path source = archive / rel;
      EXPECT_TRUE(found || (fs::exists(source) && sha256_hex(read_file(source)) == digest)) << rel;
    }
    // Every row is kept and names a file that exists.
    EXPECT_EQ(session.query_one("SELECT COUNT(*) FROM " + table_name)->integer(0), static_cast<int64_t>(places.size()));
    session.each("SELECT t.relative_path, sl.last_known_mount FROM " + table_name +
                     " AS t JOIN storage_location AS sl ON sl.id = t.storage_location_id",
                 {}, [](const db::Row& row) {
                   const fs::path path = fs::path(row.text(1)) / row.text(0);
                   EXPECT_TRUE(fs::is_regular_file(path)) << path;
                 });
    // No run is left open.
    const std::vector<fs::path> runs = manifest::list_manifests(c.kind);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(manifest::Manifest::open(runs[0]).is_open());
    EXPECT_FALSE(reconcile::needs_a_person());

    // The undo brings the tree back byte for byte, and every row to its place.
    const manifest::Manifest run = manifest::Manifest::open(runs[0]);
    const run_summary::UndoResult undone =
        c.kind == "duplicates" ? duplicates::undo(session, run) : offload::undo(session, run);
    EXPECT_EQ(undone.failed, 0);
    EXPECT_EQ(files_below(archive), before);
    EXPECT_TRUE(files_below(destination).empty());
    for (const auto& [id, path] : places) {
      const auto row = session.query_one("SELECT t.relative_path, sl.last_known_mount FROM " + table_name +
                                             " AS t JOIN storage_location AS sl ON sl.id = t.storage_location_id "
                                             "WHERE t.id = ?",
                                         {id});
      ASSERT_TRUE(row);
      EXPECT_EQ(fs::path(row->text(1)) / row->text(0), path);
    }
    session.close();
    engine->dispose();
  }

  static void run_all(db::Session& session, const std::string& kind, const fs::path& destination) {
    std::set<std::string> keys;
    if (kind == "duplicates") {
      for (const auto& group : duplicates::groups(session)) keys.insert(group.key);
      duplicates::execute(session, duplicates::build_plan(session, keys, destination));
    } else {
      for (const auto& group : offload::groups(session)) keys.insert(group.key);
      offload::execute(session, offload::build_plan(session, keys, destination));
    }
  }

  fs::path offsite_;
};

TEST_F(TidyCrashes, NothingIsLostWhereverTheRunStops) {
  if (!in_private_namespace()) return;
  offsite_ = root() / "offsite";
  mount_tmpfs(offsite_, "8m");
  int serial = 0;
  for (const Case& c : table()) {
    SCOPED_TRACE(c.name());
    run_case(c, root() / ("case-" + std::to_string(++serial)));
  }
}

}  // namespace
}  // namespace corvane::test
