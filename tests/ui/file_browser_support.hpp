/*
 * Tests here build a catalogue row by row, then look at it the way the browser does. A volume
 * comes first, because its id is what frames, outputs, import sources and rules are attached to;
 * ids of projects, sessions and sources can then go into a FrameSpec. Each builder goes through
 * `write`, which uses the same process-wide catalogue that `SetUp` puts in place. Once the rows
 * exist, `read` yields the catalogue value, the node helpers name places in it, and the free
 * functions at the end unpack listing records for comparison.
 */
#pragma once
// Shared by the File browser tests: a themed fixture with its own catalogue, small builders of
// volumes, frames, processing outputs, imports and scanner rules written through the catalogue
// records, and the catalogue value read back through the browser's own read.

#include <QApplication>
#include <memory>
#include <optional>
#include <string>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "ui/files/browser_catalogue.hpp"
#include "ui/files/browser_listing.hpp"
#include "ui/kit/modal.hpp"
#include "ui/task_ui_support.hpp"

namespace corvane::test {

using ui::files::BrowserCatalogue;
using ui::files::BrowserRow;
using ui::files::Node;

// What a frame row of the fixture needs; the rest keeps the record's defaults.
struct FrameSpec {
  // Left alone, a spec describes a 300 s Ha light of 1000 bytes with no session, project or import
  // source. Designated initialisers must follow the order of these fields.
  std::string type = "light";
  int64_t size = 1000;
  std::optional<std::string> filter = "Ha";
  std::optional<double> exposure = 300.0;
  std::optional<int64_t> session_id;
  std::optional<int64_t> project_id;
  std::optional<int64_t> scan_root_id;
  std::optional<std::string> processing_origin;
  std::optional<std::string> scanned_at = "2024-11-02T21:47:13+00:00";
  std::optional<Json> raw_header;
};

class FileBrowserTest : public TaskUiTest {
 protected:
  // The page reads and writes through the process-wide catalogue; the runtimes use it too.
  void SetUp() override {
    TaskUiTest::SetUp();
    // The inherited engine is disposed before the member is pointed at the one from `db::init()`,
    // so helpers that use `engine` and code that asks for the process-wide catalogue work on the
    // same data.
    engine->dispose();
    engine = db::init();
  }
  void TearDown() override {
    // An answerer installed by one test may capture that test's locals, so it is cleared before
    // the base fixture is torn down and cannot answer a dialog in the next test.
    ui::kit::set_dialog_answerer({});
    TaskUiTest::TearDown();
  }

  // Passes back what `fn` returns, which is how the builders hand out new ids. The plain `auto`
  // return type drops references, so a result never refers into the finished session.
  template <class F>
  auto write(F&& fn) {
    return db::session_scope(db::init(), std::forward<F>(fn));
  }

  int64_t volume(const std::string& label, const std::optional<std::string>& mount,
                 const std::optional<std::string>& seen = "2024-11-03T08:00:00+00:00") {
    return write([&](db::Session& s) {
      // The volume id is derived from the label, "Disk" giving "fsuuid-Disk", so volumes meant to
      // be different need different labels. Passing no mount records a volume without a known
      // mount point, while `seen` keeps its default unless it is also overridden.
      db::StorageLocation row{.label = label,
                              .volume_id = "fsuuid-" + label,
                              .last_known_mount = mount,
                              .last_seen_at = seen};
      db::insert(s, row);
      // The id is read only after the insert, which fills it in on `row`; that is why the record
      // is a named, non-const local here and in the other builders.
      return row.id;
    });
  }

