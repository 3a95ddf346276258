// The "Measure frames" run: what it reads and in which order, what it writes and what it leaves
// alone, how it commits, stops and lists what it cannot measure, the sky step and its record,
// and a second process killed at each of its crash points.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>

#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "domain/assessment/assessment_fixture.hpp"
#include "domain/assessment/quality_failures.hpp"
#include "domain/calibration/measure_frames.hpp"
#include "domain/calibration/sky_fixture.hpp"
#include "support/process.hpp"
#include "util/error.hpp"

namespace corvane::test {
namespace {

namespace mf = measure_frames;

// Every row of the frame table as text; `measurement` false leaves out the columns a run writes.
std::string frame_dump(db::Session& s, bool measurement = true) {
  // The column list comes from the table itself rather than from a fixed list, so a column added
  // to `frame` later is compared too, without a change here.
  std::string columns;
  for (const auto& row : s.query("SELECT name FROM pragma_table_info('frame') ORDER BY cid")) {
    const std::string name = row.text(0);
    // These four columns hold what a run stores: the quality, the sky measurement and the time of
    // each. Without them, dumps from before and after a run have to be equal, which is how the
    // tests show that nothing else was touched.
    const bool written = name == "quality" || name == "quality_measured_at" || name == "sky_measured" ||
                         name == "sky_measured_at";
    if (measurement || !written) columns += (columns.empty() ? "" : ", ") + name;
  }
  std::string out;
  for (const auto& row : s.query("SELECT " + columns + " FROM frame ORDER BY id")) {
    // NULL becomes "-" while an empty text stays empty, and "|" closes each value, so a change
    // from NULL to "" or a value that moved to the next column shows up in the comparison.
    for (size_t i = 0; i < row.size(); ++i) out += (row.is_null(i) ? std::string("-") : row.text(i)) + "|";
    out += "\n";
  }
  return out;
}

// Catalogue and image files together: the stored mount points into the test's own directory, and
// on_disk() adds a frame row along with the file it names. The frames become measurable by a run
// once the test has committed them.
class MeasureFrames : public CalibrationTest {
 protected:
  void SetUp() override {
    CalibrationTest::SetUp();
    // Spaces, an ampersand and quotes in the mount make each file test also a test of path
    // handling.
    mount_ = root() / "volume with spaces & 'quotes'";
    // There is no WHERE, so every location present now gets this mount. A location that a test
    // inserts afterwards keeps its own, which the offline volume below relies on.
    db().exec("UPDATE storage_location SET last_known_mount = ?", {mount_.string()});
  }
  void TearDown() override {
    // An installed handler captures locals of its test by reference. Clearing it here keeps it
    // from outliving them, also when a failed ASSERT or an exception ended the test early.
    db::fault_points::clear();
    CalibrationTest::TearDown();
  }

  // A frame of `spec` at `relative`, with its file (a flat 8 × 8 image at `level`) unless `file`
  // is false.
  int64_t on_disk(const std::string& relative, Frames spec = {}, double level = 500.0, bool file = true) {
    // The spec fills in the frame's metadata; path and name are then overwritten so that they
    // agree with the file written below.
    db::Frame f = frame_of(spec, spec.project);
    f.relative_path = relative;
    f.file_name = fs::path(relative).filename().string();
    const int64_t id = frame(std::move(f));
    // All 64 pixels have the same value, so the expected background is exactly `level` and needs
    // no tolerance.
    if (file) write_image(mount_ / relative, USHORT_IMG, {8, 8}, std::vector<double>(64, level));
    return id;
  }
  std::shared_ptr<db::Engine> engine() { return db().engine_ptr(); }
  // The frame must exist, since the result of get() is dereferenced unchecked. An empty return
  // means "not measured", not "no such frame".
  std::optional<Json> quality_of(int64_t id) { return db::get<db::Frame>(db(), id)->quality; }
  int64_t measured() { return std::get<int64_t>(*db().scalar("SELECT COUNT(*) FROM frame WHERE quality IS NOT NULL")); }

