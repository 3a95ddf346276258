#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/headers/readers_fixtures.hpp"
#include "domain/ingest/catalogue_tasks.hpp"
#include "domain/ingest/checksum_backfill.hpp"
#include "domain/ingest/scanner.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "support/errors.hpp"
#include "support/profile.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using catalogue_tasks::Request;
using tasks::Claim;
using tasks::Mode;
using tasks::Resource;
using tasks::State;

namespace {

namespace fs = std::filesystem;
namespace fx = test::fixtures;

const Claim MUTATION(Resource::MUTATION, "profile", Mode::EXCLUSIVE);
const Claim SHARED_CATALOGUE(Resource::CATALOGUE, "profile", Mode::SHARED);
const Claim WHOLE_CATALOGUE(Resource::CATALOGUE, "profile", Mode::EXCLUSIVE);

Claim disk(const std::string& key) { return Claim(Resource::STORAGE, key, Mode::EXCLUSIVE); }
Claim source(const std::string& key) { return Claim(Resource::SOURCE, key, Mode::SHARED); }

class ScanRequest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    engine = db::create_db_engine(data_dir() / "corvane.sqlite3");
    // A disk known by name, so that a test can swap it between admission and start.
    catalogue_tasks::set_file_access({.resolve = [this](const std::string& path, const task_adapters::StopEvent&) {
                                        const std::lock_guard lock(mutex);
                                        resolved.push_back(path);
                                        return path;
                                      },
                                      .storage_claims = [this](const std::string&, const task_adapters::StopEvent&) {
                                        const std::lock_guard lock(mutex);
                                        return std::vector<Claim>{disk(disk_name)};
                                      }});
  }
  void TearDown() override {
    catalogue_tasks::set_file_access({});
    catalogue_tasks::set_findings_counter({});
    engine->dispose();
    ProfileTest::TearDown();
  }

  fs::path captures() const { return root() / "captures"; }
  void capture(const std::string& name) {
    fx::write_fits(captures() / name, {{"IMAGETYP", std::string("Light Frame")},
                                       {"OBJECT", std::string("M 31")},
                                       {"DATE-OBS", std::string("2024-03-01T21:00:00")},
                                       {"EXPTIME", 300.0},
                                       {"FILTER", std::string("L")}});
  }

  // Runs `execute` as a task function would, collecting reports and the published value.
  tasks::Result run(const Request& request, const std::optional<tasks::Spec>& admitted) {
    task_adapters::Context context{.task_id = "t",
                                   .stop = stop,
                                   .report = [this](const tasks::Progress& p) { reports.push_back(p); },
                                   .publish = [this](std::any value) { published = std::move(value); },
                                   .spec = admitted};
    return catalogue_tasks::execute(request, context, engine);
  }
  tasks::Spec prepared(const Request& request) {
    return catalogue_tasks::prepare(catalogue_tasks::specification(request), request, never, engine);
  }
  int64_t count(const std::string& table) {
    return db::session_scope(engine, [&](db::Session& s) { return std::get<int64_t>(*s.scalar("SELECT COUNT(*) FROM " + table)); });
  }

  std::shared_ptr<db::Engine> engine;
  std::mutex mutex;
  std::vector<std::string> resolved;
  std::string disk_name = "disk-1";
  task_adapters::StopEvent never;
  std::shared_ptr<task_adapters::StopEvent> stop = std::make_shared<task_adapters::StopEvent>();
  std::vector<tasks::Progress> reports;
  std::any published;
};

