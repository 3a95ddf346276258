// The backup engine's file operations in process and through the real helper, and the pacer of
// the speed limit on an injected clock and sleeper.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "domain/backup/helper/file_operations.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/helper/io_carried.hpp"
#include "domain/backup/repository/destination_maintenance.hpp"
#include "platform/file_system.hpp"
#include "support/private_mounts.hpp"
#include "support/profile.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

// Last: it defines a macro BLOCK_SIZE.
#include <sys/mount.h>

using namespace corvane;
using namespace corvane::backup_io;
namespace fs = std::filesystem;
namespace files = corvane::platform::files;

namespace {

// Starts the application's own executable in its file-operation mode, so a test that binds it
// sends its operations to a second process. Faults installed with install_seam live in the test
// process and do not reach it.
Options real_helper() { return Options{TIMEOUT, {CORVANE_EXECUTABLE, "--backup-file-io"}, {}}; }

// The text of the error `fn` raises as `E`, or "<no error>".
template <class E, class F>
std::string error_text(F&& fn) {
  // Catches E and nothing else. An exception of another type leaves the function and fails the
  // test, so a matching text also proves the type that was thrown.
  try {
    fn();
  } catch (const E& e) {
    return e.message();
  }
  // A call that unexpectedly succeeds yields this text, so the comparison fails with a readable
  // difference instead of passing unnoticed.
  return "<no error>";
}

// Gives the error number of the OSError that fn raises, or 0 when it returns normally. Other
// exception types pass through, so expecting EIO also proves that no ValueError, such as a
// checksum mismatch, was raised in its place.
template <class F>
int error_number(F&& fn) {
  try {
    fn();
  } catch (const OSError& e) {
    return e.error_number();
  }
  return 0;
}

// Runs one operation of either table in process, as the helper would.
Json run(const std::string& name, const Json& members, const Progress& progress = nullptr) {
  // The lookup gives null for an unknown name. That becomes an exception here, so a misspelt
  // operation stops the test instead of being called through a null pointer.
  const Operation* operation = helper_operation(name);
  if (!operation) throw ValueError("no operation " + name);
  Json request = members;
  // Fills in "no limit" only when the test gave none. The pacing test passes 1 and keeps it; the
  // copy tests leave it out and run at full speed.
  if (!request.contains("speed_limit_mibps")) request["speed_limit_mibps"] = 0;
  // Copy requests name a source and a target but often no path, so "." stands in for them.
  const std::string path = request.contains("path") ? request["path"].get<std::string>() : std::string(".");
  // Operations are handed a callable progress function even when the test has no interest in the
  // reports.
  const Progress ignored = [](const std::string&, int64_t) {};
  return (*operation)(OperationCall{request, path, progress ? progress : ignored});
}

// Part files left in a folder.
std::vector<std::string> scratch_in(const fs::path& folder) {
  // Looks only at the direct entries of the folder, and throws when the folder does not exist. A
  // test that expects an empty result therefore also relies on the folder having been created.
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The length check leaves out a file named exactly ".part", which has five characters and
    // nothing before the suffix.
    if (name.size() > 5 && name.ends_with(".part")) out.push_back(name);
  }
  return out;
}

class FileOperations : public test::ProfileTest {
 protected:
  // The seam, the monotonic source and the sleeper are global settings, so they are put back even
  // after a test that failed halfway. This comes before the base teardown, which then runs without
  // injected faults or a scripted clock.
  void TearDown() override {
    files::clear_seam();
    clock::reset_monotonic_source();
    clock::reset_sleeper();
    test::ProfileTest::TearDown();
  }
  fs::path folder() const { return root() / "files"; }
  // The name may contain folders, as in "objects/taken"; callers rely on the missing ones being
  // created along with the file.
  fs::path file(const std::string& name, const std::string& bytes = "frame data") const {
    test::write_file(folder() / name, bytes);
    return folder() / name;
  }
};

// A clock that only the pacer's sleeps move; records when progress was reported.
class PacedClock {
 public:
  // Both hooks capture this object's address. It must stay where it is while they are installed,
  // and code that reads the clock must not run between its end and the next installation or the
  // fixture's teardown.
  PacedClock() {
    clock::set_monotonic_source([this] { return now; });
    // Sleeping returns at once and only moves the time forward, so a paced copy of twenty seconds
    // takes no twenty seconds to test.
    clock::set_sleeper([this](double seconds) { now += seconds; });
  }
  // Keeps the moment of each report and drops its phase and byte count, since the pacing test asks
  // only how evenly reports arrive.
  Progress recorder() {
    return [this](const std::string&, int64_t) { reports.push_back(now); };
  }
  // Reports at 1000, 1000.5 and 1001.5 give 1.0. Fewer than two reports give 0, which would pass
  // an upper bound, so the caller also checks how many reports came.
  double longest_gap() const {
    double gap = 0;
    for (size_t i = 1; i < reports.size(); ++i) gap = std::max(gap, reports[i] - reports[i - 1]);
    return gap;
  }
  double now = 1000;
  std::vector<double> reports;
};

}  // namespace

// ---- speed limit ----

TEST_F(FileOperations, SpeedLimitsOutsideZeroTo1024AndNonIntegersAreRefused) {
  // 1025 and -1 lie just outside the range. The others are of the wrong JSON type: true must not
  // pass as 1, nor 1.5 be cut to 1, nor the text "1" be converted.
  for (const Json& bad : {Json(1025), Json(-1), Json(true), Json(1.5), Json("1"), Json(nullptr)}) {
    EXPECT_EQ(error_text<ValueError>([&] { checked_speed_limit(bad); }), "invalid backup speed limit") << bad.dump();
    EXPECT_EQ(error_text<ValueError>([&] { Pacer pacer(bad); }), "invalid backup speed limit") << bad.dump();
    // The scope has to refuse the value before it changes the thread's limit; the last check of
    // this test finds that limit still at 0.
    EXPECT_EQ(error_text<ValueError>([&] { const auto scope = limit_speed(bad); }), "invalid backup speed limit");
  }
  EXPECT_EQ(checked_speed_limit(0), 0);
  EXPECT_EQ(checked_speed_limit(1024), 1024);
  EXPECT_EQ(speed_limit(), 0);
}

TEST_F(FileOperations, ALimitScopeSetsThreadAndSessionAndRestoresBoth) {
  auto helper = bounded(nullptr, nullptr, real_helper());
  // The session starts at 7 while the thread starts at 0. The two different values show at the end
  // that each got its own earlier limit back, and that the session was not merely reset or given
  // the thread's.
  helper.session().set_speed_limit_mibps(7);
  {
    const auto scope = limit_speed(5);
    EXPECT_EQ(speed_limit(), 5);
    EXPECT_EQ(helper.session().speed_limit_mibps(), 5);
    {
      // Zero is a limit like the others here: it replaces the outer 5 while the inner scope lives,
      // and does not mean "keep what is set". Leaving the inner scope brings back 5, not the 0
      // from before the outer one.
      const auto inner = limit_speed(0);
      EXPECT_EQ(speed_limit(), 0);
    }
    EXPECT_EQ(speed_limit(), 5);
  }
  EXPECT_EQ(speed_limit(), 0);
  EXPECT_EQ(helper.session().speed_limit_mibps(), 7);
  // The first function picks the limit from the call's arguments and the second runs under it.
  // Calling with 9 therefore sees a limit of 9 inside, and the thread is back at 0 afterwards.
  const auto wrapped = limited([](int mibps) { return mibps; }, [](int) { return speed_limit(); });
  EXPECT_EQ(wrapped(9), 9);
  EXPECT_EQ(speed_limit(), 0);
}