  fs::path mount_;
};

TEST_F(MeasureFrames, CalibrationFirstThenLightsAndNothingElseChanges) {
  // The frames are inserted with the light first and the dark fourth, so neither insertion order
  // nor path order can produce the expected sequence by accident.
  const int64_t light = on_disk("a/light.fits", {.filter = "L"});
  const int64_t flat = on_disk("b/flat.fits", {.type = "flat", .filter = "L"});
  const int64_t bias = on_disk("c/bias.fits", {.type = "bias"});
  const int64_t dark = on_disk("d/dark.fits", {.type = "dark"});
  const int64_t dark_flat = on_disk("e/darkflat.fits", {.type = "dark_flat"});
  const int64_t auxiliary = on_disk("f/focus.fits", {.purpose = "auxiliary"});
  db().commit();
  // Taken after the commit and before the run, as the reference for all columns that a run must
  // leave alone.
  const std::string before = frame_dump(db(), false);

  std::vector<std::string> order;
  std::vector<int64_t> bytes;
  // Three workers may finish their files in any order, yet the names are compared as an exact
  // sequence below: progress has to follow the reading order and not the order of completion.
  const mf::Outcome outcome = mf::run(engine(), {.workers = 3, .on_progress = [&](const mf::Progress& p) {
                                                   // The sky step reports through the same callback.
                                                   // Its entries are kept out of the file order, but
                                                   // their byte counts still go into `bytes`, so the
                                                   // running total must not fall back when that step
                                                   // begins.
                                                   if (!p.sky) order.push_back(p.file);
                                                   bytes.push_back(p.bytes_read);
                                                 }});
  EXPECT_EQ(order, (std::vector<std::string>{"dark.fits", "bias.fits", "darkflat.fits", "flat.fits", "light.fits"}));
  EXPECT_EQ(outcome.total, 5);
  EXPECT_EQ(outcome.measured, 5);
  // The five measured files have the same shape and so the same size, which makes one size times
  // five the expected total. The auxiliary frame's file exists as well, and reading it would push
  // the sum above this.
  EXPECT_EQ(outcome.bytes_read, 5 * static_cast<int64_t>(fs::file_size(mount_ / "a/light.fits")));
  EXPECT_TRUE(std::is_sorted(bytes.begin(), bytes.end()));
  EXPECT_TRUE(outcome.unmeasured.empty());
  EXPECT_FALSE(outcome.stopped);
  ASSERT_TRUE(outcome.sky);
  for (const int64_t id : {light, flat, bias, dark, dark_flat}) {
    ASSERT_TRUE(quality_of(id)) << id;
    EXPECT_EQ((*quality_of(id))["background"], 500.0);
  }
  // An auxiliary frame is neither counted in the total nor given a quality, although its file is
  // there and readable.
  EXPECT_EQ(quality_of(auxiliary), std::nullopt);
  EXPECT_EQ(frame_dump(db(), false), before);
  // Nothing pending also shows that the auxiliary frame is not seen as work left over; otherwise
  // the count could never reach zero.
  EXPECT_EQ((mf::Pending{0, 0}), mf::pending(db()));

  // A second run reads nothing and writes nothing but the sky step's record.
  const std::string measured_dump = frame_dump(db());
  const mf::Outcome again = mf::run(engine());
  EXPECT_EQ(again.total, 0);
  EXPECT_EQ(again.measured, 0);
  EXPECT_EQ(frame_dump(db()), measured_dump);
  // The record is there although this run had no frame to measure, because the sky step runs even
  // then.
  EXPECT_TRUE(mf::load_record(db()));
}

// Seven candidates: two can be measured, three have damaged files and two are out of reach. The
// distinction decides what the next run does, so the test checks it in the first outcome and again
// in a second run.
TEST_F(MeasureFrames, WhatCannotBeMeasuredIsListedAndTheRunGoesOn) {
  const int64_t good = on_disk("good.fits");
  // A row without a file: on_disk() is told not to write one. The damaged cases below use the same
  // call and then put their own bytes at the path.
  on_disk("missing.fits", {}, 0, false);
  on_disk("empty.fits", {}, 0, false);
  write_file(mount_ / "empty.fits", "");
  on_disk("truncated.fits", {}, 0, false);
  // The header announces 100 × 100 pixels of 16 bits, which is 20,000 bytes, far more than the 512
  // given here. The header can be read, but the image cannot be complete.
  write_file(mount_ / "truncated.fits", raw_fits({card("SIMPLE", "T"), card("BITPIX", "16"), card("NAXIS", "2"),
                                                  card("NAXIS1", "100"), card("NAXIS2", "100")},
                                                 512));
  on_disk("packed.fits.gz", {}, 0, false);
  // The explicit length of 4 is needed because the literal contains a zero byte; built from the
  // pointer alone, the string would end before it. The start looks like gzip, but the 200 letters
  // after it are no valid compressed data.
  write_file(mount_ / "packed.fits.gz", std::string("\x1f\x8b\x08\x00", 4) + std::string(200, 'x'));
  // A cube is measured over its planes' mean, so it is no failure.
  const int64_t cube = on_disk("cube.fits", {}, 0, false);
  // Two planes of 64 pixels, all at 300, so their mean is 300 as well and the background can be
  // compared exactly.
  write_image(mount_ / "cube.fits", SHORT_IMG, {8, 8, 2}, std::vector<double>(128, 300.0));
  // A second volume that is not mounted now.
  db::StorageLocation offline{.label = "Offline", .volume_id = "fsuuid-offline",
                              .last_known_mount = (root() / "not mounted").string()};
  // The location goes in first, since the frame below refers to it by the id this insert provides.
  db::insert(db(), offline);
  db::Frame away{.storage_location_id = offline.id, .relative_path = "away.fits", .file_name = "away.fits",
                 .frame_type = "light"};
  db::insert(db(), away);
  // run() is given the engine and not this session, so the rows have to be committed before it can
  // count on seeing them.
  db().commit();

  const mf::Outcome outcome = mf::run(engine(), {.workers = 2});
  EXPECT_EQ(outcome.measured, 2);
  ASSERT_EQ(outcome.unmeasured.size(), 5U);
  // Keyed by file name so that the checks do not depend on the order in which the problems are
  // listed.
  std::map<std::string, std::string> reasons;
  for (const mf::Problem& p : outcome.unmeasured) reasons[fs::path(p.path).filename().string()] = p.reason;
  EXPECT_TRUE(reasons.at("missing.fits").starts_with("FileNotFoundError: "));
  EXPECT_TRUE(reasons.at("away.fits").find("offline") != std::string::npos) << reasons.at("away.fits");
  for (const char* name : {"empty.fits", "truncated.fits", "packed.fits.gz"}) {
    EXPECT_FALSE(reasons.at(name).empty()) << name;
  }
  EXPECT_TRUE(quality_of(good));
  EXPECT_EQ((*quality_of(cube))["background"], 300.0);
  // Damaged files are told apart from files out of reach.
  std::set<std::string> damaged;
  // A missing file and an unmounted volume say nothing about the pixels, so neither may carry the
  // damaged flag: both can become readable without any change to the file.
  for (const mf::Problem& p : outcome.unmeasured) {
    if (p.damaged) damaged.insert(fs::path(p.path).filename().string());
  }
  EXPECT_EQ(damaged, (std::set<std::string>{"empty.fits", "truncated.fits", "packed.fits.gz"}));

  const std::string details = mf::problems_text(outcome.unmeasured);
  // Each problem is written as the full path, a colon and the reason. The task's error text is
  // checked for the same form further down.
  EXPECT_NE(details.find((mount_ / "truncated.fits").string() + ": " + reasons.at("truncated.fits")), std::string::npos);

  // The next run tries only those out of reach again; the damaged files are known.
  const mf::Outcome again = mf::run(engine());
  // The two tried again are missing.fits and away.fits. The three damaged files move from
  // `unmeasured` to `known` and no longer count in the total.
  EXPECT_EQ(again.total, 2);
  EXPECT_EQ(again.known.size(), 3U);
}

// The run and the task with a light whose header is complete but whose image was cut off by an
// interrupted copy.
class MeasureTask : public MeasureFrames {
 protected:
  int64_t cut_light() {
    const int64_t id = on_disk("night/cut.fits");
    // FITS files are made of blocks of 2880 bytes. Keeping exactly the first one leaves the header
    // whole and removes all the pixel data.
    fs::resize_file(mount_ / "night/cut.fits", 2880);
    db().commit();
    return id;
  }
  // Runs the task function as the runtime would, with the claims it was admitted under.
  tasks::Result execute() {
    // Cleared at each call, so that reports.back() belongs to the latest execution and not to an
    // earlier one in the same test.
    reports.clear();
    const auto stop = std::make_shared<task_adapters::StopEvent>();
    // prepare() runs first and turns the plain specification into the one the context carries; it
    // gets the same stop event as the run, so one signal would reach both stages.
    const task_adapters::Context context{.task_id = "t",
                                         .stop = stop,
                                         .report = [this](const tasks::Progress& p) { reports.push_back(p); },
                                         .publish = [](std::any) {},
                                         .spec = mf::prepare(mf::specification(), *stop, engine())};
    return mf::execute(context, engine());
  }
  mf::Options counting() {
    // Wraps the real measuring function, so results and error texts stay genuine while each read
    // is counted. A file that is skipped never gets here, which makes a count of zero proof that
    // it was not opened.
    return {.workers = 2, .measure = [this](const std::string& path, const std::optional<std::string>& pattern) {
              ++reads_;
              return quality::measure_file(path, pattern);
            }};
  }
  // Atomic because two workers may increment it at the same time.
  std::atomic<int> reads_ = 0;
  std::vector<tasks::Progress> reports;
};

// Follows one damaged file through four runs: read and recorded, skipped, read again after its
// stored size changed, and finally measured. The frame row's stamp decides between them, and the
// counter shows whether the file was really opened.
TEST_F(MeasureTask, ADamagedLightIsReadOnceAndAgainOnlyOnceItsStampChanges) {
  on_disk("night/good.fits");
  const int64_t cut = cut_light();
  const std::string path = (mount_ / "night/cut.fits").string();

  const mf::Outcome first = mf::run(engine(), counting());
  EXPECT_EQ(reads_, 2);
  EXPECT_EQ(first.measured, 1);
  ASSERT_EQ(first.unmeasured.size(), 1U);
  EXPECT_EQ(first.unmeasured[0].path, path);
  EXPECT_TRUE(first.unmeasured[0].reason.starts_with("OSError: image larger than its file")) << first.unmeasured[0].reason;
  EXPECT_TRUE(first.unmeasured[0].damaged);
  EXPECT_EQ(quality_of(cut), std::nullopt);
  // The failure is kept apart from the frame's quality, which stays empty. That record is what
  // takes the frame off the pending list without pretending that it was measured.
  EXPECT_EQ(quality_failures::frame_ids(db()), (std::set<int64_t>{cut}));
  EXPECT_EQ(mf::pending(db()), (mf::Pending{0, 0}));

  // Unchanged: not read again, named as known.
  reads_ = 0;
  const mf::Outcome second = mf::run(engine(), counting());
  EXPECT_EQ(reads_, 0);
  EXPECT_EQ(second.total, 0);
  EXPECT_TRUE(second.unmeasured.empty());
  // The reason comes from the stored record, since the file was not opened this time, and it must
  // match the first run's text word for word.
  EXPECT_EQ(second.known, (std::vector<mf::Problem>{{path, first.unmeasured[0].reason, true}}));

  // A rescan that stored another size: read again, and still damaged.
  db().exec("UPDATE frame SET file_size_bytes = 2880 WHERE id = ?", {cut});
  db().commit();
  EXPECT_EQ(mf::pending(db()).lights, 1);
  EXPECT_TRUE(mf::candidates(db()).size() == 1 && mf::candidates(db())[0].id == cut);
  const mf::Outcome third = mf::run(engine(), counting());
  EXPECT_EQ(reads_, 1);
  EXPECT_EQ(third.unmeasured.size(), 1U);
  EXPECT_TRUE(third.known.empty());
  // The new failure is stored with the new size. Had the old stamp stayed, the row would differ
  // from it for good and each later run would read the file again.
  EXPECT_EQ(quality_failures::current(db()).at(cut).file_size_bytes, 2880);

  // Mended and rescanned: measured, and no longer recorded.
  fs::remove(mount_ / "night/cut.fits");
  write_image(mount_ / "night/cut.fits", USHORT_IMG, {8, 8}, std::vector<double>(64, 500.0));
  // The size of the mended file: one block of 2880 bytes for the header, and 64 pixels of 2 bytes,
  // 128 bytes, padded to a second block. The changed stamp makes the frame a candidate again.
  db().exec("UPDATE frame SET file_size_bytes = 5760 WHERE id = ?", {cut});
  db().commit();
  const mf::Outcome mended = mf::run(engine(), counting());
  EXPECT_EQ(mended.measured, 1);
  EXPECT_TRUE(quality_of(cut));
  // A successful measurement removes the failure record, so the frame is not named as damaged any
  // more.
  EXPECT_TRUE(quality_failures::stored(db()).empty());
}

// A damaged file will not improve by another try, so the task succeeds and carries it as a warning
// in `error`. A success with an error text is therefore a valid result, and callers must look at
// the state to tell it from a failure.
TEST_F(MeasureTask, SucceedsWithADamagedFileAsItsWarningAndFailsOnlyForFilesOutOfReach) {
  cut_light();
  const std::string cut = (mount_ / "night/cut.fits").string();

  const tasks::Result first = execute();
  EXPECT_EQ(first.state, tasks::State::SUCCEEDED);
  ASSERT_TRUE(first.error);
  EXPECT_TRUE(first.error->starts_with("1 frame has a file whose pixels cannot be read.")) << *first.error;
  EXPECT_NE(first.error->find("\n" + cut + ": OSError: image larger than its file"), std::string::npos);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().phase, "Finished");
  // The damaged frame counts as done, so the progress reaches its total although nothing was
  // measured.
  EXPECT_EQ(reports.back().current, 1);
  EXPECT_EQ(reports.back().total, 1);

