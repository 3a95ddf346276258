// The organiser's two transfers and its one catalogue change: places taken after planning,
// failures that keep the source, take-backs without proof, quarantine stamps, artifacts.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "db/crud.hpp"
#include "domain/fileops/organizer_moves.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/ingest/ingest_fixture.hpp"
#include "platform/file_system.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::organizer;
namespace files = corvane::platform::files;

namespace {

class OrganiserTransfers : public test::IngestTest {
 protected:
  // Removes the hook before the base class cleans up, so simulated errors cannot reach that
  // cleanup or the next test, even when a failed assertion left the test early.
  void TearDown() override {
    files::clear_seam();
    IngestTest::TearDown();
  }
  int64_t frame_id(const std::string& rel) { return std::stoll(frame_value(rel, "id")); }
  // Table and column names are pasted into the statement because SQL cannot bind identifiers, so
  // pass fixed names only. A missing row and a NULL both read as "NULL"; a value that is neither
  // integer nor text makes std::get throw.
  std::string column(int64_t id, const std::string& name, const std::string& table = "frame") {
    const auto value = db().scalar("SELECT " + name + " FROM " + table + " WHERE id = ?", {id});
    if (!value || std::holds_alternative<std::monostate>(*value)) return "NULL";
    if (const auto* number = std::get_if<int64_t>(&*value)) return std::to_string(*number);
    return std::get<std::string>(*value);
  }
  // The frame table as dumped (a volume row's free space changes with the shared disk).
  std::string frames() {
    const std::string all = dump();
    // Relies on the dump's order, with the ignored_path section following the frame section. If
    // the frame heading were absent, substr would throw and the test would fail.
    const size_t start = all.find("# frame\n");
    return all.substr(start, all.find("# ignored_path") - start);
  }
};

// Sets TZ for one test and puts the previous zone back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // Copied into a string at once, because the pointer from getenv may not survive the setenv
    // that follows. tzset then makes the C library read the new zone.
    if (const char* previous = std::getenv("TZ")) previous_ = previous;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // A variable that was not set before is removed again, since an empty TZ is not the same as
  // none.
  ~ZoneScope() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> previous_;
};

}  // namespace

TEST_F(OrganiserTransfers, SameVolumeMoveKeepsTheLocationAndClearsAvailability) {
  capture("in/a.fits", {});
  scan();
  const int64_t id = frame_id("in/a.fits");
  const std::string location = column(id, "storage_location_id");
  const std::string relative = column(id, "relative_path");
  // Records the frame as missing first, so that the move has something to clear.
  db().exec("UPDATE frame SET availability_state = 'missing', availability_evidence_at = '2025-01-01T00:00:00+00:00' "
            "WHERE id = ?",
            {id});
  // The test puts no file at this path; only the catalogue row is under test.
  const fs::path target = tree() / "Projects" / "M 31" / "b.fits";
  ASSERT_TRUE(apply_to_catalogue(db(), id, target));
  EXPECT_EQ(column(id, "storage_location_id"), location);
  // The stored path is relative to the volume, not to the test tree. The check therefore keeps
  // whatever stands before in/a.fits and swaps only that tail.
  EXPECT_EQ(column(id, "relative_path"), relative.substr(0, relative.size() - std::string("in/a.fits").size()) +
                                              "Projects/M 31/b.fits");
  EXPECT_EQ(column(id, "file_name"), "b.fits");
  EXPECT_EQ(column(id, "availability_state"), "NULL");
  EXPECT_EQ(column(id, "availability_evidence_at"), "NULL");
  const std::string once = frames();
  // Applying the same move again must succeed and leave the frame table exactly as it was, so
  // repeating a step does no harm.
  ASSERT_TRUE(apply_to_catalogue(db(), id, target));
  EXPECT_EQ(frames(), once);
  // An unknown id is answered with false and no row is changed; it does not throw.
  EXPECT_FALSE(apply_to_catalogue(db(), id + 1000, target));
  EXPECT_EQ(frames(), once);
  // A frame already at the target keeps what was found out about it since.
  db().exec("UPDATE frame SET availability_state = 'missing', availability_evidence_at = '2025-02-01T00:00:00+00:00' "
            "WHERE id = ?",
            {id});
  ASSERT_TRUE(apply_to_catalogue(db(), id, target));
  EXPECT_EQ(column(id, "availability_state"), "missing");
  EXPECT_EQ(column(id, "availability_evidence_at"), "2025-02-01T00:00:00+00:00");
  EXPECT_EQ(column(id, "file_name"), "b.fits");
}