TEST_F(ScanRequest, AScanSpecIsKeyedByItsAbsoluteFolder) {
  for (const std::string root : {"/data/x", "/data/x/", "/data/./x"}) {
    const tasks::Spec spec = catalogue_tasks::specification(Request("scan", root));
    EXPECT_EQ(spec.kind, "catalogue.scan");
    EXPECT_EQ(spec.scope, root);
    EXPECT_EQ(spec.deduplication_key, "catalogue:scan:/data/x");
    EXPECT_EQ(spec.claims, (std::vector<Claim>{MUTATION, SHARED_CATALOGUE}));
    EXPECT_EQ(spec.lane, tasks::Lane::LONG);
    EXPECT_TRUE(spec.cancellable);
  }
  const tasks::Spec hash = catalogue_tasks::specification(Request("hash"));
  EXPECT_EQ(hash.kind, "catalogue.hash");
  EXPECT_EQ(hash.scope, "Raw files");
  EXPECT_EQ(hash.deduplication_key, "catalogue:hash:profile");
}

TEST_F(ScanRequest, RefusesUnsupportedActionsAndScansWithoutASource) {
  for (const auto& [action, root] : std::vector<std::pair<std::string, std::string>>{
           {"copy", "/data"}, {"scan", ""}, {"", ""}}) {
    EXPECT_EQ(test::error_text([&] { Request(action, root); }),
              "A catalogue request needs a supported action and source")
        << action;
  }
}

TEST_F(ScanRequest, PreparedScanClaimsItsSourceRootAndDisk) {
  EXPECT_EQ(prepared(Request("scan", "/data/x")).claims,
            (std::vector<Claim>{MUTATION, source("/"), disk("disk-1"), SHARED_CATALOGUE}));
  EXPECT_EQ(resolved, std::vector<std::string>{"/data/x"});

  // A catalogue that still has the legacy namespace keeps every other task out.
  db::session_scope(engine, [](db::Session& s) {
    db::StorageLocation legacy{.label = "old", .volume_id = "/"};
    db::insert(s, legacy);
  });
  EXPECT_EQ(prepared(Request("scan", "/data/x")).claims,
            (std::vector<Claim>{MUTATION, WHOLE_CATALOGUE, source("/"), disk("disk-1")}));
}

TEST_F(ScanRequest, PreparedChecksumRunResolvesEachFolderOnce) {
  db::session_scope(engine, [](db::Session& s) {
    db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-a", .last_known_mount = "/mnt/a"};
    db::insert(s, volume);
    for (const std::string path : {"b/2.fits", "a/1.fits", "a/3.fits"}) {
      db::Frame raw{.storage_location_id = volume.id, .relative_path = path};
      db::insert(s, raw);
    }
    db::Frame stacked{.storage_location_id = volume.id, .relative_path = "c/stack.fits",
                      .processing_origin = "integrated"};
    db::insert(s, stacked);
  });
  EXPECT_EQ(prepared(Request("hash")).claims,
            (std::vector<Claim>{MUTATION, source("/"), disk("disk-1"), SHARED_CATALOGUE}));
  EXPECT_EQ(resolved, (std::vector<std::string>{"/mnt/a/a", "/mnt/a/b"}));
}

TEST_F(ScanRequest, AScanPublishesItsCountsAndNamesItsImport) {
  capture("a.fits");
  capture("b.fits");
  catalogue_tasks::set_findings_counter([](db::Session&) { return int64_t{3}; });
  const Request request("scan", captures().string());
  const tasks::Result result = run(request, prepared(request));

  ASSERT_TRUE(published.has_value());
  const auto scanned = std::any_cast<scanner::ScanResult>(published);
  EXPECT_EQ(scanned.frames_added, 2);
  EXPECT_EQ(scanned.coverage, "complete");
  EXPECT_EQ(scanned.findings_count, 3);
  EXPECT_EQ(result, tasks::Result(State::SUCCEEDED, "scan-root:" + std::to_string(*scanned.scan_root_id)));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().sequence, 1);
  EXPECT_EQ(reports.back().current, reports.back().total.value_or(-1));  // the last file always reaches the task
  EXPECT_EQ(count("frame"), 2);
}