TEST_F(FileOperations, TheLimitPacesHashingAndCopyingWithProgressThroughout) {
  const std::string bytes(10 * 1048576, 'x');
  const fs::path source = file("big.fits", bytes);
  struct Case {
    const char* operation;
    double seconds;
  };
  // Ten MiB at 1 MiB per second take 10 seconds to hash. A copy takes 20, because the bytes are
  // charged once while they are copied and once more while the result is read back for
  // verification.
  for (const Case& c : {Case{"hash", 10.0}, Case{"copy", 20.0}}) {
    SCOPED_TRACE(c.operation);
    // A fresh clock for each operation replaces the hooks of the one before, so both start at 1000
    // with no reports.
    PacedClock clock;
    const double start = clock.now;
    Json members{{"speed_limit_mibps", 1}};
    if (std::string(c.operation) == "hash") {
      members["path"] = source.string();
    } else {
      members["source"] = source.string();
      members["target"] = (folder() / "copy" / "big.fits").string();
      members["digest"] = sha256_hex(bytes);
    }
    run(c.operation, members, clock.recorder());
    EXPECT_NEAR(clock.now - start, c.seconds, 0.01);
    // A long wait has to be cut into pieces with a report between them, so that whoever watches
    // the progress does not take a slow limit for a hang. The tiny addition allows for rounding in
    // the summed sleeps.
    EXPECT_LE(clock.longest_gap(), PROGRESS_INTERVAL + 1e-9);
    // Guards the check above, which would also hold for no reports at all. It asks for about one
    // report per interval, less a tolerance of two.
    EXPECT_GT(clock.reports.size(), static_cast<size_t>(c.seconds / PROGRESS_INTERVAL) - 2);
  }
}

TEST_F(FileOperations, WithoutALimitThePacerNeverWaits) {
  PacedClock clock;
  Pacer pacer;
  // With no limit, 100 MiB neither move the clock nor cause a report from the pacer, yet they
  // still count towards its total.
  pacer.charge(100 * 1048576, clock.recorder(), "hash", 0);
  EXPECT_EQ(clock.now, 1000);
  EXPECT_TRUE(clock.reports.empty());
  EXPECT_EQ(pacer.total(), 100 * 1048576);
}

TEST_F(FileOperations, ASetStopEventEndsAPacedWait) {
  PacedClock clock;
  auto stop = std::make_shared<task_adapters::StopEvent>();
  Pacer pacer(1, stop);
  // Half a MiB at 1 MiB per second is a wait of 0.5 seconds, which moves the clock from 1000 to
  // 1000.5. This shows that the pacer really waits while the event is not set.
  pacer.charge(1048576 / 2, clock.recorder(), "copy", 0);
  EXPECT_NEAR(clock.now, 1000.5, 1e-9);
  stop->set();
  // This charge would need another wait. With the event set it ends in OperationStopped, so a
  // stopped task does not have to sit out its limit.
  EXPECT_THROW(pacer.charge(1048576, clock.recorder(), "copy", 0), OperationStopped);
}

// ---- copy ----

TEST_F(FileOperations, ACopyIsVerifiedPublishedAndLeavesNoScratch) {
  const fs::path source = file("a.fits", "light frame");
  const fs::path target = folder() / "objects" / "ab" / "abcdef";
  EXPECT_EQ(run("copy", {{"source", source.string()}, {"target", target.string()}, {"digest", sha256_hex("light frame")}}),
            nullptr);
  EXPECT_EQ(test::read_file(target), "light frame");
  // One link means that the published file has no second name: the scratch file was renamed, or
  // its own name was removed after linking.
  EXPECT_EQ(fs::hard_link_count(target), 1U);
  EXPECT_TRUE(scratch_in(target.parent_path()).empty());
}

TEST_F(FileOperations, ACopyOntoAnExistingTargetOrFromAChangedSourceLeavesNothingBehind) {
  const fs::path source = file("a.fits", "light frame");
  const fs::path existing = file("objects/taken", "older bytes");
  const Json onto{{"source", source.string()}, {"target", existing.string()}, {"digest", sha256_hex("light frame")}};
  // 17 is EEXIST on Linux. The source and digest are right here, so the occupied target is the
  // only reason to refuse, and its older bytes must survive.
  EXPECT_EQ(error_number([&] { run("copy", onto); }), 17);
  EXPECT_EQ(test::read_file(existing), "older bytes");
  EXPECT_TRUE(scratch_in(existing.parent_path()).empty());

  const fs::path fresh = folder() / "objects" / "fresh";
  // The digest belongs to other bytes than the source holds, as if the source had changed since it
  // was hashed. The copy must fail, name the source in its message and leave neither target nor
  // scratch.
  const Json changed{{"source", source.string()}, {"target", fresh.string()}, {"digest", sha256_hex("other frame")}};
  EXPECT_EQ(error_text<ValueError>([&] { run("copy", changed); }), "checksum mismatch: " + source.string());
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_TRUE(scratch_in(fresh.parent_path()).empty());

  // Through the helper the number crosses the wire.
  auto helper = bounded(nullptr, nullptr, real_helper());
  // The same refusal must come back from the other process with its number intact, since callers
  // tell failures apart by it.
  EXPECT_EQ(error_number([&] { helper.session().call("copy", nullptr, onto); }), 17);
  EXPECT_EQ(test::read_file(existing), "older bytes");
  EXPECT_TRUE(scratch_in(existing.parent_path()).empty());
}

TEST_F(FileOperations, CopiesAroundTheBlockSizeArriveWholeWithEveryCopyReportBeforeTheVerifyReports) {
  constexpr int64_t BLOCK = 1048576;
  // Nothing, one byte, one byte less than a block, exactly a block, one byte more, and 3145745
  // bytes, which is three blocks and a short fourth. These are the places where a block loop can
  // lose or repeat its last piece.
  for (const int64_t size : {int64_t{0}, int64_t{1}, BLOCK - 1, BLOCK, BLOCK + 1, 3 * BLOCK + 17}) {
    SCOPED_TRACE(size);
    // Every block differs, so a block written twice or skipped cannot give the same bytes.
    std::string bytes(static_cast<size_t>(size), '\0');
    // i / 1048576 is an integer division and gives the block number, so the pattern shifts by a
    // further 13 with each block. The remainder keeps the values from 0 to 250, which fit into one
    // byte.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 1048576 * 13) % 251);
    const fs::path source = file("sized-" + std::to_string(size), bytes);
    const fs::path target = folder() / "objects" / ("sized-" + std::to_string(size));
    std::vector<std::pair<std::string, int64_t>> reports;
    run("copy", {{"source", source.string()}, {"target", target.string()}, {"digest", sha256_hex(bytes)}},
        [&](const std::string& phase, int64_t done) { reports.emplace_back(phase, done); });
    EXPECT_EQ(test::read_file(target), bytes);
    EXPECT_TRUE(scratch_in(target.parent_path()).empty());
    // Splits the reports at the first verification. The checks below ask for at least one copy
    // report before it, also for an empty file, and for none after it.
    const auto first_verify = std::find_if(reports.begin(), reports.end(), [](const auto& r) { return r.first == "verify"; });
    ASSERT_NE(first_verify, reports.begin());
    ASSERT_NE(first_verify, reports.end());
    // The last copy report has to carry the full size, so progress reaches its end before the
    // verification starts counting from the beginning. For an empty file that is ("copy", 0).
    EXPECT_EQ(*std::prev(first_verify), std::make_pair(std::string("copy"), size));
    EXPECT_TRUE(std::all_of(first_verify, reports.end(), [](const auto& r) { return r.first == "verify"; }));
    EXPECT_EQ(reports.back(), std::make_pair(std::string("verify"), size));
  }
}

TEST_F(FileOperations, AFailedSyncOfACopyIsItsErrorEvenWhenTheDigestIsWrongToo) {
  const std::string bytes(3 * 1048576 + 17, 's');
  const fs::path source = file("big.fits", bytes);
  // The function is asked about a file call with its path. An error number makes that call fail,
  // and 0 lets it go ahead. Here syncing is the one kind that fails.
  files::install_seam({[](files::Call call, const fs::path&) { return call == files::Call::sync ? EIO : 0; }});
  // With the right digest the failed sync is the only problem; with the wrong one there are two,
  // and the sync error must win. If the mismatch came first, its ValueError would pass through
  // error_number and fail the test.
  for (const std::string& digest : {sha256_hex(bytes), sha256_hex("other bytes")}) {
    const fs::path target = folder() / "objects" / digest.substr(0, 8);
    EXPECT_EQ(error_number([&] { run("copy", {{"source", source.string()}, {"target", target.string()}, {"digest", digest}}); }),
              EIO);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(scratch_in(target.parent_path()).empty());
  }
  files::clear_seam();
  // The wrong digest alone is the mismatch, after the scratch was synced and read back.
  const fs::path target = folder() / "objects" / "mismatch";
  EXPECT_EQ(error_text<ValueError>([&] {
              run("copy", {{"source", source.string()}, {"target", target.string()}, {"digest", sha256_hex("other")}});
            }),
            "checksum mismatch: " + source.string());
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(scratch_in(target.parent_path()).empty());
}