  // Nothing new: a success that still names the damaged file, and a last line that says so.
  const tasks::Result second = execute();
  EXPECT_EQ(second.state, tasks::State::SUCCEEDED);
  ASSERT_TRUE(second.error);
  EXPECT_TRUE(second.error->starts_with("1 frame was not read again")) << *second.error;
  EXPECT_NE(second.error->find("\n" + cut + ": OSError: "), std::string::npos);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().phase, "Nothing new to measure");
  // With nothing to read there is no total, rather than a total of zero.
  EXPECT_EQ(reports.back().total, std::nullopt);

  // A file out of reach is tried again by the next run: that run failed.
  on_disk("night/gone.fits", {}, 0, false);
  db().commit();
  const tasks::Result third = execute();
  EXPECT_EQ(third.state, tasks::State::FAILED);
  ASSERT_TRUE(third.error);
  EXPECT_TRUE(third.error->starts_with("1 frame could not be measured;")) << *third.error;
  // One text carries both messages: the new problem opens it, and the damaged file known from
  // before is still named after it.
  EXPECT_NE(third.error->find("1 frame was not read again"), std::string::npos);
}

TEST_F(MeasureTask, ARunWithNothingToReadSucceedsPlainly) {
  db().commit();
  // Compares the whole result, so an unexpected warning text would fail here even with the right
  // state.
  EXPECT_EQ(execute(), tasks::Result(tasks::State::SUCCEEDED));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().phase, "Nothing new to measure");
}