TEST_F(OrganiserTransfers, QuarantineStampKeepsItsFirstTime) {
  capture("in/a.fits", {});
  scan();
  const int64_t id = frame_id("in/a.fits");
  const fs::path target = tree() / "Quarantine" / "a.fits";
  const Json quarantine{{"run_kind", "quarantine"}};
  const Json restore{{"run_kind", "restore"}};
  // An undo names the kind of run it reverses, and the effect on the stamp follows from both
  // fields.
  const Json undo_quarantine{{"run_kind", "undo"}, {"undoes_kind", "quarantine"}};
  const Json undo_restore{{"run_kind", "undo"}, {"undoes_kind", "restore"}};
  EXPECT_EQ(flag_effect(quarantine), "set");
  EXPECT_EQ(flag_effect(restore), "clear");
  EXPECT_EQ(flag_effect(undo_quarantine), "clear");
  // nullopt means the stamp is left alone, which differs from clearing it. Undoing a restore
  // therefore does not set a stamp.
  EXPECT_EQ(flag_effect(undo_restore), std::nullopt);
  EXPECT_EQ(flag_effect(Json{{"run_kind", "organise"}}), std::nullopt);

  apply_to_catalogue(db(), id, target, flag_effect(quarantine), "2025-01-10T12:00:00+00:00");
  EXPECT_EQ(column(id, "quarantined_at"), "2025-01-10T12:00:00+00:00");
  // A second set with a later time keeps the January stamp, so the row goes on telling when the
  // frame first went into quarantine.
  apply_to_catalogue(db(), id, target, flag_effect(quarantine), "2025-02-01T08:00:00+00:00");
  EXPECT_EQ(column(id, "quarantined_at"), "2025-01-10T12:00:00+00:00");
  // The row moves back to its old place while the stamp stays, because this undo has no effect on
  // it. The next call makes the same move and does clear it.
  apply_to_catalogue(db(), id, tree() / "in" / "a.fits", flag_effect(undo_restore));
  EXPECT_EQ(column(id, "quarantined_at"), "2025-01-10T12:00:00+00:00");
  apply_to_catalogue(db(), id, tree() / "in" / "a.fits", flag_effect(undo_quarantine));
  EXPECT_EQ(column(id, "quarantined_at"), "NULL");
  // Without a recorded time a new stamp takes the current second.
  apply_to_catalogue(db(), id, target, std::string(FLAG_SET));
  EXPECT_EQ(column(id, "quarantined_at"), iso_utc_seconds(clock::now_us()));

  db::Frame frame;
  // A frame without a stamp differs from "set" but already matches "clear"; with a stamp it is the
  // other way round. Where no effect is asked for, nothing differs.
  EXPECT_TRUE(flag_differs(frame, std::string(FLAG_SET)));
  EXPECT_FALSE(flag_differs(frame, std::string(FLAG_CLEAR)));
  frame.quarantined_at = "2025-01-10T12:00:00+00:00";
  EXPECT_TRUE(flag_differs(frame, std::string(FLAG_CLEAR)));
  EXPECT_FALSE(flag_differs(frame, std::nullopt));
}

TEST_F(OrganiserTransfers, OffloadArtifactChangesOnlyItsPlace) {
  capture("in/a.fits", {});
  scan();
  const int64_t location = std::stoll(column(frame_id("in/a.fits"), "storage_location_id"));
  db::PipelineArtifact artifact;
  artifact.storage_location_id = location;
  artifact.relative_path = "work/registered/a_r.xisf";
  artifact.file_name = "a_r.xisf";
  artifact.file_size_bytes = 1234;
  // The insert fills in artifact.id, which the calls below use to find the row.
  db::insert(db(), artifact);
  const Json offload{{"run_kind", "offload"}};
  const Json undo_offload{{"run_kind", "undo"}, {"undoes_kind", "offload"}};
  EXPECT_EQ(catalogue_kind(offload), "offload");
  // An undo resolves to the kind it reverses, so it changes the same table as the run did. Without
  // a kind the frame table is meant.
  EXPECT_EQ(catalogue_kind(undo_offload), "offload");
  EXPECT_EQ(catalogue_model(catalogue_kind(undo_offload)), CatalogueModel::PipelineArtifact);
  EXPECT_EQ(catalogue_model(std::nullopt), CatalogueModel::Frame);

  const fs::path target = tree() / "offloaded" / "a_r.xisf";
  // The kind in the last argument selects the table; the id alone does not say whether a frame or
  // an artifact is meant.
  ASSERT_TRUE(apply_to_catalogue(db(), artifact.id, target, std::string(FLAG_SET), std::nullopt, "offload"));
  EXPECT_EQ(column(artifact.id, "file_name", "pipeline_artifact"), "a_r.xisf");
  // Only the end is compared, since the part before it depends on where the test tree lies on its
  // volume.
  EXPECT_TRUE(column(artifact.id, "relative_path", "pipeline_artifact").ends_with("archive/offloaded/a_r.xisf"));
  EXPECT_EQ(column(artifact.id, "file_size_bytes", "pipeline_artifact"), "1234");
}

