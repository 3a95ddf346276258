/*
 * Gives tests an open catalogue whose frame rows match files on disk, so that backup plans can be
 * built from real content. Setup makes the folder, opens the database and inserts the storage
 * location that added frames refer to. Tests then create projects and nights, add frames to them
 * and build a plan through the same session. The snapshots of tables and of folders are plain
 * values that can be compared before and after an operation.
 */
#pragma once
// A catalogue of its own per test on one volume mounted at the test's "raw" folder, where every
// frame added gets a real file of its own content; readers of run journals; a dump of every
// catalogue table.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/calibration/calibration_fixture.hpp"
#include "domain/tidying/archive_backup.hpp"
#include "platform/file_hash.hpp"
#include "support/profile.hpp"
#include "util/json.hpp"

namespace corvane::test {

// Engine and session are set together by open() and cleared together by close(). A test may close
// and reopen in between; the volume id and the file counter survive that.
class ProjectCopyTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    fs::create_directories(raw());
    open();
    db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-archive", .last_known_mount = raw().string()};
    db::insert(db(), volume);
    volume_ = volume.id;
  }
  void TearDown() override {
    close();
    ProfileTest::TearDown();
  }
  // The catalogue closed (committed first), so that another process may own it.
  void close() {
    // Lets TearDown() run after a test that has already closed the catalogue itself.
    if (!engine_) return;
    session_->commit();
    // The session goes before the engine it was built on.
    session_.reset();
    engine_->dispose();
    engine_.reset();
  }
  void open() {
    engine_ = db::create_db_engine(data_dir() / "corvane.sqlite3");
    session_.emplace(engine_);
  }
  // Valid only between open() and close(), as the optional is dereferenced unchecked.
  db::Session& db() { return *session_; }
  fs::path raw() const { return root() / "raw"; }
  fs::path out() const { return root() / "out"; }

  int64_t project(const std::string& name) {
    db::Project p{.name = name};
    db::insert(db(), p);
    return p.id;
  }
  int64_t night(int64_t project_id, const std::optional<std::string>& date) {
    db::ObservingSession s{.project_id = project_id, .session_date = date};
    db::insert(db(), s);
    return s.id;
  }
  // `spec.count` frames with files "<folder>/<n>.fits" (n counting across the test); the
  // project is the capture block's unless given.
  std::vector<int64_t> add(const Frames& spec, const std::string& folder, int64_t bytes = 64) {
    std::optional<int64_t> project_id = spec.project;
    // The block must exist, since the result is dereferenced. With neither project nor block the
    // frame has no project.
    if (!project_id && spec.block) project_id = db::get<db::ObservingSession>(db(), *spec.block)->project_id;
    std::vector<int64_t> ids;
    for (int i = 0; i < spec.count; ++i) {
      db::Frame f = frame_of(spec, project_id);
      f.storage_location_id = volume_;
      f.relative_path = folder + "/" + std::to_string(++files_) + ".fits";
      f.file_name = fs::path(f.relative_path).filename().string();
      std::string content = "frame " + f.relative_path + " ";
      // Pads with stars up to `bytes` but never cuts: "frame a/1.fits " has 15 characters, so
      // asking for 10 still writes 15. The path inside keeps each file's content, and so its hash,
      // different.
      content.resize(static_cast<size_t>(std::max<int64_t>(bytes, static_cast<int64_t>(content.size()))), '*');
      write_file(raw() / f.relative_path, content);
      // Size and hash are taken from what was written, so the row agrees with the file.
      f.file_size_bytes = static_cast<int64_t>(content.size());
      f.file_hash = platform::file_hash(raw() / f.relative_path);
      db::insert(db(), f);
      ids.push_back(f.id);
    }
    return ids;
  }
  // `spec.count` must be at least 1, because front() of an empty vector is undefined.
  int64_t one(const Frames& spec, const std::string& folder) { return add(spec, folder).front(); }

  archive_backup::BackupPlan plan(const std::optional<std::set<int64_t>>& ids,
                                  std::string_view layout = archive_backup::LAYOUT_ARCHIVE, bool calibration = true) {
    return archive_backup::build_plan(db(), ids, out(), layout, calibration);
  }
  // Returns a reference into `plan`, which must outlive it. A frame that is not planned fails the
  // test but yields an empty static item, so the caller can go on.
  static const archive_backup::BackupItem& item_of(const archive_backup::BackupPlan& plan, int64_t frame_id) {
    for (const auto& item : plan.items) {
      if (item.frame_id == frame_id) return item;
    }
    ADD_FAILURE() << "frame " << frame_id << " is not planned";
    static const archive_backup::BackupItem none;
    return none;
  }
  static std::string reason(const archive_backup::BackupItem& item) { return item.reason ? item.reason->text() : ""; }

  // Every line of a journal as an object (a line that does not parse as null).
  static std::vector<Json> lines_of(const fs::path& path) {
    std::vector<Json> out;
    std::string line;
    std::istringstream in(read_file(path));
    while (std::getline(in, line)) {
      try {
        out.push_back(parse_json(line));
      } catch (const std::exception&) {
        // Keeps the place of a broken line, so indexes still match line numbers.
        out.push_back(nullptr);
      }
    }
    return out;
  }
  static std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
  }
  // Size, modification time (ns) and SHA-256 of every file below `folder`.
  static std::map<std::string, std::string> files_below(const fs::path& folder) {
    std::map<std::string, std::string> out;
    // The directory iterator would throw on a missing folder; here it counts as empty.
    if (!fs::exists(folder)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      // With the modification time included, a file rewritten with the same bytes can still show
      // as changed.
      out[entry.path().string()] = std::to_string(entry.file_size()) + " " +
                                   std::to_string(entry.last_write_time().time_since_epoch().count()) + " " +
                                   platform::file_hash(entry.path());
    }
    return out;
  }
  // Tables are ordered by name and rows by rowid, so equal contents give equal text. Table names
  // come from the schema, so a new table is included without a change here.
  std::string dump() {
    std::string out;
    for (const auto& table : db().query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
      const std::string name = table.text(0);
      out += "[" + name + "]\n";
      for (const auto& row : db().query("SELECT * FROM \"" + name + "\" ORDER BY rowid")) {
        for (size_t i = 0; i < row.size(); ++i) out += (row.is_null(i) ? std::string("NULL") : row.text(i)) + "|";
        out += "\n";
      }
    }
    return out;
  }

  // Declared before the session, so that it is destroyed after it.
  std::shared_ptr<db::Engine> engine_;
  std::optional<db::Session> session_;
  int64_t volume_ = 0;
  int files_ = 0;
};

}  // namespace corvane::test