TEST_F(MeasureFrames, TheDetailsListTwentyAndCountTheRest) {
  std::vector<mf::Problem> problems;
  // The paths are numbered from 0, so the twentieth entry is 19 and the first one left out is 20.
  for (int i = 0; i < 23; ++i) problems.push_back({"/p/" + std::to_string(i) + ".fits", "OSError: broken"});
  const std::string text = mf::problems_text(problems);
  // Twenty entries and the closing count make 21 lines, and the text has as many line breaks.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21);
  EXPECT_NE(text.find("/p/19.fits: OSError: broken"), std::string::npos);
  EXPECT_EQ(text.find("/p/20.fits"), std::string::npos);
  EXPECT_TRUE(text.ends_with("and 3 more"));
}

TEST_F(MeasureFrames, AStopAfterFiftyFramesKeepsThoseFifty) {
  // Starting at 100 gives every name three digits, so sorting by path is the same as sorting by
  // number.
  for (int i = 0; i < 60; ++i) on_disk("n/" + std::to_string(100 + i) + ".fits");
  db().commit();
  int64_t seen = 0;
  // The two callbacks share `seen`: progress stores how many frames are done, and the stop request
  // turns true at 50. Four workers may have read ahead by then, but the outcome has to hold
  // exactly 50.
  const mf::Outcome outcome = mf::run(engine(), {.workers = 4,
                                                 .on_progress = [&](const mf::Progress& p) { seen = p.done; },
                                                 .should_stop = [&] { return seen >= 50; }});
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.measured, 50);
  // A stopped run leaves the sky step out, which an empty `sky` tells apart from a step that ran
  // and found nothing.
  EXPECT_FALSE(outcome.sky);
  EXPECT_EQ(measured(), 50);
  EXPECT_EQ(mf::pending(db()).lights, 10);

  // The fifty stored frames are not read again; the rerun takes up just the ten that were left.
  const mf::Outcome rest = mf::run(engine());
  EXPECT_EQ(rest.total, 10);
  EXPECT_EQ(rest.measured, 10);
  EXPECT_EQ(measured(), 60);
}