TEST_F(ScanRequest, ProgressReachesTheRuntimeAtAMeasuredPaceNotPerFile) {
  for (int i = 0; i < 12; ++i) capture("f" + std::to_string(i) + ".fits");
  clock::set_monotonic_source([] { return 100.0; });  // no time passes during the scan
  const Request request("scan", captures().string());
  run(request, prepared(request));
  clock::reset_monotonic_source();
  // The first file and the last one; everything between fell inside one interval.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].sequence, 1);
  EXPECT_EQ(reports[1].sequence, 2);
  EXPECT_EQ(reports[1].current, 12);
  EXPECT_EQ(reports[1].total, 12);
}

TEST_F(ScanRequest, AnUnreachableFolderFailsButStillReportsItsCounts) {
  const Request request("scan", (root() / "unplugged").string());
  const tasks::Result result = run(request, prepared(request));
  EXPECT_EQ(result.state, State::FAILED);
  EXPECT_EQ(result.error, "The scan could not completely read its source.");
  ASSERT_TRUE(published.has_value());
  EXPECT_EQ(std::any_cast<scanner::ScanResult>(published).coverage, "unreachable");
}

TEST_F(ScanRequest, ADamagedFileIsTheWarningOfASucceededScanAndIsNamedInTheLog) {
  capture("a.fits");
  fs::create_directories(captures() / "night 2");
  std::ofstream(captures() / "night 2" / "damaged.fits") << "SIMPLE  = garbage, not a header";
  std::vector<std::string> lines;
  std::mutex mutex;
  const int sink = log::add_sink([&](const std::string& record) {
    const std::lock_guard lock(mutex);
    if (record.find("unreadable file") != std::string::npos) lines.push_back(record);
  });
  const Request request("scan", captures().string());
  const tasks::Result result = run(request, prepared(request));
  log::remove_sink(sink);

  // Every other file is catalogued: the import did its work, and its text names the damaged file.
  EXPECT_EQ(result.state, State::SUCCEEDED);
  const auto& scan = std::any_cast<scanner::ScanResult>(published);
  EXPECT_EQ(scan.frames_added, 1);
  ASSERT_TRUE(scan.scan_root_id);
  EXPECT_EQ(result.reference, "scan-root:" + std::to_string(*scan.scan_root_id));
  const auto& unreadable = scan.unreadable;
  ASSERT_EQ(unreadable.size(), 1u);
  const std::string damaged = (captures() / "night 2" / "damaged.fits").string();
  EXPECT_EQ(unreadable[0].path, damaged);
  EXPECT_EQ(result.error, "1 file could not be read; every other file was catalogued. Data hygiene lists it.\n" +
                              damaged + ": " + unreadable[0].error);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("unreadable file " + damaged + ": " + unreadable[0].error), std::string::npos);
}

TEST(IncompleteScanText, ListsTheFirstTwentyUnreadableFiles) {
  const auto with = [](size_t files) {
    scanner::ScanResult result;
    for (size_t i = 1; i <= files; ++i) result.unreadable.push_back({"/c/" + std::to_string(i) + ".fits", "bad"});
    return catalogue_tasks::incomplete_scan_text(result);
  };
  const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n') + 1; };
  EXPECT_EQ(with(0), "The scan could not completely read its source.");
  EXPECT_EQ(with(1), "The scan could not completely read its source.\nFiles that could not be read:\n/c/1.fits: bad");
  EXPECT_EQ(lines(with(20)), 22);
  EXPECT_TRUE(with(20).ends_with("\n/c/20.fits: bad"));
  EXPECT_EQ(lines(with(23)), 23);
  EXPECT_TRUE(with(23).ends_with("\n/c/20.fits: bad\nand 3 more"));
}