TEST_F(FileOperations, PublicationFallsBackToLinkingAndRefusesWhereNeitherWorks) {
  const fs::path source = file("a.fits", "light frame");
  const Json digest{{"digest", sha256_hex("light frame")}};
  // Makes the rename that refuses to replace a target unavailable, as on a file system that does
  // not support it. Publication then has to go through a hard link.
  files::install_seam({[](files::Call call, const fs::path&) { return call == files::Call::rename ? EINVAL : 0; }});
  const fs::path linked = folder() / "objects" / "linked";
  run("copy", {{"source", source.string()}, {"target", linked.string()}, {"digest", sha256_hex("light frame")}});
  EXPECT_EQ(test::read_file(linked), "light frame");
  // Linking gives the file two names for a moment. A count of 1 shows that the scratch name was
  // removed afterwards.
  EXPECT_EQ(fs::hard_link_count(linked), 1U);
  EXPECT_TRUE(scratch_in(linked.parent_path()).empty());

  // Now linking fails as well. No way is left to publish without the risk of replacing a file, so
  // the copy must refuse with its own error type and clean up.
  files::install_seam({[](files::Call call, const fs::path&) {
    if (call == files::Call::rename) return EINVAL;
    return call == files::Call::link ? EPERM : 0;
  }});
  const fs::path refused = folder() / "objects" / "refused";
  EXPECT_THROW(
      run("copy", {{"source", source.string()}, {"target", refused.string()}, {"digest", sha256_hex("light frame")}}),
      files::NoReplaceUnsupportedError);
  EXPECT_FALSE(fs::exists(refused));
  EXPECT_TRUE(scratch_in(refused.parent_path()).empty());
}

// Bytes where every block differs, so a block written twice, skipped or out of order cannot
// give the same file.
std::string distinct_blocks(int64_t size) {
  std::string bytes(static_cast<size_t>(size), '\0');
  // Traced: byte 1 is 7. Byte 1048576 opens the second block; 1048576 * 7 leaves 39 on division by
  // 251, and the block number adds 13, so that block opens with 52 while the first opens with 0.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 1048576 * 13) % 251);
  return bytes;
}

TEST_F(FileOperations, ADeferredCopyIsPublishedByItsPublishRequestWithTheBytesOfACopyInOneGo) {
  constexpr int64_t BLOCK = 1048576;
  const std::vector<int64_t> sizes{0, 1, BLOCK - 1, BLOCK, BLOCK + 1, 3 * BLOCK + 17};
  std::vector<Json> requests;
  for (const int64_t size : sizes) {
    const std::string bytes = distinct_blocks(size);
    const fs::path source = file("deferred-" + std::to_string(size), bytes);
    requests.push_back(Json{{"source", source.string()},
                            {"target", (folder() / "objects" / ("deferred-" + std::to_string(size))).string()},
                            {"digest", sha256_hex(bytes)}});
  }
  // All written before the first is published, as consecutive objects of a run overlap.
  for (const Json& request : requests) {
    // The request keeps its source, target and digest and gains one flag. The same three members
    // with "publish" instead of "defer" later ask for the publication.
    Json deferred = request;
    deferred["defer"] = true;
    EXPECT_EQ(run("copy", deferred), nullptr);
    EXPECT_FALSE(fs::exists(request["target"].get<std::string>()));
  }
  // Each deferred copy waits in a scratch file of its own beside its target, so there are six
  // here, including one for the empty file.
  EXPECT_EQ(scratch_in(folder() / "objects").size(), sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    Json publish = requests[i];
    publish["publish"] = true;
    std::vector<std::pair<std::string, int64_t>> reports;
    EXPECT_EQ(run("copy", publish, [&](const std::string& phase, int64_t done) { reports.emplace_back(phase, done); }),
              nullptr);
    const fs::path target = requests[i]["target"].get<std::string>();
    const std::string bytes = distinct_blocks(sizes[i]);
    EXPECT_EQ(test::read_file(target), bytes);
    EXPECT_EQ(fs::hard_link_count(target), 1U);
    ASSERT_FALSE(reports.empty());
    // The bytes were copied by the deferred request, so the publication reports only verification.
    // A "copy" report here would mean that the source was copied again.
    EXPECT_TRUE(std::all_of(reports.begin(), reports.end(), [](const auto& r) { return r.first == "verify"; }));
    EXPECT_EQ(reports.back(), std::make_pair(std::string("verify"), sizes[i]));
    // The copy in one request writes the same bytes.
    Json direct = requests[i];
    // Copies the same source again without deferring, into another folder, because the first
    // target is now taken and would be refused.
    direct["target"] = (folder() / "direct" / target.filename()).string();
    run("copy", direct);
    EXPECT_EQ(test::read_file(direct["target"].get<std::string>()), bytes);
  }
  EXPECT_TRUE(scratch_in(folder() / "objects").empty());
  EXPECT_TRUE(scratch_in(folder() / "direct").empty());
}

TEST_F(FileOperations, ADeferredCopyFailsAtItsPublicationAndTakesTheLaterDeferredCopiesAlong) {
  const std::string bytes(2 * 1048576 + 5, 'd');
  const fs::path source = file("big.fits", bytes);
  const fs::path objects = folder() / "objects";
  // The last argument names the flag to set: "defer" writes the copy, "publish" gives it its final
  // name and "discard" drops it. The other members stay the same for a given name and digest.
  const auto request = [&](const std::string& name, const std::string& digest, const char* step) {
    Json out{{"source", source.string()}, {"target", (objects / name).string()}, {"digest", digest}};
    out[step] = true;
    return out;
  };
  // A streamed digest that differs is the mismatch, told when the copy would be published.
  EXPECT_EQ(run("copy", request("wrong", sha256_hex("other"), "defer")), nullptr);
  EXPECT_EQ(run("copy", request("later", sha256_hex(bytes), "defer")), nullptr);
  EXPECT_EQ(error_text<ValueError>([&] { run("copy", request("wrong", sha256_hex("other"), "publish")); }),
            "checksum mismatch: " + source.string());
  // The later copy went with it: nothing to publish, nothing left behind.
  EXPECT_EQ(error_text<ValueError>([&] { run("copy", request("later", sha256_hex(bytes), "publish")); }),
            "no deferred copy of " + (objects / "later").string());
  EXPECT_FALSE(fs::exists(objects / "wrong"));
  EXPECT_FALSE(fs::exists(objects / "later"));
  EXPECT_TRUE(scratch_in(objects).empty());

  // A failed sync is the error even with a wrong digest too, as for a copy in one request.
  files::install_seam({[](files::Call call, const fs::path&) { return call == files::Call::sync ? EIO : 0; }});
  // Deferring succeeds although syncing fails in this process: the sync error, like a mismatch,
  // belongs to the publication that follows.
  EXPECT_EQ(run("copy", request("unsynced", sha256_hex("other"), "defer")), nullptr);
  EXPECT_EQ(error_number([&] { run("copy", request("unsynced", sha256_hex("other"), "publish")); }), EIO);
  files::clear_seam();
  EXPECT_FALSE(fs::exists(objects / "unsynced"));
  EXPECT_TRUE(scratch_in(objects).empty());

  // A discarded copy is never published.
  EXPECT_EQ(run("copy", request("discarded", sha256_hex(bytes), "defer")), nullptr);
  // Discarding removes the scratch file and answers like a success, so a caller that gives up a
  // copy has no error to handle.
  EXPECT_EQ(run("copy", request("discarded", sha256_hex(bytes), "discard")), nullptr);
  EXPECT_FALSE(fs::exists(objects / "discarded"));
  EXPECT_TRUE(scratch_in(objects).empty());

  // The same failures through the helper keep their texts and numbers, and it answers on.
  auto helper = bounded(nullptr, nullptr, real_helper());
  helper.session().call("copy", nullptr, request("wrong", sha256_hex("other"), "defer"));
  // A refusal without an error number crosses the wire as an input or output error.
  const std::string text =
      error_text<OSError>([&] { helper.session().call("copy", nullptr, request("wrong", sha256_hex("other"), "publish")); });
  EXPECT_NE(text.find("checksum mismatch: " + source.string()), std::string::npos) << text;
  // A new copy deferred after the failed one must go through, which shows that the failure left
  // nothing in the helper that would spoil later copies.
  helper.session().call("copy", nullptr, request("good", sha256_hex(bytes), "defer"));
  helper.session().call("copy", nullptr, request("good", sha256_hex(bytes), "publish"));
  EXPECT_EQ(test::read_file(objects / "good"), bytes);
  // A refused request is an answer, not a breakdown. The session stays usable and the caller need
  // not start a new helper.
  EXPECT_FALSE(helper.session().broken());
  EXPECT_TRUE(scratch_in(objects).empty());
}