TEST_F(MeasureFrames, BatchesCommitAfterTheirSecondsAndAFailedCommitLosesOnlyItsBatch) {
  // Nine frames at four to a batch make 4 + 4 + 1, so the third batch, the one that is made to
  // fail, holds a single frame.
  for (int i = 0; i < 9; ++i) on_disk("n/" + std::to_string(i) + ".fits");
  db().commit();
  double now = 0.0;
  int commits = 0;
  // The handler is called at each fault point with its name. It counts the finished commits and
  // throws just before the third, when that batch's frame has been measured but not yet stored.
  db::fault_points::install([&](std::string_view point) {
    if (point == mf::FAULT_BATCH_COMMITTED) ++commits;
    // The third batch never reaches the catalogue.
    if (point == mf::FAULT_BEFORE_COMMIT && commits == 2) throw ValueError("interrupted");
  });
  // The clock moves half a second at each look: a batch closes with its fourth frame.
  const mf::Options options{.workers = 2, .batch_seconds = 2.0, .clock = [&] { return now += 0.5; }};
  // The exception leaves run() and is not turned into an unmeasured frame: a failed commit is no
  // fault of a file.
  EXPECT_THROW(mf::run(engine(), options), ValueError);
  EXPECT_EQ(commits, 2);
  EXPECT_EQ(measured(), 8);

  // Needed before the rerun: `commits` still stands at 2, so the handler would throw again at the
  // first commit.
  db::fault_points::clear();
  const mf::Outcome rest = mf::run(engine(), options);
  EXPECT_EQ(rest.measured, 1);
  EXPECT_EQ(measured(), 9);
}