  int64_t frame(int64_t location, const std::string& path, const FrameSpec& spec = {}) {
    return write([&](db::Session& s) {
      // Only the fields named here come from the spec.
      db::Frame row{.session_id = spec.session_id,
                    .project_id = spec.project_id,
                    .storage_location_id = location,
                    .scan_root_id = spec.scan_root_id,
                    .relative_path = path,
                    .file_size_bytes = spec.size,
                    .frame_type = spec.type,
                    .exposure_seconds = spec.exposure,
                    .filter = spec.filter,
                    .processing_origin = spec.processing_origin,
                    .raw_header = spec.raw_header,
                    .scanned_at = spec.scanned_at};
      db::insert(s, row);
      return row.id;
    });
  }

  int64_t output(int64_t location, const std::string& path, const std::optional<std::string>& stage = "master",
                 int64_t size = 5000) {
    return write([&](db::Session& s) {
      // The output is linked to no project; pass `std::nullopt` as `stage` for one without a
      // pipeline stage.
      db::PipelineArtifact row{.storage_location_id = location,
                               .relative_path = path,
                               .file_size_bytes = size,
                               .pipeline_stage = stage,
                               .scanned_at = "2024-11-04T10:00:00+00:00"};
      db::insert(s, row);
      return row.id;
    });
  }

  int64_t project(const std::string& name) {
    return write([&](db::Session& s) {
      db::Project row{.name = name};
      db::insert(s, row);
      return row.id;
    });
  }

  int64_t session(const std::string& night, std::optional<int64_t> project_id = std::nullopt) {
    return write([&](db::Session& s) {
      db::ObservingSession row{.project_id = project_id, .session_date = night};
      db::insert(s, row);
      return row.id;
    });
  }

  int64_t source(int64_t location, const std::string& path, int64_t runs = 1) {
    return write([&](db::Session& s) {
      // Only the place and the run count vary; each source reports 12 files seen, 1 of them
      // unreadable. The returned id serves as `FrameSpec::scan_root_id` and as the `root` of
      // `source_node`.
      db::ScanRoot row{.storage_location_id = location,
                       .relative_path = path,
                       .first_scanned_at = "2024-10-01T20:15:00+00:00",
                       .last_scanned_at = "2024-11-02T21:47:00+00:00",
                       .scan_count = runs,
                       .files_seen = 12,
                       .unreadable_files = 1};
      db::insert(s, row);
      return row.id;
    });
  }

  void ignore(int64_t location, const std::string& path) {
    write([&](db::Session& s) {
      db::IgnoredPath row{.storage_location_id = location, .relative_path = path};
      db::insert(s, row);
    });
  }

  void auxiliary(int64_t location, const std::string& path) {
    write([&](db::Session& s) {
      db::CapturePurposeRule row{.storage_location_id = location, .relative_path = path, .purpose = "auxiliary"};
      db::insert(s, row);
    });
  }

  static std::shared_ptr<const BrowserCatalogue> read() {
    // Every call reads afresh, so call it after the builders, and again after further writes.
    return std::make_shared<const BrowserCatalogue>(ui::files::read_catalogue());
  }

  static Node folder_node(int64_t location, const std::string& path) {
    // An empty path means the volume itself: "" gives a STORAGE_LOCATION node, "Astro" a
    // STORAGE_FOLDER node. Neither carries an import source id.
    return {path.empty() ? ui::files::STORAGE_LOCATION : ui::files::STORAGE_FOLDER, location, path, std::nullopt};
  }
  static Node source_node(int64_t location, const std::string& path, int64_t root) {
    return {ui::files::IMPORT_SOURCE, location, path, root};
  }
};

// The BrowserRow values of a list of records.
inline std::vector<BrowserRow> rows_of(const std::vector<ui::kit::Record>& records) {
  std::vector<BrowserRow> out;
  // Every record must hold a BrowserRow; the order of the list is kept.
  for (const auto& record : records) out.push_back(record.as<BrowserRow>());
  return out;
}

inline std::vector<QString> names_of(const std::vector<ui::kit::Record>& records) {
  std::vector<QString> out;
  for (const auto& record : records) out.push_back(record.as<BrowserRow>().name);
  return out;
}

}  // namespace corvane::test