TEST_F(FileOperations, ADeferredCopysSyncWaitsForNoOneWhoNeverComesAndItsFailureStaysItsOwn) {
  // A deferred copy is synced once the next copy starts, or when it is published or left; each
  // of those must let it go, and a failed sync started by the next copy is still the first copy's.
  const std::string bytes = distinct_blocks(3 * 1048576 + 1);
  const fs::path source = file("big.fits", bytes);
  const fs::path objects = folder() / "objects";
  const auto request = [&](const std::string& name, const char* step) {
    Json out{{"source", source.string()}, {"target", (objects / name).string()}, {"digest", sha256_hex(bytes)}};
    out[step] = true;
    return out;
  };
  // Published with no copy after it, or discarded: nothing else starts its sync.
  EXPECT_EQ(run("copy", request("alone", "defer")), nullptr);
  EXPECT_EQ(run("copy", request("alone", "publish")), nullptr);
  EXPECT_EQ(test::read_file(objects / "alone"), bytes);
  EXPECT_EQ(run("copy", request("left", "defer")), nullptr);
  EXPECT_EQ(run("copy", request("left", "discard")), nullptr);
  EXPECT_FALSE(fs::exists(objects / "left"));

  // Every sync fails: the first copy's sync runs while the second is written, and its failure is
  // told by its own publication, taking the second along.
  files::install_seam({[](files::Call call, const fs::path&) { return call == files::Call::sync ? EIO : 0; }});
  // Both copies are accepted, though the sync of the first fails while the second is being
  // written. The second request must not be the one to report it.
  EXPECT_EQ(run("copy", request("first", "defer")), nullptr);
  EXPECT_EQ(run("copy", request("second", "defer")), nullptr);
  EXPECT_EQ(error_number([&] { run("copy", request("first", "publish")); }), EIO);
  files::clear_seam();
  EXPECT_EQ(error_text<ValueError>([&] { run("copy", request("second", "publish")); }),
            "no deferred copy of " + (objects / "second").string());
  EXPECT_FALSE(fs::exists(objects / "first"));
  EXPECT_FALSE(fs::exists(objects / "second"));
  EXPECT_TRUE(scratch_in(objects).empty());

  // The helper ending with a copy never published or discarded lets its sync go, ends by itself
  // and leaves no scratch behind.
  Session session(nullptr, nullptr, real_helper());
  session.call("copy", nullptr, request("unclaimed", "defer"));
  // Shows that a scratch file really exists before the close. Without this, the empty folder at
  // the end could also mean that nothing was written.
  EXPECT_EQ(scratch_in(objects).size(), 1U);
  session.close();
  ASSERT_NE(session.process(), nullptr);
  // Exit code 0 means that the helper finished by itself; a process killed after hanging on an
  // unfinished sync would not have it.
  EXPECT_EQ(session.process()->exit_code(), std::optional<int>(0));
  EXPECT_FALSE(fs::exists(objects / "unclaimed"));
  EXPECT_TRUE(scratch_in(objects).empty());
}

TEST_F(FileOperations, APublicationAskedForStatusesCarriesWhatTheStatRequestsAfterItAnswer) {
  // The source as the publication finds it: kept, touched, gone, or its folder replaced by a
  // file. Each carried status, or its error, must be what a "stat" request sent right after the
  // publication gives, through the real helper as a run asks.
  enum class Source { kept, touched, removed, folder_is_file };
  const std::pair<Source, const char*> cases[] = {{Source::kept, "kept"},
                                                  {Source::touched, "touched"},
                                                  {Source::removed, "removed"},
                                                  {Source::folder_is_file, "folder is a file"}};
  auto helper = bounded(nullptr, nullptr, real_helper());
  Session& session = helper.session();
  const std::string bytes = distinct_blocks(2 * 1048576 + 9);
  int index = 0;
  for (const auto& [what, name] : cases) {
    SCOPED_TRACE(name);
    // Each case gets its own folder, since one case removes a file in it and another replaces the
    // folder itself. The index moves on only where the target is named, so night and object share
    // a number.
    const fs::path night = folder() / ("night" + std::to_string(index));
    const fs::path source = night / "light.fits";
    test::write_file(source, bytes);
    const fs::path target = folder() / "objects" / ("object" + std::to_string(index++));
    Json request{{"path", target.string()}, {"source", source.string()}, {"target", target.string()},
                 {"digest", sha256_hex(bytes)}, {"speed_limit_mibps", 0}};
    Json deferred = request;
    deferred["defer"] = true;
    session.call("copy", nullptr, deferred);
    if (what == Source::touched) {
      // Three seconds are far more than the coarsest usual timestamps can blur, so a status taken
      // before the change cannot pass for the current one.
      fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(3));
    } else if (what == Source::removed) {
      // The source may vanish after the deferral: its bytes already lie in the scratch file, and
      // the publication below still has to deliver them whole.
      fs::remove(source);
    } else if (what == Source::folder_is_file) {
      fs::remove_all(night);
      test::write_file(night, "not a folder");
    }
    Json publish = request;
    publish["publish"] = true;
    // Asks the publication to bring back the status of the object and of the source in its answer,
    // which saves a run two further requests.
    publish["statuses"] = true;
    const Json answer = session.call("copy", nullptr, publish);
    ASSERT_TRUE(answer.is_object()) << answer.dump();
    EXPECT_EQ(test::read_file(target), bytes);
    // The two measures as separate requests give them.
    const auto same = [&](const Json& carried, const fs::path& path) -> std::string {
      std::string carried_error = "<no error>";
      std::string asked_error = "<no error>";
      std::optional<StatResult> carried_status;
      std::optional<StatResult> asked_status;
      try {
        carried_status = backup_io::carried_stat(carried, path);
      } catch (const OSError& e) {
        carried_error = std::string(e.kind()) + " " + e.message() + " " + std::to_string(e.error_number());
      }
      try {
        asked_status = backup_io::stat(path);
      } catch (const OSError& e) {
        asked_error = std::string(e.kind()) + " " + e.message() + " " + std::to_string(e.error_number());
      }
      EXPECT_EQ(carried_error, asked_error);
      EXPECT_EQ(carried_status.has_value(), asked_status.has_value());
      if (carried_status && asked_status) {
        EXPECT_EQ(carried_status->size, asked_status->size);
        EXPECT_EQ(carried_status->mtime_ns, asked_status->mtime_ns);
        EXPECT_EQ(carried_status->mtime, asked_status->mtime);
        EXPECT_EQ(carried_status->dev, asked_status->dev);
        EXPECT_EQ(carried_status->nlink, asked_status->nlink);
      }
      return carried_error;
    };
    EXPECT_EQ(same(answer["object"], target), "<no error>");
    const std::string source_error = same(answer["source"], source);
    // A path below something that is not a folder cannot be looked up, just like a removed file,
    // so both cases must carry an error and the other two a status.
    const bool missing = what == Source::removed || what == Source::folder_is_file;
    EXPECT_EQ(source_error == "<no error>", !missing) << source_error;
  }
  // Without asking, a publication answers nothing, as before.
  const fs::path source = file("plain.fits", bytes);
  const fs::path target = folder() / "objects" / "plain";
  Json request{{"path", target.string()}, {"source", source.string()}, {"target", target.string()},
               {"digest", sha256_hex(bytes)}, {"speed_limit_mibps", 0}};
  Json deferred = request;
  deferred["defer"] = true;
  session.call("copy", nullptr, deferred);
  Json publish = request;
  publish["publish"] = true;
  EXPECT_EQ(session.call("copy", nullptr, publish), nullptr);
  EXPECT_TRUE(scratch_in(folder() / "objects").empty());
  EXPECT_FALSE(session.broken());
}