// Counting needs the catalogue alone, so none of these frames has a file. There is no commit
// either, since the counts are read through the same session that inserted the rows.
TEST_F(MeasureFrames, PendingCounts) {
  const int64_t m31 = project({.name = "M 31"});
  const int64_t m42 = project({.name = "M 42"});
  on_disk("l1.fits", {.project = m31}, 0, false);
  on_disk("l2.fits", {.project = m31}, 0, false);
  on_disk("l3.fits", {.project = m42}, 0, false);
  on_disk("aux.fits", {.project = m31, .purpose = "auxiliary"}, 0, false);
  on_disk("d1.fits", {.type = "dark"}, 0, false);
  on_disk("d2.fits", {.type = "flat", .instrument = "Other"}, 0, false);
  on_disk("d3.fits", {.type = "bias", .instrument = std::nullopt}, 0, false);
  const int64_t done = on_disk("d4.fits", {.type = "dark"}, 0, false);
  // An empty object is enough to count as measured: what matters is that the quality is set, not
  // what it contains.
  db().exec("UPDATE frame SET quality = '{}', quality_measured_at = 'then' WHERE id = ?", {done});

  EXPECT_EQ(mf::pending(db()), (mf::Pending{.calibration = 3, .lights = 3}));
  // Frames without an instrument get a group of their own under an empty key instead of being
  // dropped, so the groups add up to the 3 calibration frames counted above. The measured dark is
  // missing from the camera's count.
  EXPECT_EQ(mf::pending_calibration(db()),
            (std::map<std::optional<std::string>, int64_t>{{std::nullopt, 1}, {std::string(CAMERA), 1},
                                                            {std::string("Other"), 1}}));
  // This project has three frames; the auxiliary one is not counted.
  EXPECT_EQ(mf::pending_lights(db(), m31), 2);
  EXPECT_EQ(mf::pending_lights(db(), m42), 1);
}