TEST_F(ScanRequest, ChangedClaimsBetweenAdmissionAndStartScanNothing) {
  capture("a.fits");
  const Request request("scan", captures().string());
  const tasks::Spec admitted = prepared(request);
  disk_name = "disk-2";  // another drive behind the folder now
  const tasks::Result result = run(request, admitted);
  EXPECT_EQ(result, tasks::Result(State::FAILED, std::nullopt, "The storage scope changed; submit again."));
  EXPECT_FALSE(published.has_value());
  EXPECT_EQ(count("frame"), 0);
  EXPECT_EQ(count("scan_root"), 0);
}

TEST_F(ScanRequest, AStopWhileReadingAddsNothingAndCountsNoFindings) {
  for (const char* name : {"a.fits", "b.fits", "c.fits"}) capture(name);
  std::atomic<int> counted = 0;
  catalogue_tasks::set_findings_counter([&](db::Session&) { return int64_t{++counted}; });
  const Request request("scan", captures().string());
  task_adapters::Context context{.task_id = "t",
                                 .stop = stop,
                                 .report = [this](const tasks::Progress&) { stop->set(); },
                                 .publish = [this](std::any value) { published = std::move(value); },
                                 .spec = prepared(request)};
  const tasks::Result result = catalogue_tasks::execute(request, context, engine);
  EXPECT_EQ(result.state, State::CANCELLED);
  const auto scanned = std::any_cast<scanner::ScanResult>(published);
  EXPECT_TRUE(scanned.stopped_before_writing);
  EXPECT_EQ(scanned.frames_added, 0);
  EXPECT_EQ(counted, 0);
  EXPECT_EQ(count("frame"), 0);
}

TEST_F(ScanRequest, AStopBeforeTheWorkBeginsCancels) {
  const Request request("scan", captures().string());
  const tasks::Spec admitted = prepared(request);
  stop->set();
  EXPECT_THROW(run(request, admitted), task_adapters::Cancelled);
  EXPECT_FALSE(published.has_value());
}

TEST_F(ScanRequest, AChecksumRunWithAMissingFileFails) {
  db::session_scope(engine, [this](db::Session& s) {
    db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-a", .last_known_mount = root().string()};
    db::insert(s, volume);
    db::Frame gone{.storage_location_id = volume.id, .relative_path = "gone.fits"};
    db::insert(s, gone);
  });
  const Request request("hash");
  const tasks::Result result = run(request, prepared(request));
  EXPECT_EQ(result, tasks::Result(State::FAILED, std::nullopt,
                                  "Some raw files could not be hashed; review the source files."));
  EXPECT_EQ(std::any_cast<checksum_backfill::HashBackfillResult>(published).unreachable, 1);
}

TEST_F(ScanRequest, TwoSubmitsOfOneFolderAreOneTask) {
  capture("a.fits");
  auto* runtime = new task_controller::TaskController(engine);
  ASSERT_TRUE(test::wait_until([&] { return runtime->is_ready(); }));
  const Request request("scan", captures().string());
  const auto submit = [&] {
    const tasks::Spec spec = catalogue_tasks::specification(request);
    auto engine_copy = engine;
    return runtime->submit(
        spec,
        new task_adapters::CallableAdapter([request, engine_copy](const task_adapters::Context& c) {
          return task_adapters::Outcome(catalogue_tasks::execute(request, c, engine_copy));
        }),
        [spec, request, engine_copy](const task_adapters::StopEvent& s) -> std::optional<tasks::Spec> {
          return catalogue_tasks::prepare(spec, request, s, engine_copy);
        });
  };
  const std::string first = submit();
  EXPECT_EQ(submit(), first);
  ASSERT_TRUE(test::wait_until([&] { return runtime->registry().at(first).terminal(); }));
  const tasks::Snapshot& task = runtime->registry().at(first);
  EXPECT_EQ(task.state, State::SUCCEEDED);
  EXPECT_EQ(task.spec.claims, (std::vector<Claim>{MUTATION, source("/"), disk("disk-1"), SHARED_CATALOGUE}));
  EXPECT_EQ(count("frame"), 1);
  runtime->drain(test::WAIT_MS);
  delete runtime;
}

}  // namespace