TEST_F(FileOperations, AFailedScratchWriteIsTheCopysErrorBeforeALaterFailedRead) {
  const std::string bytes = distinct_blocks(6 * 1048576);
  const fs::path source = file("big.fits", bytes);
  const fs::path target = folder() / "objects" / "object";
  // The second block's write finds the disk full; the fourth block's read fails meanwhile,
  // as block k+1 is read while block k is written.
  std::atomic<int> writes{0};
  std::atomic<int> reads{0};
  files::install_seam({[&](files::Call call, const fs::path& path) {
    // The counter comes last in the condition, so only writes in the target's folder are counted.
    // Comparing the raised value with 2 fails exactly one write and lets the others through.
    if (call == files::Call::write && path.parent_path() == target.parent_path() && ++writes == 2) return ENOSPC;
    if (call == files::Call::read && path == source && ++reads == 4) return EIO;
    return 0;
  }});
  // The write of block two comes before the read of block four in the file's order, so ENOSPC must
  // be reported even if the read failed first in time.
  EXPECT_EQ(error_number([&] {
              run("copy", {{"source", source.string()}, {"target", target.string()}, {"digest", sha256_hex(bytes)}});
            }),
            ENOSPC);
  files::clear_seam();
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(scratch_in(target.parent_path()).empty());
  // A read failing before any write fails is the read's.
  reads = 0;
  files::install_seam({[&](files::Call call, const fs::path& path) {
    return call == files::Call::read && path == source && ++reads == 3 ? EIO : 0;
  }});
  EXPECT_EQ(error_number([&] {
              run("copy", {{"source", source.string()}, {"target", target.string()}, {"digest", sha256_hex(bytes)}});
            }),
            EIO);
  files::clear_seam();
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(scratch_in(target.parent_path()).empty());
}

// ---- listings, journals, texts ----

TEST_F(FileOperations, AFolderScanListsRegularFilesOnly) {
  // A folder that does not exist gives an empty object rather than an error, so callers need not
  // check for it first.
  EXPECT_EQ(run("scan_files", {{"path", (folder() / "missing").string()}}), Json::object());
  const fs::path a = file("a.fits", "12345");
  fs::create_directories(folder() / "sub");
  fs::create_symlink(a, folder() / "link.fits");
  fs::create_directory_symlink(folder() / "sub", folder() / "link");
  // Names that only begin like the folder's own entries are files like any other.
  file(".a", "1");
  file("...", "12");
  const Json listed = run("scan_files", {{"path", folder().string()}});
  // The three are "a.fits", ".a" and "...". The subfolder and both links are left out, also the
  // link that leads to a regular file.
  ASSERT_EQ(listed.size(), 3U) << listed.dump();
  // Each entry is a pair of the size in bytes and the modification time in nanoseconds.
  EXPECT_EQ(listed["a.fits"][0], 5);
  EXPECT_EQ(listed["a.fits"][1], stat_path(a.string()).mtime_ns);
  EXPECT_EQ(listed[".a"][0], 1);
  EXPECT_EQ(listed["..."][0], 2);
}

// Long listings and requests of many folders are measured on several threads at once; what they
// answer is what one status after another answers.
TEST_F(FileOperations, LongScansAndManyFoldersMeasuredAtOnceAnswerAsOneAtATime) {
  const fs::path big = folder() / "big";
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back("Light_" + std::to_string(i) + ".fits");
    // Sizes run from 0 to 16 bytes and start again, so neighbouring files differ and a status
    // filed under the wrong name is likely to show.
    test::write_file(big / names.back(), std::string(static_cast<size_t>(i % 17), 'x'));
  }
  for (int i = 0; i < 5; ++i) {
    fs::create_directories(big / ("sub" + std::to_string(i)));
    fs::create_symlink(big / names[static_cast<size_t>(i)], big / ("link" + std::to_string(i) + ".fits"));
  }
  std::map<std::string, Json> regular;  // in byte order, as the listing answers
  for (const auto& item : fs::directory_iterator(big)) {
    // The link check has to come first, because is_regular_file follows links and would count
    // "link0.fits" as the file it points to.
    if (item.is_symlink() || !item.is_regular_file()) continue;
    const StatResult status = stat_path(item.path().string());
    regular[item.path().filename().string()] = Json::array({status.size, status.mtime_ns});
  }
  Json expected = Json::object();
  for (auto& [name, stamp] : regular) expected[name] = std::move(stamp);
  // Checks the expectation itself: 300 entries, without the five folders and five links.
  ASSERT_EQ(expected.size(), names.size());
  EXPECT_EQ(run("scan_files", {{"path", big.string()}}), expected);

  // Folders with files, links, folders, missing names, names through a file and a missing folder.
  const fs::path small = folder() / "small";
  test::write_file(small / "a.fits", "12345");
  fs::create_directories(small / "sub");
  // The folder "big" is asked twice, with different names, so an answer has to be matched by its
  // position in the request and not by its folder.
  std::vector<std::pair<fs::path, std::vector<std::string>>> asked = {
      {big, std::vector<std::string>(names.begin(), names.begin() + 120)},
      {small, {"a.fits", "sub", "missing.fits", "a.fits/x"}},
      {folder() / "gone", {"a.fits", "b.fits"}},
      {big, {"link0.fits", "sub1", names.back()}},
  };
  Json folders = Json::array();
  for (const auto& [path, wanted] : asked) folders.push_back(Json::array({path.string(), Json(wanted)}));
  const Json answered = run("stat_folders", {{"path", big.string()}, {"folders", folders}});
  ASSERT_EQ(answered.size(), asked.size());
  for (size_t at = 0; at < asked.size(); ++at) {
    SCOPED_TRACE(at);
    // Each folder's part must equal what a request for that folder alone gives, including how
    // missing names and a name below a file are answered.
    EXPECT_EQ(answered[at], run("stat_names", {{"path", asked[at].first.string()}, {"names", Json(asked[at].second)}}));
  }
}

TEST_F(FileOperations, AJournalDropsItsTornLastLineButNotABadCompleteOne) {
  // The third line has no closing newline, which marks an append that was cut off. It is dropped,
  // and the two complete lines are returned in order.
  const fs::path journal = file("run.jsonl", "{\"a\": 1}\n[2, \"\xc3\xa9\"]\n{\"torn\": ");
  EXPECT_EQ(run("read_journal", {{"path", journal.string()}}), Json::parse("[{\"a\": 1}, [2, \"\xc3\xa9\"]]"));
  // "not json" ends with a newline and so counts as completely written. It cannot be a torn
  // append, and the whole journal is refused instead of quietly losing a line.
  test::write_file(journal, "{\"a\": 1}\nnot json\n");
  EXPECT_THROW(run("read_journal", {{"path", journal.string()}}), ValueError);
}

TEST_F(FileOperations, WrittenJsonReadsBackInProcessAndThroughTheHelper) {
  for (const bool through_helper : {false, true}) {
    SCOPED_TRACE(through_helper);
    std::optional<Bounded> helper;
    // While this object exists the free functions below go through the helper; without it they
    // work in this process. It ends with each round, so the rounds do not mix.
    if (through_helper) helper.emplace(nullptr, nullptr, real_helper());
    const fs::path base = folder() / (through_helper ? "helper" : "process");
    const fs::path record = base / "runs" / "v1" / "inventory.json";
    atomic_json(record, Json{{"name", "M 31 \xe2\x80\x93 Andromeda"}});
    // Writing the same path again replaces the older value, unlike publish_text, which refuses an
    // existing file.
    atomic_json(record, Json{{"name", "replaced"}});
    EXPECT_EQ(parse_json(read_text(record)), (Json{{"name", "replaced"}}));
    EXPECT_TRUE(scratch_in(record.parent_path()).empty());
    const fs::path log = base / "objects.jsonl";
    append_json(log, Json{{"object", 1}});
    append_json_batch(log, {Json{{"object", 2}}, Json("\xc3\xa9")});
    EXPECT_EQ(test::read_file(log), "{\"object\":1}\n{\"object\":2}\n\"\xc3\xa9\"\n");
    EXPECT_EQ(read_journal(log).size(), 3U);
    // Lent values are written alike and given back, also when the write fails.
    const std::vector<Json> lines{Json{{"object", 3}, {"name", "\xc3\xa9"}}, Json::array({4, nullptr})};
    // The function may take the values out of the vector while it writes, so the test works on a
    // copy and compares that with the original afterwards.
    std::vector<Json> lent = lines;
    append_json_batch_in_place(log, lent);
    EXPECT_EQ(lent, lines);
    EXPECT_EQ(test::read_file(log), "{\"object\":1}\n{\"object\":2}\n\"\xc3\xa9\"\n{\"object\":3,\"name\":\"\xc3\xa9\"}\n[4,null]\n");
    // The folder is missing and appending does not create it, which gives ENOENT. The lent values
    // still have to be back in place, because the caller goes on using them.
    EXPECT_EQ(error_number([&] { append_json_batch_in_place(base / "missing" / "objects.jsonl", lent); }), ENOENT);
    EXPECT_EQ(lent, lines);
    // Only objects.jsonl counts: "runs" is a folder, and the scan does not descend into it.
    EXPECT_EQ(scan_files(base).size(), 1U);
    mkdir(base / "runs" / "v2" / "deep");
    // The second call finds the folder already there and must not fail. The first also had to
    // create "v2" on the way.
    mkdir(base / "runs" / "v2" / "deep");
    EXPECT_TRUE(fs::is_directory(base / "runs" / "v2" / "deep"));
  }
}