TEST(MeasureFramesRecord, RoundTripAndWrongShapes) {
  mf::RunRecord record;
  record.computed_at = "2025-03-01T12:00:00+00:00";
  record.sky = {.groups = 2, .groups_calibrated = 1, .frames = 30, .frames_measured = 24, .cleared = 1,
                .skipped = {{"filter not described", 6}}};
  // The first group is usable and has no reason, the second is not and has one, so the round trip
  // covers both fields left at their defaults and fields that are filled in.
  record.groups = {{.group = "Cam · 300 s · L", .frames = 24, .usable = true, .session_ids = {3, 4}},
                   {.group = "Cam · 60 s · Ha", .frames = 6, .reason_code = "few_frames",
                    .reason = "only 6 of 6 frames sit in a computed night", .frames_in_night = 6}};
  record.pedestal_gaps = {{.key = {.instrument = "Cam", .gain = 100.0, .binning = 1, .filter = "L",
                                   .exposure_seconds = 300.0},
                           .state = "extrapolated", .detail = "line through 2 calibration exposures (0-60 s)",
                           .frames = 24, .seconds = 7200.0, .calibratable = true}};
  record.site_estimates = {{.site_name = "Garden", .group = "Cam · 300 s · L", .session_dates = {"2024-01-08"},
                            .channel = "g", .upper_bound_mag = 20.4, .channel_agreement_mag = 0.12,
                            .broadband = true, .frames = 22}};
  EXPECT_EQ(mf::record_from_json(mf::to_json(record)), record);

  Json damaged = mf::to_json(record);
  // Three kinds of damage: a wrong type in a plain number, in an optional number, and in place of
  // a whole list.
  damaged["groups"][0]["frames"] = "many";
  damaged["site_estimates"][0]["channel_agreement_mag"] = "close";
  damaged["pedestal_gaps"] = "none";
  const mf::RunRecord read = mf::record_from_json(damaged);
  // Each wrong value falls back by itself, to zero, to no value or to an empty list, and the rest
  // of the record is still read. A record with one bad field therefore never makes the reader
  // throw.
  EXPECT_EQ(read.groups[0].frames, 0);
  EXPECT_EQ(read.site_estimates[0].channel_agreement_mag, std::nullopt);
  EXPECT_TRUE(read.pedestal_gaps.empty());
  // If the top level is not an object, the result is a default record.
  EXPECT_EQ(mf::record_from_json(Json::array()), mf::RunRecord{});
}

// ---- The sky step ------------------------------------------------------------------------------

class MeasureFramesSky : public SkyTest {};

TEST_F(MeasureFramesSky, TheSkyStepMeasuresAndKeepsItsReports) {
  describe("L", "broadband");
  darks(60.0);  // the lights' pedestal comes from another exposure: a pedestal gap
  const auto ids = lights("L");
  generate(ids, {night::broadband_filter()});
  // Frames named "Ha" whose filter nobody described cannot be calibrated.
  lights("Ha", {"2024-01-13"});
  // A run stores a quality together with its time. The prepared frames get the time here as well,
  // so that they look like frames an earlier run has measured.
  db().exec("UPDATE frame SET quality_measured_at = '2024-02-01T00:00:00+00:00' WHERE quality IS NOT NULL");
  db().commit();

  const mf::Outcome outcome = mf::run(db().engine_ptr());
  ASSERT_TRUE(outcome.sky);
  // Only the L lights are measured; the Ha frames take part in the step but get no sky value.
  EXPECT_EQ(outcome.sky->frames_measured, static_cast<int64_t>(ids.size()));
  EXPECT_TRUE(db::get<db::Frame>(db(), ids[0])->sky_measured);

  const std::optional<mf::RunRecord> record = mf::load_record(db());
  ASSERT_TRUE(record);
  // The stored record has to repeat what the run returned, so a later reader sees the same counts
  // as the caller did.
  EXPECT_EQ(record->sky, *outcome.sky);
  ASSERT_EQ(record->groups.size(), 2U);
  EXPECT_TRUE(record->groups[0].usable);
  // The Ha group is kept in the report with its reason instead of being left out, so the user can
  // see why it has no result.
  EXPECT_EQ(record->groups[1].reason_code, sky_measurement::REASON_FEW_FRAMES);
  EXPECT_EQ(record->groups[1].frames_in_night, 4);
  EXPECT_FALSE(record->site_estimates.empty());
  EXPECT_EQ(record->site_estimates[0].site_name, "Garden");
  ASSERT_FALSE(record->pedestal_gaps.empty());
  // The darks exist at 60 s alone, which gives no slope for the dark current, so the gap is
  // reported with the pedestal's own state for that route.
  EXPECT_EQ(record->pedestal_gaps[0].state, "single exposure");
}