TEST_F(OrganiserTransfers, StampReadsATimeWithoutOffsetAsLocalTime) {
  // Fixes the zone so the expected times hold on every machine. Berlin is one hour ahead of UTC in
  // January and two in July, so noon becomes 11:00 and 10:00.
  const ZoneScope zone("Europe/Berlin");
  EXPECT_EQ(stamp("2025-01-10T12:00:00"), "2025-01-10T11:00:00+00:00");
  EXPECT_EQ(stamp("2025-07-10T12:00:00"), "2025-07-10T10:00:00+00:00");
  // An offset in the text wins over the local zone: 12:00 at +02:00 is 10:00 UTC. The fraction is
  // cut off, not rounded up to the next second.
  EXPECT_EQ(stamp("2025-01-10T12:00:00.750+02:00"), "2025-01-10T10:00:00+00:00");
  EXPECT_EQ(stamp(std::nullopt), iso_utc_seconds(clock::now_us()));
  // Text that cannot be read is treated like an absent time: the current second is used and
  // nothing is thrown.
  EXPECT_EQ(stamp("not a time"), iso_utc_seconds(clock::now_us()));
}

TEST_F(OrganiserTransfers, RelativeToVolumeAndUndoFailure) {
  db::StorageLocation location;
  location.last_known_mount = "/media/archive";
  EXPECT_EQ(relative_to_volume("/media/archive/Projects/a.fits", location), "Projects/a.fits");
  // A path outside the known mount only loses its leading slash, and the same happens below when
  // no mount is known.
  EXPECT_EQ(relative_to_volume("/elsewhere/a.fits", location), "elsewhere/a.fits");
  location.last_known_mount.reset();
  EXPECT_EQ(relative_to_volume("/data/a.fits", location), "data/a.fits");

  const manifest::MoveRecord record{7, "/in/a.fits", "/out/a.fits", "rename", std::nullopt, std::nullopt,
                                    "2025-01-01T12:00:00+00:00", 3, 1};
  // Source and target change places, because the undo moves the other way: the record went from
  // /in to /out, so the failed step is /out to /in. The failure gets its own time, while op, item
  // and state stay empty.
  const auto failure = undo_failure(record, "OSError: [Errno 5] Input/output error");
  EXPECT_EQ(failure.frame_id, 7);
  EXPECT_EQ(failure.source, "/out/a.fits");
  EXPECT_EQ(failure.target, "/in/a.fits");
  EXPECT_FALSE(failure.op || failure.item || failure.state);
  EXPECT_FALSE(failure.at.empty());
}

TEST_F(OrganiserTransfers, PlacesTakenAfterPlanningStopTheWholeUnit) {
  bytes("in/a.fits", "frame");
  bytes("in/a_thn.jpg", "thumbnail");
  // A companion goes into the folder of the main target under its own name, so in/a_thn.jpg is
  // headed for out/a_thn.jpg.
  const PlannedMove move{1, tree() / "in/a.fits", tree() / "out/a.fits", {tree() / "in/a_thn.jpg"}, std::nullopt};
  EXPECT_NO_THROW(_refuse_late_arrivals(move));
  // The place for a.fits itself is still free. One taken companion place is enough to refuse the
  // whole unit, so a frame is not parted from its companions.
  bytes("out/a_thn.jpg", "someone else's");
  try {
    _refuse_late_arrivals(move);
    ADD_FAILURE() << "a companion's taken target must refuse the unit";
  } catch (const FileExistsError& e) {
    EXPECT_EQ(e.error_number(), EEXIST);
    EXPECT_NE(std::string(e.what()).find(LATE_ARRIVAL), std::string::npos);
    // The message has to name the file in the way, which here is not the main one.
    EXPECT_NE(std::string(e.what()).find("a_thn.jpg"), std::string::npos);
  }
  // A dangling link counts as taken.
  fs::remove(tree() / "out/a_thn.jpg");
  // fs::exists follows links and would call this place free, so the check has to look at the link
  // itself.
  fs::create_symlink(tree() / "nowhere", tree() / "out/a.fits");
  EXPECT_THROW(_refuse_late_arrivals(move), FileExistsError);
}