TEST_F(FileOperations, RenameRefusesAnExistingTargetNamingIt) {
  const fs::path a = file("a", "first");
  const fs::path b = file("b", "second");
  // In process the refusal is a RuntimeError whose whole text is the target's path.
  EXPECT_EQ(error_text<RuntimeError>([&] { run("rename", {{"path", a.string()}, {"target", b.string()}}); }), b.string());
  {
    auto helper = bounded(nullptr, nullptr, real_helper());
    try {
      backup_io::rename(a, b);
      FAIL() << "renamed onto an existing file";
    } catch (const OSError& e) {
      // Through the helper the same refusal arrives as an OSError. It had no number of its own, so
      // it carries 5, which is EIO, and the path is only a part of its text.
      EXPECT_EQ(e.error_number(), 5);
      EXPECT_NE(e.message().find(b.string()), std::string::npos) << e.message();
    }
    backup_io::rename(a, folder() / "c");
  }
  EXPECT_EQ(test::read_file(b), "second");
  EXPECT_EQ(test::read_file(folder() / "c"), "first");
  fs::create_symlink(b, folder() / "link");
  EXPECT_TRUE(is_linked(folder() / "link"));
  EXPECT_FALSE(is_linked(b));
  EXPECT_FALSE(is_linked(folder() / "missing"));
}

TEST_F(FileOperations, CompanionsAreTheFramesStemFilesAndTheFolderIsListedOnce) {
  const fs::path frame = file("companions/frame_1.fits");
  file("companions/frame_1.jpg");
  file("companions/frame_1_thn.jpg");
  file("companions/frame_10.jpg");
  file("companions/frame_1.xisf");
  // Frames of any suffix's case and folders are never companions.
  file("companions/frame_1_b.FTS");
  file("companions/frame_1_c.Fit");
  fs::create_directories(folder() / "companions" / "frame_1_d");
  const fs::path xisf_frame = folder() / "companions" / "frame_1.xisf";
  const fs::path dir = frame.parent_path();
  // "frame_10.jpg" is left out because a digit follows the stem, where a companion has "." or "_".
  // The order is by bytes: "." sorts before "_", so "frame_1.xisf" comes before "frame_1_thn.jpg".
  EXPECT_EQ(run("companions", {{"path", frame.string()}}),
            Json::array({(dir / "frame_1.jpg").string(), (dir / "frame_1.xisf").string(), (dir / "frame_1_thn.jpg").string()}));
  // An XISF frame is not its own companion, and what arrived after the listing is not seen.
  file("companions/frame_1.txt");
  // The folder was listed for the first frame and that listing is used again, so the new
  // "frame_1.txt" is absent here.
  EXPECT_EQ(run("companions", {{"path", xisf_frame.string()}}),
            Json::array({(dir / "frame_1.jpg").string(), (dir / "frame_1_thn.jpg").string()}));
}

TEST_F(FileOperations, GlobMatchesPerComponentAndBelowWhenRecursive) {
  file("repo/runs/v1/inventory.json");
  file("repo/runs/v2/inventory.json");
  file("repo/runs/v2/.hidden.json");
  file("repo/trash/t1/runs/v3/inventory.json");
  const fs::path repo = folder() / "repo";
  // The star stands for exactly one folder level, so the pattern finds the inventory of v1 and of
  // v2 directly below "runs".
  EXPECT_EQ(run("glob", {{"path", (repo / "runs").string()}, {"pattern", "*/inventory.json"}}),
            Json::array({(repo / "runs/v1/inventory.json").string(), (repo / "runs/v2/inventory.json").string()}));
  // The recursive search finds the name at any depth: two below "runs" and one below
  // "trash/t1/runs/v3".
  EXPECT_EQ(run("glob", {{"path", repo.string()}, {"pattern", "inventory.json"}, {"recursive", true}}).size(), 3U);
  EXPECT_EQ(backup_io::glob(repo / "missing", "*"), std::vector<fs::path>{});
}

TEST_F(FileOperations, NamesThatAreNotUtf8TravelByteForByteBothWays) {
  // Latin-1 names as an old camera or a Windows copy leaves them; one with a "%" too.
  const std::string street = "M42_Stra\xdf" "e_001.fits";
  const std::string night = "Nacht_\xe4" "\xf6";
  const fs::path base = folder() / night;
  test::write_file(base / street, "frame data");
  test::write_file(base / "100% \xff.fits", "other data");
  test::write_file(base / "sub" / "inventory.json", "{}");
  // Turns a listing into a set, so the comparisons below do not depend on the order in which
  // entries are returned.
  const auto names = [](const auto& listed) {
    std::set<std::string> out;
    for (const auto& item : listed) out.insert(item);
    return out;
  };
  for (const bool through_helper : {false, true}) {
    SCOPED_TRACE(through_helper);
    std::optional<Bounded> helper;
    if (through_helper) helper.emplace(nullptr, nullptr, real_helper());
    std::set<std::string> scanned;
    for (const auto& [name, stamp] : scan_files(base)) scanned.insert(name);
    EXPECT_EQ(scanned, (std::set<std::string>{street, "100% \xff.fits"}));
    std::vector<std::string> globbed;
    for (const fs::path& path : glob(base, "*.fits")) globbed.push_back(path.string());
    EXPECT_EQ(names(globbed), (std::set<std::string>{(base / street).string(), (base / "100% \xff.fits").string()}));
    std::vector<std::string> tree;
    // The first member of an entry is its path relative to the listed folder; the recursive
    // listing names folders as well as files.
    for (const Json& entry : destination_maintenance::list_entries(folder(), true)) tree.push_back(entry[0]);
    EXPECT_EQ(names(tree), (std::set<std::string>{night, night + "/" + street, night + "/100% \xff.fits",
                                                   night + "/sub", night + "/sub/inventory.json"}));
    // A path sent to the helper reaches the file it names, and the file's text comes back whole.
    EXPECT_EQ(read_text(base / street).size(), 10U);
    EXPECT_TRUE(backup_io::exists(base / street));
    EXPECT_EQ(stat(base / street).size, 10);
    // Written and read back as JSON, a name keeps its bytes.
    const fs::path record = base / "record.json";
    // Uses the raw name once as a value and once as a key, because both have to survive the way
    // through JSON text.
    atomic_json(record, Json{{"source", (base / street).string()}, {street, night}});
    const Json back = parse_json(read_text(record));
    EXPECT_EQ(back["source"], (base / street).string());
    EXPECT_EQ(back[street], night);
    // The record lies in the folder whose exact content is checked at the start of each round, so
    // it must be gone before the second round. The same holds for the journal below.
    fs::remove(record);
    const fs::path journal = base / "journal.jsonl";
    append_json_batch(journal, {Json{{"relative", night + "/" + street}}});
    EXPECT_EQ(Json(read_journal(journal)), Json::array({Json{{"relative", night + "/" + street}}}));
    fs::remove(journal);
  }
}

TEST_F(FileOperations, PublishedTextNeverReplacesAndLeavesNoScratch) {
  const fs::path report = folder() / "report.html";
  fs::create_directories(folder());
  run("publish_text", {{"path", report.string()}, {"content", "<p>\xc3\xa9</p>"}});
  EXPECT_EQ(test::read_file(report), "<p>\xc3\xa9</p>");
  // 17 is EEXIST: a report once published keeps its content, and a second one under the same name
  // is refused.
  EXPECT_EQ(error_number([&] { run("publish_text", {{"path", report.string()}, {"content", "new"}}); }), 17);
  EXPECT_EQ(test::read_file(report), "<p>\xc3\xa9</p>");
  EXPECT_TRUE(scratch_in(folder()).empty());
  // Neither folder exists, yet the request is answered with three numbers and a positive total, so
  // space can be shown before the destination is created.
  const Json usage = run("disk_usage", {{"path", (folder() / "not" / "yet").string()}});
  ASSERT_EQ(usage.size(), 3U);
  EXPECT_GT(usage[0].get<int64_t>(), 0);
}