// ---- A second process killed at each crash point -------------------------------------------------

class MeasureFramesCrashes : public MeasureFrames {};

// Each case starts from the same database, lets a helper process run up to one crash point, kills
// it there and opens the file again. What was committed must have survived, nothing else may have
// changed, and an ordinary run must finish the remainder.
TEST_F(MeasureFramesCrashes, AKilledRunKeepsEveryCommittedBatchAndTheRerunCompletesIt) {
  // Twelve frames at the helper's four per batch make three full batches, so a kill around the
  // second commit leaves either 4 or 8 measurements.
  for (int i = 0; i < 12; ++i) on_disk("n/" + std::to_string(10 + i) + ".fits", {.filter = "L"});
  db().commit();
  const std::string others = frame_dump(db(), false);
  const std::filesystem::path original = data_dir() / "original.sqlite3";
  // VACUUM INTO writes one complete database file, including content that may still sit in a
  // write-ahead log, which copying the file itself could miss. SQLite refuses it inside a
  // transaction, hence the commit above.
  db().connection().exec("VACUUM INTO ?", {original.string()});

  const struct {
    std::string_view point;
    // Which pass through the point stops the helper. On the second pass, the points before the
    // commit leave just the first batch, 4 frames, while the point after it leaves two, 8 frames.
    int occurrence;
    int64_t kept;  // measurements that must survive
  } cases[] = {
      {mf::FAULT_BATCH_WRITTEN, 2, 4},      // the helper commits every four frames
      {mf::FAULT_BEFORE_COMMIT, 2, 4},
      {mf::FAULT_BATCH_COMMITTED, 2, 8},
      {sky_measurement::FAULT_AFTER_HALF, 1, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.point));
    const std::filesystem::path copy = data_dir() / "killed.sqlite3";
    // The previous case's copy has to go first, since copy_file() fails when the target exists.
    std::filesystem::remove(copy);
    std::filesystem::copy_file(original, copy);
    Helper helper(QString::fromUtf8(CORVANE_MEASURE_HELPER),
                  {"measure-stops", QString::fromStdString(copy.string()),
                   QString::fromUtf8(c.point.data(), static_cast<qsizetype>(c.point.size())),
                   QString::number(c.occurrence)});
    // The helper announces the point it has reached. Waiting for that line ties the kill to the
    // point and not to timing, and a helper that failed earlier is noticed here.
    ASSERT_EQ(helper.first_line(), "at " + std::string(c.point));
    helper.kill();

    auto engine = db::create_db_engine(copy);
    {
      // Checked before anything else writes to the copy. The inner block ends this session before
      // the rerun begins.
      db::Session reopened(engine);
      EXPECT_EQ(reopened.scalar("PRAGMA integrity_check"), db::Value(std::string("ok")));
      EXPECT_EQ(frame_dump(reopened, false), others);
      // Both columns must be set, so a quality stored without its time would not count as a
      // surviving measurement.
      EXPECT_EQ(std::get<int64_t>(*reopened.scalar("SELECT COUNT(*) FROM frame WHERE quality IS NOT NULL"
                                                   " AND quality_measured_at IS NOT NULL")),
                c.kept);
      // This holds for the last case too, where the sky step had already worked through half: that
      // step is kept as a whole or not at all.
      EXPECT_EQ(reopened.scalar("SELECT COUNT(*) FROM frame WHERE sky_measured IS NOT NULL"), db::Value(int64_t{0}));
    }
    const mf::Outcome rest = mf::run(engine);
    // Over the four cases this leaves 8, 8, 4 and 0 frames to measure. More would mean that
    // committed work was repeated, fewer that some was skipped.
    EXPECT_EQ(rest.measured, 12 - c.kept);
    {
      db::Session reopened(engine);
      EXPECT_EQ(reopened.scalar("SELECT COUNT(*) FROM frame WHERE quality IS NULL"), db::Value(int64_t{0}));
      EXPECT_EQ(frame_dump(reopened, false), others);
    }
    // Ends the use of this copy before the next case removes the file and puts a fresh one in its
    // place.
    engine->dispose();
  }
}

}  // namespace
}  // namespace corvane::test