TEST_F(OrganiserTransfers, TransferIntoTheAreaAndBack) {
  bytes("in/a.fits", "frame bytes");
  const auto area = destination_area::approve(tree() / "organised");
  const fs::path target = tree() / "organised/M 31/a.fits";
  int announced = 0;
  // The callback must run exactly once per transfer, as the counter checks here and again for the
  // way back.
  const auto transfer = transfer_file(tree() / "in/a.fits", target, &area, [&](file_transfer::Pinned&) { ++announced; });
  EXPECT_EQ(announced, 1);
  EXPECT_FALSE(transfer.digest);  // one file system: a rename
  EXPECT_FALSE(fs::exists(tree() / "in/a.fits"));
  EXPECT_EQ(test::read_file(target), "frame bytes");

  // Builds by hand the proof a take-back needs: both paths, the route to the source folder, and
  // the inode and size of the moved file. The transfer's identity is optional, so the last two
  // stay empty when there is none.
  manifest::RouteRecord route;
  route.source = destination::path_text(tree() / "in/a.fits");
  route.target = destination::path_text(target);
  // Taken from the folder, which is still there, and not from the file, which has already left it.
  route.source_route = destination_area::route_of(tree() / "in");
  route.target_inode = transfer.identity ? std::optional(transfer.identity->file_id) : std::nullopt;
  route.target_size = transfer.identity ? std::optional(transfer.identity->size) : std::nullopt;
  route.evidence = "held";
  int before = 0;
  take_back_transfer(target, tree() / "in/a.fits", tree() / "organised", route, [&](file_transfer::Pinned&) { ++before; });
  EXPECT_EQ(before, 1);
  EXPECT_EQ(test::read_file(tree() / "in/a.fits"), "frame bytes");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(OrganiserTransfers, TakeBackWithoutProofTouchesNothing) {
  bytes("organised/a.fits", "frame");
  manifest::RouteRecord route;
  route.evidence = "unavailable";
  // The note explains why there is no proof, and the refusal must hand it on unchanged as the
  // value "why".
  route.evidence_note = "no proof of the file was captured";
  try {
    take_back_transfer(tree() / "organised/a.fits", tree() / "gone/in/a.fits", tree() / "organised", route);
    ADD_FAILURE() << "a take-back without proof must refuse";
  } catch (const destination::TargetRefusedError& e) {
    EXPECT_EQ(e.issue().code(), "no_proof");
    EXPECT_EQ(e.issue().value("why")->str(), "no proof of the file was captured");
  }
  EXPECT_TRUE(fs::exists(tree() / "organised/a.fits"));
  // The refusal has to come before any folder is made for the way back, otherwise an empty gone/in
  // would be left behind.
  EXPECT_FALSE(fs::exists(tree() / "gone"));
  // Without a note the refusal still gives a reason, using a fixed text.
  route.evidence_note.reset();
  try {
    take_back_transfer(tree() / "organised/a.fits", tree() / "gone/in/a.fits", tree() / "organised", route);
  } catch (const destination::TargetRefusedError& e) {
    EXPECT_EQ(e.issue().value("why")->str(), "no reason recorded");
  }
}

TEST_F(OrganiserTransfers, FailuresInEitherTransferKeepTheSource) {
  struct Case {
    const char* name;
    // Read and write errors only matter when bytes are copied, so those two cases also need cross.
    // The third fails in the rename itself.
    files::Call call;
    int error;
    bool cross;  // the rename reports another file system first, so the move copies
  } cases[] = {
      {"EIO reading the copy", files::Call::read, EIO, true},
      {"ENOSPC writing the copy", files::Call::write, ENOSPC, true},
      {"EIO renaming", files::Call::rename, EIO, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from an empty tree so that no file from the previous one can satisfy or
    // spoil the checks.
    fs::remove_all(tree());
    bytes("in/a.fits", "frame bytes");
    bytes("organised/b.fits", "frame bytes");
    const auto area = destination_area::approve(tree() / "organised");
    // The hook returns an error number to make a call fail, or 0 to let it through. In the cross
    // cases rename and link both report EXDEV, which pushes the move into copying, where the read
    // or write error then strikes.
    files::install_seam({[&](files::Call call, const fs::path&) {
      if (c.cross && (call == files::Call::rename || call == files::Call::link)) return EXDEV;
      return call == c.call ? c.error : 0;
    }});
    // The kind of exception is left open. What counts is the state of the files afterwards.
    EXPECT_ANY_THROW(transfer_file(tree() / "in/a.fits", tree() / "organised/M 31/a.fits", &area));
    EXPECT_ANY_THROW(take_back_transfer(tree() / "organised/b.fits", tree() / "back/b.fits", tree() / "organised",
                                        std::nullopt));
    // Taken out before the checks, so that nothing after this point meets the simulated errors.
    files::clear_seam();
    EXPECT_EQ(test::read_file(tree() / "in/a.fits"), "frame bytes");
    EXPECT_EQ(test::read_file(tree() / "organised/b.fits"), "frame bytes");
    // Nothing may remain under the final name either, since a partial copy there could pass for
    // the finished file.
    EXPECT_FALSE(fs::exists(tree() / "organised/M 31/a.fits"));
    EXPECT_FALSE(fs::exists(tree() / "back/b.fits"));
  }
}