TEST_F(FileOperations, ScratchNamesAreOnlyTheWrittenPatterns) {
  const std::string hex12 = "0123456789ab";
  const std::string hex32 = "0123456789abcdef0123456789abcdef";
  const std::string hex64 = hex32 + hex32;
  struct Case {
    const char* kind;
    std::string name;
    bool scratch;
  };
  // Below "objects" a name has 12 hex digits, or 64 and then 32; below "runs" it has the name of a
  // known JSON file and 32. Capitals, a thirteenth digit, text after ".part" and a pattern of the
  // other folder are refused, and "trash" takes neither.
  for (const Case& c : {Case{"objects", "." + hex12 + ".part", true}, Case{"objects", "." + hex64 + "." + hex32 + ".part", true},
                        Case{"runs", ".inventory.json." + hex32 + ".part", true},
                        Case{"runs", ".verification.json." + hex32 + ".part", true},
                        Case{"objects", ".0123456789AB.part", false}, Case{"objects", "." + hex12 + ".part.x", false},
                        Case{"objects", "." + hex12 + "0.part", false}, Case{"runs", "." + hex12 + ".part", false},
                        Case{"objects", ".inventory.json." + hex32 + ".part", false}, Case{"trash", "." + hex12 + ".part", false}}) {
    EXPECT_EQ(scratch_name(c.kind, c.name), c.scratch) << c.kind << " " << c.name;
  }
}

TEST_F(FileOperations, ScratchRemovalRefusesUnsafePathsAndChangedFiles) {
  const fs::path root = folder() / "dest";
  const fs::path scratch = root / ".corvane-backup" / "objects" / "ab" / ".0123456789ab.part";
  test::write_file(scratch, "partial");
  // The true scratch file's status serves the unsafe paths too, since they must be refused for
  // where they lie before size or time matters.
  const StatResult st = stat_path(scratch.string());
  const auto request = [&](const fs::path& path, int64_t size, int64_t mtime_ns, int64_t age) {
    return Json{{"path", path.string()}, {"root", root.string()}, {"size", size}, {"mtime_ns", mtime_ns},
                {"min_age_seconds", age}};
  };
  // Lies directly in "objects" instead of in a subfolder such as "ab", so its place is wrong
  // although its name is right.
  const fs::path in_objects = root / ".corvane-backup" / "objects" / ".0123456789ab.part";
  test::write_file(in_objects, "partial");
  const fs::path only_starts = root / ".corvane-backup" / "objects" / "ab" / ".0123456789ab.partial";
  test::write_file(only_starts, "partial");
  const fs::path upper = root / ".corvane-backup" / "objects" / "ab" / ".0123456789AB.part";
  test::write_file(upper, "partial");
  // Through "cd" the path leads to the real scratch file, but by way of a link. It must be refused
  // all the same, as a link could lead out of the destination.
  fs::create_directory_symlink(root / ".corvane-backup" / "objects" / "ab", root / ".corvane-backup" / "objects" / "cd");
  const fs::path through_link = root / ".corvane-backup" / "objects" / "cd" / ".0123456789ab.part";
  for (const fs::path& unsafe : {in_objects, only_starts, upper, through_link, folder() / "elsewhere" / ".0123456789ab.part"}) {
    EXPECT_EQ(error_text<ValueError>([&] { run("unlink_scratch", request(unsafe, st.size, st.mtime_ns, 0)); }),
              "backup_scratch_unsafe")
        << unsafe;
  }
  // A clock a day ahead makes the file old enough.
  clock::set_source([] { return (static_cast<int64_t>(::time(nullptr)) + 86400) * 1000000; });
  // The file appears to be about 86400 seconds old while the request asks for at least 172800, so
  // it is still too young to remove.
  EXPECT_EQ(error_text<ValueError>([&] { run("unlink_scratch", request(scratch, st.size, st.mtime_ns, 2 * 86400)); }),
            "backup_scratch_changed");
  // The age is enough now, but the size is one byte off. The file no longer matches what was
  // listed and may be one that is still being written.
  EXPECT_EQ(error_text<ValueError>([&] { run("unlink_scratch", request(scratch, st.size + 1, st.mtime_ns, 60)); }),
            "backup_scratch_changed");
  // A second name for the same file raises its link count, and size, time and age still match. The
  // removal has to refuse on the count alone.
  fs::create_hard_link(scratch, folder() / "second");
  EXPECT_EQ(error_text<ValueError>([&] { run("unlink_scratch", request(scratch, st.size, st.mtime_ns, 60)); }),
            "backup_scratch_changed");
  EXPECT_TRUE(fs::exists(scratch));
  fs::remove(folder() / "second");
  run("unlink_scratch", request(scratch, st.size, st.mtime_ns, 60));
  // This source is put back here because the teardown of FileOperations covers only the monotonic
  // source and the sleeper.
  clock::reset_source();
  EXPECT_FALSE(fs::exists(scratch));
}

TEST_F(FileOperations, CheckedDeletionRefusesUnsafePathsAndChangedContent) {
  const fs::path root = folder() / "dest" / ".corvane-backup";
  const fs::path object = root / "objects" / "ab" / "object";
  test::write_file(object, "object bytes");
  // Takes the status from the real object whatever path is passed, so for the unsafe paths the
  // path itself is the only thing wrong.
  const auto request = [&](const fs::path& path) {
    const StatResult st = stat_path(object.string());
    return Json{{"path", path.string()}, {"root", root.string()}, {"size", st.size}, {"mtime_ns", st.mtime_ns},
                {"digest", sha256_hex("object bytes")}};
  };
  // One path lies outside the root, one leads to the real object but contains "..", and one is the
  // root itself.
  for (const fs::path& unsafe : {folder() / "other" / "object", root / "objects" / ".." / "objects" / "ab" / "object", root}) {
    EXPECT_EQ(error_text<ValueError>([&] { run("checked_unlink", request(unsafe)); }), "backup_cleanup_unsafe") << unsafe;
  }
  fs::create_hard_link(object, folder() / "second");
  EXPECT_EQ(error_text<ValueError>([&] { run("checked_unlink", request(object)); }), "backup_cleanup_changed");
  fs::remove(folder() / "second");
  // Changed content with size and modification time put back.
  const Json reviewed = request(object);
  const StatResult before = stat_path(object.string());
  // The new text has the same 12 bytes in length as the old one, so the size gives nothing away.
  test::write_file(object, "OBJECT BYTES");
  // Leaves the access time alone and splits the nanoseconds in two: 1700000000123456789 becomes
  // 1700000000 seconds and 123456789 nanoseconds. With size and time equal again, only the digest
  // can show the change.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {before.mtime_ns / 1000000000, before.mtime_ns % 1000000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, object.c_str(), times, 0), 0);
  EXPECT_EQ(error_text<ValueError>([&] { run("checked_unlink", reviewed); }), "backup_cleanup_changed");
  EXPECT_TRUE(fs::exists(object));
  test::write_file(object, "object bytes");
  ASSERT_EQ(::utimensat(AT_FDCWD, object.c_str(), times, 0), 0);
  run("checked_unlink", reviewed);
  EXPECT_FALSE(fs::exists(object));
}

TEST_F(FileOperations, ADestinationNotYetThereHasItsParentsIdentity) {
  fs::create_directories(folder() / "backups");
  const DestinationInfo parent = destination_info((folder() / "backups").string());
  EXPECT_TRUE(parent.folder_exists);
  EXPECT_GT(parent.total, 0);
  // Two levels are missing. The answer takes identity and kind from the nearest folder that
  // exists, but still says that the destination's own folder does not.
  const DestinationInfo later = destination_info((folder() / "backups" / "new" / "deeper").string());
  EXPECT_EQ(later.identity, parent.identity);
  EXPECT_EQ(later.kind, parent.kind);
  EXPECT_FALSE(later.folder_exists);
  EXPECT_EQ(destination_info_from_json(to_json(later)), later);
  const fs::path a_file = file("plain");
  auto helper = bounded(nullptr, nullptr, real_helper());
  const DestinationInfo through = destination_info_from_json(file_operation("destination_info", folder() / "backups" / "new"));
  EXPECT_EQ(through.identity, later.identity);
  EXPECT_FALSE(through.folder_exists);
  // A regular file stands where a folder would be needed, so no parent can be used and the request
  // fails with 5, which is EIO, instead of answering for the folder above.
  EXPECT_EQ(error_number([&] { file_operation("destination_info", a_file / "below"); }), 5);
  EXPECT_EQ(helper.session().call("volume", nullptr, Json{{"path", (folder() / "backups").string()}}), parent.identity);
  EXPECT_EQ(helper.session().call("physical_storage", nullptr, Json{{"path", folder().string()}}), nullptr);
}

TEST_F(FileOperations, AHelperKilledAtAnyStepOfACopyLeavesTheTargetWholeOrAbsent) {
  const std::string bytes(3 * 1048576 + 17, 'f');
  const fs::path source = file("big.fits", bytes);
  struct Case {
    const char* point;
    bool published;
  };
  for (const Case& c : {Case{"before scratch write", false}, Case{"after scratch write", false},
                        Case{"after scratch sync", false}, Case{"before publication", false},
                        Case{"after publication", true}}) {
    SCOPED_TRACE(c.point);
    // The step's name is also the folder's name, so each round starts with an empty folder and the
    // scratch count belongs to that round alone.
    const fs::path target = folder() / "objects" / c.point / "object";
    {
      // This helper is told the step at which it is to die. A new one is needed for each round,
      // since a dead process cannot answer again and its session stays broken.
      auto helper = bounded(nullptr, nullptr, Options{TIMEOUT, {CORVANE_KILLED_FILE_IO, c.point}, {}});
      EXPECT_THROW(helper.session().call("copy", nullptr,
                                         Json{{"source", source.string()}, {"target", target.string()},
                                              {"digest", sha256_hex(bytes)}}),
                   Error);
      EXPECT_TRUE(helper.session().broken());
    }
    EXPECT_EQ(fs::exists(target), c.published);
    if (c.published) {
      EXPECT_EQ(test::read_file(target), bytes);
    }
    // What a killed helper leaves is a scratch file that scratch removal knows by its name.
    for (const std::string& name : scratch_in(target.parent_path())) EXPECT_TRUE(scratch_name("objects", name)) << name;
    // One scratch file stays behind in each unpublished case, even "before scratch write", so the
    // file is created before its first bytes. After publication the scratch name is gone.
    EXPECT_EQ(scratch_in(target.parent_path()).size(), c.published ? 0U : 1U);
  }
}

TEST_F(FileOperations, AFullOrReadOnlyDiskKeepsItsErrorNumberAcrossTheWire) {
  // The mounts below need a private mount namespace. Where the answer is false the test ends here,
  // before it mounts anything.
  if (!test::in_private_namespace()) return;
  const std::string bytes(3 * 1048576, 'f');
  const fs::path source = file("big.fits", bytes);
  const fs::path small = folder() / "small";
  test::mount_tmpfs(small, "1m");
  const fs::path read_only = folder() / "read-only";
  test::mount_tmpfs(read_only, "1m");
  // The file system is mounted writable and then remounted read-only, so the mount point is ready
  // before writing is forbidden.
  ASSERT_EQ(::mount(nullptr, read_only.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << errno;
  const auto copy_to = [&](const fs::path& target) {
    return Json{{"source", source.string()}, {"target", target.string()}, {"digest", sha256_hex(bytes)}};
  };
  // Three MiB do not fit on a file system of one MiB, so the copy ends with 28, which is ENOSPC.
  // Its scratch file must be removed, or it would keep the small disk full.
  EXPECT_EQ(error_number([&] { run("copy", copy_to(small / "object")); }), 28);
  EXPECT_TRUE(scratch_in(small).empty());
  auto helper = bounded(nullptr, nullptr, real_helper());
  EXPECT_EQ(error_number([&] { helper.session().call("copy", nullptr, copy_to(small / "object")); }), 28);
  EXPECT_TRUE(scratch_in(small).empty());
  EXPECT_FALSE(fs::exists(small / "object"));
  // 30 is EROFS. It differs from the number of a full disk, so the caller can tell the user which
  // of the two it is.
  EXPECT_EQ(error_number([&] { helper.session().call("copy", nullptr, copy_to(read_only / "object")); }), 30);
  EXPECT_EQ(error_number([&] { atomic_json(read_only / "inventory.json", Json::object()); }), 30);
  EXPECT_EQ(error_number([&] { read_text(small / "missing"); }), 2);
  // The failed requests were answered in the normal way, so the helper is still usable after them.
  EXPECT_FALSE(helper.session().broken());
}

TEST_F(FileOperations, AHelperKilledAtAnyStepOfAPublicationLeavesNoPartialFinalFile) {
  const std::string report(2 * 1048576 + 5, 'r');
  const Json old_value = Json{{"version", "old"}};
  const Json new_value = Json{{"version", "new"}, {"objects", Json::array({1, 2, 3})}};
  for (const char* point : {"before scratch write", "after scratch write", "before scratch sync", "after scratch sync",
                            "before publication", "after publication"}) {
    SCOPED_TRACE(point);
    const fs::path folder_here = folder() / "runs" / point;
    fs::create_directories(folder_here);
    const fs::path text = folder_here / "report.html";
    const fs::path inventory = folder_here / "inventory.json";
    // The inventory exists beforehand and the report does not. The two therefore test different
    // promises: one file is replaced as a whole, the other appears as a whole.
    test::write_file(inventory, old_value.dump());
    {
      auto helper = bounded(nullptr, nullptr, Options{TIMEOUT, {CORVANE_KILLED_FILE_IO, point}, {}});
      EXPECT_THROW(helper.session().call("publish_text", nullptr, Json{{"path", text.string()}, {"content", report}}),
                   Error);
    }
    {
      // The first helper died during the report, so the inventory needs a new one that dies at the
      // same step.
      auto helper = bounded(nullptr, nullptr, Options{TIMEOUT, {CORVANE_KILLED_FILE_IO, point}, {}});
      EXPECT_THROW(helper.session().call("atomic_json", nullptr, Json{{"path", inventory.string()}, {"value", new_value}}),
                   Error);
    }
    // A final name holds the whole old or the whole new content, never a part.
    const bool published = std::string(point) == "after publication";
    EXPECT_EQ(fs::exists(text), published);
    if (fs::exists(text)) {
      EXPECT_EQ(test::read_file(text), report);
    }
    EXPECT_EQ(parse_json(test::read_file(inventory)), published ? new_value : old_value);
  }
}

TEST_F(FileOperations, AHelperKilledAroundADeletionLeavesTheFileWholeOrGone) {
  const fs::path root = folder() / "dest";
  for (const char* point : {"before deletion", "after deletion"}) {
    SCOPED_TRACE(point);
    // The object's name differs between the two rounds, while the scratch file has the same name
    // in both.
    const fs::path object = root / ".corvane-backup" / "objects" / "ab" / (std::string(point) == "after deletion" ? "gone" : "kept");
    const fs::path scratch = object.parent_path() / ".0123456789ab.part";
    test::write_file(object, "object bytes");
    test::write_file(scratch, "partial");
    const StatResult object_status = stat_path(object.string());
    const StatResult scratch_status = stat_path(scratch.string());
    {
      auto helper = bounded(nullptr, nullptr, Options{TIMEOUT, {CORVANE_KILLED_FILE_IO, point}, {}});
      EXPECT_THROW(helper.session().call("checked_unlink", nullptr,
                                         Json{{"path", object.string()}, {"root", (root / ".corvane-backup").string()},
                                              {"size", object_status.size}, {"mtime_ns", object_status.mtime_ns},
                                              {"digest", sha256_hex("object bytes")}}),
                   Error);
    }
    {
      auto helper = bounded(nullptr, nullptr, Options{TIMEOUT, {CORVANE_KILLED_FILE_IO, point}, {}});
      EXPECT_THROW(helper.session().call("unlink_scratch", nullptr,
                                         Json{{"path", scratch.string()}, {"root", root.string()},
                                              {"size", scratch_status.size}, {"mtime_ns", scratch_status.mtime_ns},
                                              {"min_age_seconds", 0}}),
                   Error);
    }
    const bool deleted = std::string(point) == "after deletion";
    EXPECT_EQ(fs::exists(object), !deleted);
    EXPECT_EQ(fs::exists(scratch), !deleted);
    // A file that was not deleted must also be unchanged, so a deletion cut short cannot leave a
    // shortened file behind.
    if (!deleted) {
      EXPECT_EQ(test::read_file(object), "object bytes");
      EXPECT_EQ(test::read_file(scratch), "partial");
    }
    // Clears the scratch file that survived the first round. In the second round it is already
    // gone, and removing a missing file is not an error.
    fs::remove(scratch);
  }
}
