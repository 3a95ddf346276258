// The safety overview over small catalogues built here, with the existence of mounts, the
// identity of what is mounted there, file stamps and the evidence summary injected; then the
// default stamp on real files and the default mounted identity on a real mount.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/backup/overview/safety.hpp"
#include "domain/ingest/checksum_backfill.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "support/catalogue_test.hpp"
#include "support/private_mounts.hpp"
#include "support/process.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::test {
namespace {

using safety::ProjectSafety;
using safety::SafetyOverview;
using safety::VolumeSafety;

// Three digests that differ from each other. The tests compare them as texts, and no file content
// has to match them.
const std::string H1(64, '1');
const std::string H2(64, '2');
const std::string H3(64, '3');

// Keeps two worlds side by side: the rows in the catalogue, and what the injected functions report
// about mounts, volumes, files and evidence. The helpers volume, frame and copy fill both so that
// they agree; a test then changes one side to create the disagreement it is about. The functions
// from options() read the members when called, so later changes are seen by the next run.
class Safety : public CatalogueTest {
 protected:
  // A catalogue volume mounted at "/mnt/<label>", present and confirmed unless a test says not.
  int64_t volume(const std::string& label, std::optional<std::string> mount = std::string("?")) {
    // "?" asks for the usual mount, "A" giving "/mnt/A". An empty optional is a different request:
    // a volume with no stored mount, which gets no entry in present or mounted.
    if (mount == "?") mount = "/mnt/" + label;
    db::StorageLocation row{.label = label, .volume_id = "fsuuid-" + label, .last_known_mount = mount};
    db::insert(db(), row);
    if (mount) {
      present.insert(*mount);
      mounted[*mount] = row.volume_id;
    }
    return row.id;
  }
  int64_t project(const std::string& name) {
    db::Project row{.name = name};
    db::insert(db(), row);
    return row.id;
  }
  struct FrameSpec {
    std::optional<int64_t> project;
    std::optional<std::string> hash;
    int64_t size = 100;
    std::string type = "light";
    std::optional<std::string> availability;
    // Kept as text, like the column, so that a test can store a time that is no number. The
    // injected stamp is 1000 whatever stands here.
    std::string mtime = "1000";
  };
  // A raw frame whose file on disk still carries its stored stamp.
  int64_t frame(int64_t location, const std::string& rel, const FrameSpec& spec) {
    db::Frame row{.project_id = spec.project,
                  .storage_location_id = location,
                  .relative_path = rel,
                  .file_size_bytes = spec.size,
                  .file_hash = spec.hash,
                  .file_mtime = spec.mtime,
                  .frame_type = spec.type,
                  .availability_state = spec.availability};
    db::insert(db(), row);
    // The path is worked out from the stored row, so the insert has to come first. A path that the
    // rules refuse ends up under the empty text.
    stamps[path_of(row.id)] = {spec.size, 1000};
    return row.id;
  }
  // Builds the path with absolute_source from the stored columns, so the keys of stamps are spelt
  // as that function spells them. It reads the catalogue anew each time: call it before changing a
  // frame's path if the old key is wanted.
  std::string path_of(int64_t frame_id) {
    const auto row = db().query_one(
        "SELECT f.relative_path, l.last_known_mount FROM frame AS f JOIN storage_location AS l "
        "ON l.id = f.storage_location_id WHERE f.id = ?",
        {frame_id});
    return checksum_backfill::absolute_source(row->text(0), row->opt_text(1)).value_or("");
  }
  std::string job(const std::string& id, const std::string& name) {
    db::BackupJob row{.id = id, .name = name, .root = "/media/" + id};
    db::insert(db(), row);
    return id;
  }
  struct CopySpec {
    std::string job;
    std::string root;
    std::string digest;
    int64_t size = 100;
    std::string volume_id;
    std::string verified_at = "2024-05-01T10:00:00+00:00";
    bool proven = true;       // the evidence summary confirms the row
    bool independent = true;  // as stored and as confirmed
  };
  // One evidence row of a verified copy of `frame_id`, and what the summary says of it.
  int64_t copy(int64_t frame_id, const CopySpec& spec) {
    // The target follows the digest: one starting with "11" under root "/media/one" goes to
    // "/media/one/.corvane-backup/objects/11/" plus the whole digest.
    db::BackupEvidence row{.frame_id = frame_id,
                           .job_id = spec.job,
                           .source = path_of(frame_id),
                           .target = spec.root + "/.corvane-backup/objects/" + spec.digest.substr(0, 2) + "/" +
                                     spec.digest,
                           .digest = spec.digest,
                           .size_bytes = spec.size,
                           .volume_id = spec.volume_id,
                           .independent = spec.independent,
                           .verified_at = spec.verified_at};
    db::insert(db(), row);
    // An unproven row is stored like the others but is absent from the summary. Note the different
    // keys: records holds evidence ids, while backed_up and independent hold frame ids, so one
    // good copy marks the frame for its other rows too.
    if (spec.proven) {
      summary.records.insert(row.id);
      summary.backed_up.insert(frame_id);
      if (spec.independent) summary.independent.insert(frame_id);
    }
    return row.id;
  }
  // Empties the catalogue and the injected world for the next case of a table.
  void clear() {
    // Rows that point to others go first: evidence before jobs and frames, scan roots and frames
    // before the projects and locations they name.
    for (const char* table : {"backup_evidence", "backup_job", "scan_root", "frame", "project", "storage_location"}) {
      db().exec(std::string("DELETE FROM ") + table);
    }
    // The injected side has to be emptied with the tables, or a mount or stamp of one case would
    // still answer in the next, where the same labels and paths return.
    present.clear();
    mounted.clear();
    stamps.clear();
    summary = {};
    calls.clear();
  }
  safety::Options options(bool check_files = true) {
    return {.path_exists =
                [this](const std::string& path) {
                  // Each injected function counts its calls, so a test can show that something was
                  // not asked at all.
                  ++calls["exists"];
                  return present.contains(path);
                },
            .mounted_volume_id =
                [this](const std::string& mount) -> std::optional<std::string> {
              ++calls["mounted"];
              const auto found = mounted.find(mount);
              // No entry means that the identity of the mounted volume cannot be told, which is
              // not the same as finding another volume there.
              if (found == mounted.end()) return std::nullopt;
              return found->second;
            },
            .file_stamp =
                [this](const std::string& path) {
                  ++calls["stamp"];
                  const auto found = stamps.find(path);
                  // An unknown path behaves like a file that is gone, with the error kind that the
                  // default stamp gives for one.
                  if (found == stamps.end()) throw FileNotFoundError("[Errno 2] No such file or directory: '" + path + "'");
                  return found->second;
                },
            .check_files = check_files,
            .evidence =
                [this](db::Session&) {
                  ++calls["evidence"];
                  return summary;
                }};
  }
  SafetyOverview run(bool check_files = true) { return safety::overview(db(), options(check_files)); }
  // The reference points into the overview passed in, so that overview has to be kept in a
  // variable while the result is used. A missing name throws, which fails the test with a clear
  // text.
  static const ProjectSafety& project_of(const SafetyOverview& overview, const std::string& name) {
    for (const ProjectSafety& p : overview.projects) {
      if (p.name == name) return p;
    }
    throw std::runtime_error("no project " + name);
  }
  static const VolumeSafety& volume_of(const SafetyOverview& overview, const std::string& label) {
    for (const VolumeSafety& v : overview.volumes) {
      if (v.label == label) return v;
    }
    throw std::runtime_error("no volume " + label);
  }
  // Project "P" with two checksummed files, each on volumes A and B.
  void pair() {
    // Both files have the same relative path on either volume, so a label and a path together pick
    // out one of the four frames in frame_at.
    const int64_t a = volume("A"), b = volume("B"), p = project("P");
    frame(a, "l1.fits", {.project = p, .hash = H1});
    frame(b, "l1.fits", {.project = p, .hash = H1});
    frame(a, "l2.fits", {.project = p, .hash = H2});
    frame(b, "l2.fits", {.project = p, .hash = H2});
  }
  int64_t location_id(const std::string& label) {
    return db().query_one("SELECT id FROM storage_location WHERE label = ?", {label})->integer(0);
  }
  int64_t frame_at(const std::string& label, const std::string& rel) {
    return db().query_one(
                   "SELECT f.id FROM frame AS f JOIN storage_location AS l ON l.id = f.storage_location_id "
                   "WHERE l.label = ? AND f.relative_path = ?",
                   {label, rel})
        ->integer(0);
  }

  // Mount paths that exist. A volume may be listed here and have no entry in mounted, which makes
  // it connected but unconfirmed.
  std::set<std::string> present;
  // Mount path to the identity of the volume found there, compared with the volume_id stored in
  // the catalogue.
  std::map<std::string, std::string> mounted;
  // Absolute path to size and modification time, in that order.
  std::map<std::string, std::pair<int64_t, int64_t>> stamps;
  backup_evidence::EvidenceSummary summary;
  // Calls by function name. Reading a name with [] adds it with zero, so a test for emptiness has
  // to come before such a read.
  std::map<std::string, int> calls;
};

TEST_F(Safety, OneChecksumOnTwoConfirmedVolumesIsOneEvidencedFile) {
  const int64_t a = volume("A"), b = volume("B"), c = volume("C");
  const int64_t p = project("P");
  frame(a, "l1.fits", {.project = p, .hash = H1});
  // The same checksum under another name and with another size. It joins l1.fits as one file on
  // two volumes, and the sizes of 100 and 120 let the byte count show which one is taken.
  frame(b, "l2.fits", {.project = p, .hash = H1, .size = 120});
  frame(a, "l3.fits", {.project = p, .hash = H2});
  frame(a, "l4.fits", {.project = p});
  const SafetyOverview before = run();

  ASSERT_EQ(before.projects.size(), 1U);
  const ProjectSafety& project = before.projects[0];
  // The four frames make three files: H1, H2 and the frame without a checksum. Only H1 stands on
  // two volumes, so one file is verified, and the bytes are 120 + 100 + 100 = 320.
  EXPECT_EQ(project.files, 3);
  EXPECT_EQ(project.hashed_files, 2);
  EXPECT_EQ(project.verified_files, 1);
  EXPECT_EQ(project.recorded_verified_files, 1);
  EXPECT_EQ(project.volume_ids, (std::vector<int64_t>{a, b}));
  EXPECT_EQ(project.volumes, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(project.online_volumes, 2);
  EXPECT_EQ(project.safety, "attention");
  EXPECT_EQ(project.bytes, 320) << "the largest size of each file";
  EXPECT_EQ(project.changed_files, 0);
  EXPECT_EQ(before.files(), 3);
  EXPECT_EQ(before.verified_files(), 1);
  EXPECT_EQ(before.attention_projects(), 1);

  // A dark in no project with the same checksum on a third volume is the same archive file.
  frame(c, "d.fits", {.hash = H1, .type = "dark"});
  const SafetyOverview after = run();
  // A frame without a project must leave the project figures alone, so the two lists are compared
  // whole.
  EXPECT_EQ(after.projects, before.projects);
  EXPECT_EQ(after.archive_files, 3);
  EXPECT_EQ(after.archive_verified_files, 1);
  ASSERT_EQ(after.volumes.size(), 3U);
  EXPECT_EQ(volume_of(after, "A").frames, 3);
  EXPECT_EQ(volume_of(after, "A").projects, 1);
  EXPECT_EQ(volume_of(after, "A").bytes, 300);
  EXPECT_EQ(volume_of(after, "C").frames, 1);
  EXPECT_EQ(volume_of(after, "C").projects, 0);
}

TEST_F(Safety, VerdictsFollowWhatTheVolumesProveNow) {
  struct Case {
    const char* name;
    // A function and not a finished state, because the loop has to empty the catalogue before each
    // case is set up.
    std::function<void()> arrange;
    // The numbers in each row follow this order. Verified asks for two volumes that can be used
    // now, recorded for two volumes in the catalogue, whether they are reachable or not.
    int64_t files, hashed, verified, recorded, online, changed;
    const char* verdict;
  };
  const std::vector<Case> cases = {
      {"one connected volume, no evidence",
       [&] {
         // Two different checksums on one volume: neither has a second place, so verified and
         // recorded are both zero.
         const int64_t a = volume("A"), p = project("P");
         frame(a, "l1.fits", {.project = p, .hash = H1});
         frame(a, "l2.fits", {.project = p, .hash = H2});
       },
       2, 2, 0, 0, 1, 0, "critical"},
      {"every file paired on two confirmed volumes", [&] { pair(); }, 2, 2, 2, 2, 2, 0, "protected"},
      {"one of the two volumes not connected",
       [&] {
         pair();
         // The identity stays in mounted, so it is the missing path alone that takes the volume
         // away. Each file keeps one usable place, which makes verified 0 while recorded stays 2.
         present.erase("/mnt/B");
       },
       2, 2, 0, 2, 1, 0, "attention"},
      {"neither volume connected",
       [&] {
         pair();
         present.clear();
       },
       2, 2, 0, 2, 0, 0, "critical"},
      {"one file rewritten since the scan",
       [&] {
         pair();
         // The size still agrees and the time is 2000 against a stored 1000; one difference is
         // enough. The file counts as changed and loses its verification, while l2.fits keeps its
         // own.
         stamps[path_of(frame_at("A", "l1.fits"))] = {100, 2000};
       },
       2, 2, 1, 2, 2, 1, "attention"},
      {"one file missing on a confirmed volume",
       [&] {
         pair();
         // A missing frame takes away one usable place without being a change. Its volume stays
         // online, hence 2 online and 0 changed.
         db().exec("UPDATE frame SET availability_state = 'missing' WHERE id = ?", {frame_at("B", "l1.fits")});
       },
       2, 2, 1, 2, 2, 0, "attention"},
      {"a project only on a volume that now holds another one",
       [&] {
         const int64_t a = volume("A"), p = project("P");
         frame(a, "l1.fits", {.project = p, .hash = H1});
         // Two frames with one checksum on one volume are one file in one place. The foreign
         // identity then takes the volume out of the online count as well.
         frame(a, "l2.fits", {.project = p, .hash = H1});
         mounted["/mnt/A"] = "fsuuid-other";
       },
       1, 1, 0, 0, 0, 0, "critical"},
      {"a stored time that is no integer",
       [&] {
         pair();
         // A time that cannot be read as an integer allows no comparison. The frame is then
         // neither usable nor changed.
         db().exec("UPDATE frame SET file_mtime = '1000.5' WHERE id = ?", {frame_at("A", "l1.fits")});
       },
       2, 2, 1, 2, 2, 0, "attention"},
      {"a stored path that leaves its volume",
       [&] {
         pair();
         // The path rules refuse this path, so there is no file to stamp. The frame loses its
         // place as usable, and again nothing is reported as changed.
         db().exec("UPDATE frame SET relative_path = '../../etc/l1.fits' WHERE id = ?", {frame_at("A", "l1.fits")});
       },
       2, 2, 1, 2, 2, 0, "attention"},
      {"a file that cannot be read",
       [&] {
         pair();
         // The stamp function now throws for this path. The overview has to go on and count the
         // file as not usable, without failing as a whole.
         stamps.erase(path_of(frame_at("B", "l2.fits")));
       },
       2, 2, 1, 2, 2, 0, "attention"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    c.arrange();
    const SafetyOverview found = run();
    ASSERT_EQ(found.projects.size(), 1U);
    const ProjectSafety& p = found.projects[0];
    EXPECT_EQ(p.files, c.files);
    EXPECT_EQ(p.hashed_files, c.hashed);
    EXPECT_EQ(p.verified_files, c.verified);
    EXPECT_EQ(p.recorded_verified_files, c.recorded);
    EXPECT_EQ(p.online_volumes, c.online);
    EXPECT_EQ(p.changed_files, c.changed);
    EXPECT_EQ(p.safety, c.verdict);
  }
}

TEST_F(Safety, AVolumeIsConfirmedOnlyWhenItsMountHoldsTheStoredVolume) {
  struct Case {
    const char* label;
    // An empty optional has a meaning in each of these fields: no stored mount, no identity to be
    // found, or no answer that could be given. False is kept for a definite no.
    std::optional<std::string> mount;
    bool exists;
    std::optional<std::string> identity;
    std::optional<bool> connected, matches;
  };
  const Case cases[] = {
      {"a", std::nullopt, false, std::nullopt, std::nullopt, std::nullopt},
      {"b", "/mnt/b", false, std::nullopt, false, std::nullopt},
      {"c", "/mnt/c", true, std::nullopt, true, std::nullopt},
      {"d", "/mnt/d", true, "fsuuid-other", true, false},
      {"e", "/mnt/e", true, "fsuuid-e", true, true},
  };
  for (const Case& c : cases) {
    volume(c.label, c.mount);
    // volume() has just registered the mount as present and confirmed. These lines take back what
    // the case does not grant and then set the identity it names, if there is one.
    if (c.mount && !c.exists) present.erase(*c.mount);
    if (c.mount) mounted.erase(*c.mount);
    if (c.mount && c.identity) mounted[*c.mount] = *c.identity;
  }
  const SafetyOverview found = run();
  ASSERT_EQ(found.volumes.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(found.volumes[i].label, cases[i].label) << "by label";
    EXPECT_EQ(found.volumes[i].mount, cases[i].mount);
    EXPECT_EQ(found.volumes[i].connected, cases[i].connected);
    EXPECT_EQ(found.volumes[i].identity_matches, cases[i].matches);
  }
  // The mounts of c, d and e exist. Volume a has no mount and that of b is absent, so neither
  // leads to a question.
  EXPECT_EQ(calls["mounted"], 3) << "only an existing mount is asked who is there";
}

TEST_F(Safety, AVerifiedBackupCopyIsASecondLocationUnderItsDigest) {
  // Outside Windows no identity may be derivable: the catalogue volume is never confirmed.
  const int64_t a = volume("A");
  // The mount still exists but no identity is found for it. The volume counts as online, unlike
  // one that holds a foreign volume, yet its files are not usable.
  mounted.clear();
  const int64_t p = project("P");
  const int64_t f = frame(a, "l1.fits", {.project = p});
  job("j1", "Nightly");
  job("j2", "Weekly");
  copy(f, {.job = "j1", .root = "/media/one", .digest = H1, .volume_id = "fsuuid-dest-1"});
  // The ids expected for the two destinations, which have no storage_location row. They are
  // negative, so they stay apart from the catalogue volume's id and come before it in the sorted
  // lists below.
  const int64_t one = -238505422128268;
  const int64_t two = -16249277574898;

  SafetyOverview found = run();
  ProjectSafety project = found.projects.at(0);
  EXPECT_EQ(volume_of(found, "A").identity_matches, std::nullopt);
  EXPECT_EQ(project.hashed_files, 1) << "hashed under the copy's digest";
  EXPECT_EQ(project.recorded_verified_files, 1);
  EXPECT_EQ(project.verified_files, 0) << "the unconfirmed source does not count";
  EXPECT_EQ(project.volume_ids, (std::vector<int64_t>{one, a}));
  // Names are sorted as texts and ids as numbers, so the two lists do not match by position: the
  // first id is the destination's, the first name the catalogue volume's.
  EXPECT_EQ(project.volumes, (std::vector<std::string>{"A", "Nightly"}));
  EXPECT_EQ(project.online_volumes, 2);
  EXPECT_EQ(project.safety, "attention");

  copy(f, {.job = "j2", .root = "/media/two", .digest = H1, .volume_id = "fsuuid-dest-2"});
  found = run();
  project = found.projects.at(0);
  // Two destinations are two usable places, so the file is verified even though its source volume
  // is still unconfirmed.
  EXPECT_EQ(project.verified_files, 1);
  EXPECT_EQ(project.volume_ids, (std::vector<int64_t>{one, two, a}));
  EXPECT_EQ(project.safety, "protected");

  // One destination, and the source's own volume confirmed: usable on both.
  mounted["/mnt/A"] = "fsuuid-A";
  // The set is ordered, so its last element is the row of the second copy. That row stays in the
  // catalogue but is no longer proven. The frame has no checksum of its own and is counted under
  // the digest of the remaining copy.
  summary.records.erase(std::prev(summary.records.end()));
  found = run();
  project = found.projects.at(0);
  EXPECT_EQ(project.volume_ids, (std::vector<int64_t>{one, a}));
  EXPECT_EQ(project.verified_files, 1);
  EXPECT_EQ(project.safety, "protected");
  EXPECT_EQ(found.archive_verified_files, 1);

  // A source missing on its confirmed volume is no usable source beside its copy.
  db().exec("UPDATE frame SET availability_state = 'missing' WHERE id = ?", {f});
  // The destination is then the one usable place left, and a file needs two.
  EXPECT_EQ(run().projects.at(0).verified_files, 0);
}

TEST_F(Safety, BackupVolumesAreMadeFromTheProvenIndependentEvidence) {
  const int64_t a = volume("A");
  const int64_t p = project("P");
  const int64_t f1 = frame(a, "l1.fits", {.project = p, .hash = H1});
  const int64_t f2 = frame(a, "l2.fits", {.project = p, .hash = H2});
  const int64_t f3 = frame(a, "d3.fits", {.hash = H3, .type = "dark"});
  job("j1", "Alpha job");
  job("j2", "Beta job");
  // Two jobs writing to one volume: the lowest evidence row names it.
  copy(f2, {.job = "j2", .root = "/media/one/beta", .digest = H2, .size = 20, .volume_id = "fsuuid-dest-1",
            .verified_at = "2024-05-15T08:00:00+00:00"});
  copy(f1, {.job = "j1", .root = "/media/one", .digest = H1, .size = 10, .volume_id = "fsuuid-dest-1"});
  copy(f2, {.job = "j1", .root = "/media/one", .digest = H2, .size = 20, .volume_id = "fsuuid-dest-1",
            .verified_at = "2024-06-02T09:30:00+00:00"});
  copy(f3, {.job = "j1", .root = "/media/one", .digest = H3, .size = 30, .volume_id = "fsuuid-dest-1"});
  // Rows that prove no independent copy add nothing.
  job("j3", "Other job");
  copy(f1, {.job = "j3", .root = "/media/three", .digest = H1, .volume_id = "fsuuid-dest-3", .proven = false});
  // Proven as a row, but on a disk that is not independent. Its frame is already in the summary's
  // independent set through the earlier copies, so only the flag of the row itself can keep it
  // out.
  db::BackupEvidence same_disk = *db::get<db::BackupEvidence>(db(), copy(f2, {.job = "j3",
                                                                              .root = "/media/three",
                                                                              .digest = H2,
                                                                              .volume_id = "fsuuid-dest-3",
                                                                              .independent = false}));
  EXPECT_FALSE(same_disk.independent);

  const SafetyOverview found = run();
  // The volume of the third job is absent. The backup volume comes after the one from the
  // catalogue, which the index below relies on.
  ASSERT_EQ(found.volumes.size(), 2U);
  const VolumeSafety& backup = found.volumes[1];
  EXPECT_EQ(backup.location_id, -238505422128268);
  EXPECT_EQ(backup.label, "Beta job");
  EXPECT_EQ(backup.mount, "/media/one/beta");
  EXPECT_EQ(backup.connected, true);
  EXPECT_EQ(backup.identity_matches, true);
  // Four evidence rows for three frames: f2 was copied by both jobs. The dark has no project,
  // which leaves one project, and the digests add up to 10 + 20 + 30 = 60 bytes.
  EXPECT_EQ(backup.frames, 3);
  EXPECT_EQ(backup.projects, 1);
  EXPECT_EQ(backup.bytes, 60) << "each digest once";
  EXPECT_EQ(backup.total_bytes, std::nullopt);
  EXPECT_EQ(backup.free_bytes, std::nullopt);
  // The latest verification time among the rows stands in for a scan time, here that of the second
  // copy of f2.
  EXPECT_EQ(backup.last_scanned_at, "2024-06-02T09:30:00+00:00");
  const ProjectSafety& project = found.projects.at(0);
  EXPECT_EQ(project.volume_ids, (std::vector<int64_t>{backup.location_id, a}));
  // Three names for two ids: both jobs write to the same volume and are named, while the volume is
  // counted once.
  EXPECT_EQ(project.volumes, (std::vector<std::string>{"A", "Alpha job", "Beta job"}));
  EXPECT_EQ(project.safety, "protected");
  EXPECT_EQ(found.archive_files, 3);
  EXPECT_EQ(found.archive_verified_files, 3);
}

// A stored path is stamped at the place the full path rules give it, whichever way it is spelt;
// one they refuse is not stamped at all.
TEST_F(Safety, AFrameIsStampedWhereThePathRulesPutIt) {
  // Plain paths, doubled slashes, dot parts in several positions, absolute and parent paths, a
  // backslash, a drive letter, and names that merely begin with dots. The last group looks like a
  // special part without being one.
  const char* relatives[] = {"night/l1.fits",  "l1.fits",         "night//l1.fits", "./night/l1.fits",
                             "night/./l1.fits", "night/../l1.fits", "../l1.fits",     "/abs/l1.fits",
                             "night/",          "night\\l1.fits",   "c:night/l1.fits", "...",
                             ".hidden/l1",      "night/..l1",       "..night/l1",     "night/.",
                             "night/..",        "",                 "a/b/c/d/e/f.fits"};
  // With and without a final slash, which must not lead to a doubled slash or to another path.
  for (const char* mount : {"/mnt/A", "/mnt/A/"}) {
    for (const char* relative : relatives) {
      SCOPED_TRACE(std::string(relative) + " under " + mount);
      clear();
      const int64_t a = volume("A", std::string(mount));
      frame(a, relative, {.project = project("P"), .hash = H1});
      std::vector<std::string> asked;
      safety::Options stamped = options();
      // Replaces the injected stamp by one that records each path and returns the stored size and
      // time. Lookup by key cannot interfere here, so the recorded spelling is exactly the one the
      // overview used.
      stamped.file_stamp = [&](const std::string& path) {
        asked.push_back(path);
        return std::pair<int64_t, int64_t>{100, 1000};
      };
      safety::overview(db(), stamped);
      const std::optional<std::string> expected = checksum_backfill::absolute_source(relative, std::string(mount));
      // Comparing the whole list shows the spelling and also the number of calls: one for a path
      // that is accepted, none for one that is refused.
      EXPECT_EQ(asked, expected ? std::vector<std::string>{*expected} : std::vector<std::string>{});
    }
  }
}

TEST_F(Safety, WithoutFileChecksNoFileDriveOrEvidenceIsAsked) {
  EXPECT_EQ(run(), SafetyOverview{}) << "an empty catalogue";
  EXPECT_EQ(run(false), SafetyOverview{});
  pair();
  const int64_t p = project("Q");
  const int64_t f = frame(location_id("A"), "q.fits", {.project = p, .hash = H3});
  job("j1", "Nightly");
  copy(f, {.job = "j1", .root = "/media/one", .digest = H3, .volume_id = "fsuuid-dest-1"});
  for (const char* label : {"A", "B"}) {
    // The newer time is inserted first, so taking the last row read would give January. The time
    // serves as the relative path too, which keeps the two rows of a volume different.
    for (const char* when : {"2024-02-01T00:00:00+00:00", "2024-01-01T00:00:00+00:00"}) {
      db::ScanRoot scanned{.storage_location_id = location_id(label), .relative_path = when, .last_scanned_at = when};
      db::insert(db(), scanned);
    }
  }
  // The first run in this test used the injected functions and left counts behind; without this
  // the check below would fail.
  calls.clear();

  const SafetyOverview found = run(false);
  EXPECT_TRUE(calls.empty()) << calls.size();
  ASSERT_EQ(found.volumes.size(), 2U) << "no backup volume";
  for (const VolumeSafety& v : found.volumes) {
    EXPECT_EQ(v.connected, std::nullopt);
    EXPECT_EQ(v.identity_matches, std::nullopt);
    EXPECT_EQ(v.last_scanned_at, "2024-02-01T00:00:00+00:00");
  }
  ASSERT_EQ(found.projects.size(), 2U);
  // Nothing is confirmed without the file checks, so even the pair on two volumes gets the lowest
  // verdict.
  for (const ProjectSafety& project : found.projects) EXPECT_EQ(project.safety, "critical");
  EXPECT_EQ(project_of(found, "P").files, 2) << "names, sizes and volumes are still read";
  EXPECT_EQ(project_of(found, "P").volumes, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(found.archive_files, 3);
  EXPECT_EQ(found.archive_verified_files, 0);
}

TEST_F(Safety, ProjectsGoByVerdictThenFoldedNameKeepingTheirOrderOnTies) {
  pair();
  // There is no WHERE clause, so this has to run while P is still the one project in the table.
  db().exec("UPDATE project SET name = 'beta'");
  const int64_t a = location_id("A"), b = location_id("B");
  // The lower-case name is created first and so gets the lower id. Both names fold to the same
  // text, and the order of the tie then shows whether ids or names decide.
  const int64_t lower = project("m 31");
  const int64_t upper = project("M 31");
  const int64_t alpha = project("Alpha");
  const int64_t zeta = project("zeta");
  frame(a, "m1.fits", {.project = lower, .hash = H3});
  frame(a, "m2.fits", {.project = upper, .hash = H3});
  frame(a, "a.fits", {.project = alpha, .hash = H3});
  // The checksum also stands on both volumes in the first project, but a project is judged by its
  // own frames. Zeta therefore has no verified file, only frames on two connected volumes, which
  // gives it "attention".
  frame(b, "z1.fits", {.project = zeta, .hash = H1});
  frame(a, "z2.fits", {.project = zeta});
  const SafetyOverview found = run();
  std::vector<std::string> names;
  for (const ProjectSafety& p : found.projects) names.push_back(p.name);
  // "M 31" comes first in the catalogue's name order, whatever the ids say.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "M 31", "m 31", "zeta", "beta"}));
  EXPECT_EQ(found.critical_projects(), 3);
  EXPECT_EQ(found.attention_projects(), 1);
  EXPECT_EQ(found.protected_projects(), 1);
}

// The counts recomputed the plain way, straight from the rules, with ordered maps and sets and
// texts as keys: what the overview counts through dense numbers and flat tables must agree.
struct PlainTally {
  int64_t files = 0, bytes = 0, hashed = 0, verified = 0, recorded = 0, changed = 0;
  // Lets a test compare a whole project at once and see all six numbers if one differs.
  bool operator==(const PlainTally&) const = default;
};
struct PlainCounts {
  // The projects of the fixture have different names; two with the same name would be added
  // together here.
  std::map<std::string, PlainTally> projects;  // by name
  int64_t archive_files = 0, archive_verified = 0;
};

// Reads the tables and the injected members directly and applies the rules step by step: confirm
// the volumes, judge each frame, collect changed checksums, then gather places per file and count
// them. It borrows absolute_source, parse_int and backup_volume_id, so errors in those three are
// not found by this comparison.
class SafetyRecount : public Safety {
 protected:
  PlainCounts recount() {
    std::map<int64_t, std::pair<std::optional<std::string>, bool>> locations;  // mount, confirmed
    for (const db::Row& row : db().query("SELECT id, volume_id, last_known_mount FROM storage_location")) {
      const std::optional<std::string> mount = row.opt_text(2);
      const auto identity = mount ? mounted.find(*mount) : mounted.end();
      // Confirmed takes four things: a stored mount, a path that exists, an identity found there,
      // and equality with the stored volume id.
      const bool confirmed = mount && present.contains(*mount) && identity != mounted.end() &&
                             identity->second == row.text(1);
      locations[row.integer(0)] = {mount, confirmed};
    }
    std::map<int64_t, std::string> projects;
    for (const db::Row& row : db().query("SELECT id, name FROM project")) projects[row.integer(0)] = row.text(1);
    struct Copy {
      std::string digest;
      int64_t size;
      int64_t volume;
    };
    std::map<int64_t, std::vector<Copy>> copies;
    // The order matters: the first copy listed for a frame later gives the digest under which its
    // source is counted.
    for (const db::Row& row : db().query("SELECT id, frame_id, digest, size_bytes, volume_id FROM backup_evidence "
                                         "WHERE valid AND independent ORDER BY id")) {
      // Both have to hold: the summary confirms this row, and it counts the frame as independently
      // copied.
      if (!summary.records.contains(row.integer(0)) || !summary.independent.contains(row.integer(1))) continue;
      copies[row.integer(1)].push_back({row.text(2), row.integer(3), safety::backup_volume_id(row.text(4))});
    }
    struct Frame {
      int64_t id;
      std::optional<int64_t> project;
      int64_t location;
      std::optional<std::string> hash;
      int64_t size;
      // Usable and changed exclude each other. Both stay false when no comparison was possible,
      // and then the frame is still a recorded place but proves nothing.
      bool confirmed_source = false, usable = false, changed = false;
    };
    std::vector<Frame> frames;
    for (const db::Row& row : db().query("SELECT id, project_id, storage_location_id, relative_path, file_size_bytes, "
                                         "file_hash, file_mtime, availability_state FROM frame "
                                         "WHERE processing_origin IS NULL ORDER BY id")) {
      Frame f{row.integer(0), row.opt_integer(1), row.integer(2), row.opt_text(5), row.opt_integer(4).value_or(0)};
      // An empty checksum is treated as none. Otherwise every frame with an empty text would be
      // taken for the same file.
      if (f.hash && f.hash->empty()) f.hash.reset();
      const auto location = locations.find(f.location);
      if (location == locations.end() || !location->second.second || row.opt_text(7) == "missing") {
        // The frame is kept with its flags false, because recorded places count even where the
        // volume is unreachable or the file is missing.
        frames.push_back(f);
        continue;
      }
      f.confirmed_source = true;
      const std::optional<long long> mtime = row.is_null(6) ? std::nullopt : parse_int(row.text(6));
      const std::optional<std::string> path = checksum_backfill::absolute_source(row.text(3), location->second.first);
      const auto stamp = path ? stamps.find(*path) : stamps.end();
      // The size is tested for null separately, since it was read as 0 above and would otherwise
      // match an empty file. Equal size and time set usable, a difference sets changed: 100 and
      // 999 against a stored 100 and 1000 is a change, although the file's time is the older one.
      if (f.hash && !row.is_null(4) && mtime && stamp != stamps.end()) {
        (stamp->second == std::pair<int64_t, int64_t>{f.size, *mtime} ? f.usable : f.changed) = true;
      }
      frames.push_back(f);
    }
    // A changed file casts doubt on its checksum wherever that stands. The doubt is kept per
    // project for the project counts and once overall for the archive.
    std::map<int64_t, std::set<std::string>> changed_sums;
    std::set<std::string> all_changed;
    PlainCounts out;
    for (const Frame& f : frames) {
      // A rewritten frame with a backup does not discredit its checksum, because the copy still
      // holds the recorded bytes.
      if (!f.changed || summary.backed_up.contains(f.id)) continue;
      all_changed.insert(*f.hash);
      if (f.project) changed_sums[*f.project].insert(*f.hash);
      // This counts frames, while the sets above hold checksums: two rewritten frames with one
      // checksum are two changes.
      if (f.project && projects.contains(*f.project)) ++out.projects[projects[*f.project]].changed;
    }
    struct Key {
      int64_t size = 0;
      // Sets of volume ids, so several frames on one volume are one place. The last two differ in
      // which changed checksums they leave out, those of the project or those of the whole
      // archive.
      std::set<int64_t> at, usable_at, usable_in_archive;
    };
    std::map<std::pair<int64_t, std::string>, Key> keys;  // (project, digest or "#" frame id)
    std::map<std::string, Key> archive;
    for (const Frame& f : frames) {
      struct Place {
        int64_t location;
        std::optional<std::string> digest;
        int64_t size;
        bool usable;
      };
      std::vector<Place> places;
      const auto found = copies.find(f.id);
      if (found == copies.end()) {
        // Without a counted copy the frame is a single place under its own checksum, or under its
        // id if it has none.
        places.push_back({f.location, f.hash, f.size, f.usable});
      } else {
        // With copies, the source is counted under the digest of the first copy, even if its own
        // checksum says otherwise, and a confirmed volume is enough for it to be usable. Each copy
        // then adds a place under its own digest, so one frame can contribute to two files.
        places.push_back({f.location, found->second.front().digest, f.size, f.confirmed_source});
        for (const Copy& c : found->second) places.push_back({c.volume, c.digest, c.size, true});
      }
      // A frame without a project, or one whose project or location row does not exist, is counted
      // for the archive only.
      const bool counted = f.project && locations.contains(f.location) && projects.contains(*f.project);
      for (const Place& place : places) {
        // The "#" keeps frames without a checksum apart from each other and from the digests. The
        // count below uses it to leave them out of the hashed files.
        const std::string name = place.digest ? *place.digest : "#" + std::to_string(f.id);
        Key& a = archive[name];
        a.at.insert(place.location);
        // Checked against the changed checksums of all projects. H3, rewritten in P2, thus cannot
        // be verified in the archive, while P3 can still verify its own copied frame with H3.
        if (place.usable && place.digest && !all_changed.contains(*place.digest)) {
          a.usable_in_archive.insert(place.location);
        }
        if (!counted) continue;
        Key& k = keys[{*f.project, name}];
        // The largest size seen for a file counts: for places of 100, 100 and 90 bytes that is
        // 100.
        k.size = std::max(k.size, place.size);
        k.at.insert(place.location);
        if (place.usable && !(place.digest && changed_sums[*f.project].contains(*place.digest))) {
          k.usable_at.insert(place.location);
        }
      }
    }
    for (const auto& [at, k] : keys) {
      PlainTally& t = out.projects[projects[at.first]];
      ++t.files;
      t.bytes += k.size;
      if (at.second.starts_with("#")) continue;
      ++t.hashed;
      // Two different volumes are the threshold for both counts; they differ in whether the places
      // have to be usable.
      t.verified += k.usable_at.size() >= 2 ? 1 : 0;
      t.recorded += k.at.size() >= 2 ? 1 : 0;
    }
    out.archive_files = static_cast<int64_t>(archive.size());
    for (const auto& [name, k] : archive) out.archive_verified += k.usable_in_archive.size() >= 2 ? 1 : 0;
    return out;
  }
};

TEST_F(SafetyRecount, CountsAgreeWithAPlainRecount) {
  // The same letter in both cases gives two texts that stand for one number if read as
  // hexadecimal. They have to stay two files.
  const std::string upper(64, 'A'), lower(64, 'a'), odd = "not a checksum", h4(64, '4');
  struct Case {
    const char* name;
    bool sparse_ids;      // one frame id far beyond the others
    bool crossed_copies;  // evidence ids run against frame ids, one frame's copies differ
  } cases[] = {{"dense frame ids", false, false},
               {"sparse frame ids", true, false},
               {"copies met against frame order", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    const int64_t a = volume("A"), b = volume("B"), gone = volume("Gone"), other = volume("Other");
    const int64_t nowhere = volume("Nowhere", std::nullopt);
    // Two ways for a volume to be unconfirmed: its path does not exist, or something else is
    // mounted there. Their frames remain recorded places.
    present.erase("/mnt/Gone");
    mounted["/mnt/Other"] = "fsuuid-someone-else";
    const int64_t p1 = project("P1"), p2 = project("P2"), p3 = project("P3");
    // A digest shared by two projects and several volumes.
    frame(a, "p1/h1.fits", {.project = p1, .hash = H1});
    frame(b, "p1/h1.fits", {.project = p1, .hash = H1});
    frame(a, "p2/h1.fits", {.project = p2, .hash = H1});
    frame(gone, "p2/h1.fits", {.project = p2, .hash = H1});
    frame(other, "p2/h1b.fits", {.project = p2, .hash = H1});
    // Missing: recorded so, and a file that is no longer there.
    frame(a, "p1/h2.fits", {.project = p1, .hash = H2});
    frame(b, "p1/h2.fits", {.project = p1, .hash = H2, .availability = "missing"});
    const int64_t vanished = frame(b, "p3/h2.fits", {.project = p3, .hash = H2});
    // The row still looks normal and only the file is gone, in contrast to the frame marked as
    // missing just before.
    stamps.erase(path_of(vanished));
    // Only the word "missing" itself marks a file missing, stored as text or as bytes; the other
    // findings are read like an absent one. A checksum stored as bytes reads as its text.
    frame(a, "p1/present.fits", {.project = p1, .hash = H2, .availability = "present"});
    frame(b, "p1/capital.fits", {.project = p1, .hash = H2, .availability = "Missing"});
    const int64_t bytes_missing = frame(b, "p3/bytes-missing.fits", {.project = p3, .hash = H1});
    db().exec("UPDATE frame SET availability_state = CAST('missing' AS BLOB) WHERE id = ?", {bytes_missing});
    const int64_t bytes_hash = frame(a, "p3/bytes-hash.fits", {.project = p3, .hash = H3});
    // The cast changes the storage type and not the bytes, so the value has to be read as the same
    // checksum as before.
    db().exec("UPDATE frame SET file_hash = CAST(file_hash AS BLOB) WHERE id = ?", {bytes_hash});
    // Rewritten after the scan: once without a copy, once with one.
    const int64_t rewritten = frame(a, "p2/h3.fits", {.project = p2, .hash = H3});
    // One below the stored time: any difference counts as a change, not only a newer file.
    stamps[path_of(rewritten)] = {100, 999};
    frame(b, "p2/h3.fits", {.project = p2, .hash = H3});
    const int64_t rewritten_copied = frame(b, "p3/h3.fits", {.project = p3, .hash = H3, .size = 50});
    stamps[path_of(rewritten_copied)] = {50, 999};
    // Texts that are not lowercase hexadecimal stay apart from those that are.
    frame(a, "p3/upper.fits", {.project = p3, .hash = upper});
    frame(b, "p3/lower.fits", {.project = p3, .hash = lower});
    frame(a, "p3/odd.fits", {.project = p3, .hash = odd});
    frame(b, "p3/odd.fits", {.project = p3, .hash = odd});
    frame(b, "p3/empty.fits", {.project = p3, .hash = std::string()});
    // Stored paths and times that take the long way, or lead nowhere.
    frame(a, "./p1/../p1//odd path.fits", {.project = p1, .hash = H2, .mtime = " 1000 "});
    // The path rules refuse this path, so the frame is not usable, but it is still a recorded
    // place for H1.
    frame(b, "../outside.fits", {.project = p1, .hash = H1});
    frame(b, "p1/no-time.fits", {.project = p1, .hash = H1, .mtime = "later"});
    frame(nowhere, "p1/h1.fits", {.project = p1, .hash = H1});
    // Without checksum: a file of its own, unless a verified copy names its digest.
    frame(a, "p1/plain.fits", {.project = p1});
    const int64_t saved = frame(a, "p3/saved.fits", {.project = p3});
    const int64_t dark = frame(b, "darks/d.fits", {.hash = H2, .type = "dark"});
    const int64_t artifact = frame(a, "out/stack.fits", {.project = p1, .hash = H1});
    // Processed frames are left out of the project and archive counts. Its checksum is one that
    // others share, so counting it by mistake could go unnoticed in the number of files, but not
    // in its project's bytes or places.
    db().exec("UPDATE frame SET processing_origin = 'stack' WHERE id = ?", {artifact});
    // This id does not fit in 32 bits. The dark is the frame to move because no evidence row
    // points to it and its old id is not used again below.
    if (c.sparse_ids) db().exec("UPDATE frame SET id = 5000000000 WHERE id = ?", {dark});
    job("j1", "Job one");
    job("j2", "Job two");
    copy(saved, {.job = "j1", .root = "/media/one", .digest = h4, .volume_id = "fsuuid-dest-1"});
    copy(saved, {.job = "j2", .root = "/media/two", .digest = h4, .size = 90, .volume_id = "fsuuid-dest-2"});
    copy(rewritten_copied, {.job = "j1", .root = "/media/one", .digest = H3, .size = 50, .volume_id = "fsuuid-dest-1"});
    // Not proven, so the frame stays what it was: a file that cannot be found, with no second
    // place.
    copy(vanished, {.job = "j2", .root = "/media/two", .digest = H2, .volume_id = "fsuuid-dest-2", .proven = false});
    // A copy whose digest differs from its frame's, one that is no hexadecimal text at all.
    const int64_t odd_copied = frame(a, "p3/odd-copied.fits", {.project = p3, .hash = odd});
    copy(odd_copied, {.job = "j1", .root = "/media/one", .digest = std::string(64, '0'), .volume_id = "fsuuid-dest-1"});

    if (c.crossed_copies) {
      // The first copy of a frame gives its source row's digest: the order within a frame holds.
      const std::string h5(64, '5'), h6(64, '6');
      const int64_t early = frame(b, "p1/early.fits", {.project = p1, .hash = h6});
      const int64_t late = frame(a, "p1/late.fits", {.project = p1});
      // Evidence ids now alternate between the two frames: late, early, late, although early has
      // the lower frame id. The source of late has to be counted under h5, from its first copy,
      // while its second copy adds a place under h6.
      copy(late, {.job = "j1", .root = "/media/one", .digest = h5, .volume_id = "fsuuid-dest-1"});
      copy(early, {.job = "j1", .root = "/media/one", .digest = h6, .volume_id = "fsuuid-dest-1"});
      copy(late, {.job = "j2", .root = "/media/two", .digest = h6, .volume_id = "fsuuid-dest-2"});
    }

    const PlainCounts expected = recount();
    const SafetyOverview found = run();
    // The sizes are compared first, so that a project found on one side only is noticed. The loop
    // then looks each one up by name.
    ASSERT_EQ(found.projects.size(), expected.projects.size());
    for (const ProjectSafety& p : found.projects) {
      SCOPED_TRACE(p.name);
      EXPECT_EQ((PlainTally{p.files, p.bytes, p.hashed_files, p.verified_files, p.recorded_verified_files,
                            p.changed_files}),
                expected.projects.at(p.name));
    }
    EXPECT_EQ(found.archive_files, expected.archive_files);
    EXPECT_EQ(found.archive_verified_files, expected.archive_verified);
    // The fixture reaches what it is meant to: evidenced, rewritten and shared files.
    EXPECT_GT(expected.archive_verified, 2);
    EXPECT_EQ(expected.projects.at("P2").changed, 1);
    EXPECT_GT(expected.projects.at("P3").verified, 0);
  }
}

// The per-volume figures against the catalogue's own grouped counts, sums and distinct counts,
// including values the fold must leave to the catalogue: a size that is text, a fraction, a
// negative one.
TEST_F(Safety, VolumeFiguresAgreeWithGroupedReadsOfTheCatalogue) {
  struct Case {
    const char* name;
    // Written into the statement as SQL text, so quotes make it a text and a decimal point a
    // fraction. The integer field of the frame struct could hold neither.
    const char* odd_size;  // set on one frame of volume B, or none
    bool processed;        // that frame is a processed one
  } cases[] = {{"whole sizes", nullptr, false},
               {"a size that is text", "'large'", true},
               {"a fractional size", "2.75", false},
               {"a negative size", "-40", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    const int64_t a = volume("A"), b = volume("B"), gone = volume("Gone"), empty = volume("Empty");
    present.erase("/mnt/Gone");
    const int64_t p1 = project("P1"), p2 = project("P2");
    // One project's frames come and go across volumes; frames without project or size; processed
    // frames count as frames and bytes, not for projects.
    frame(a, "1.fits", {.project = p1, .hash = H1, .size = 10});
    frame(b, "1.fits", {.project = p1, .hash = H1, .size = 10});
    frame(a, "2.fits", {.project = p2, .hash = H2, .size = 20});
    // A third frame on volume A for a project that already has one there. It must not raise the
    // number of projects, even with a frame of the other project read in between.
    frame(a, "3.fits", {.project = p1, .size = 30});
    frame(b, "dark.fits", {.hash = H3, .size = 40, .type = "dark"});
    frame(gone, "4.fits", {.project = p2, .hash = H2, .size = 20});
    const int64_t unsized = frame(a, "5.fits", {.project = p2});
    // SUM passes over a null size while COUNT(*) still counts the row, so the overview has to do
    // the same.
    db().exec("UPDATE frame SET file_size_bytes = NULL WHERE id = ?", {unsized});
    const int64_t stacked = frame(b, "out/stack.fits", {.project = p2, .hash = H1, .size = 500});
    db().exec("UPDATE frame SET processing_origin = 'stack' WHERE id = ?", {stacked});
    const int64_t odd = frame(b, "odd.fits", {.project = p1, .size = 7});
    if (c.processed) db().exec("UPDATE frame SET processing_origin = 'stack' WHERE id = ?", {odd});
    if (c.odd_size) db().exec(std::string("UPDATE frame SET file_size_bytes = ") + c.odd_size + " WHERE id = ?", {odd});

    // Turns a two-column result into a map from location id to value. Reading it with [] gives 0
    // for a volume that no group covers, which is what the empty volume should show.
    const auto grouped = [&](const std::string& sql) {
      std::map<int64_t, int64_t> values;
      for (const db::Row& row : db().query(sql)) values[row.integer(0)] = row.integer(1);
      return values;
    };
    auto frames = grouped("SELECT storage_location_id, COUNT(*) FROM frame GROUP BY storage_location_id");
    // Distinct projects per volume, without processed frames. The frame and byte counts around it
    // include them.
    auto projects = grouped(
        "SELECT storage_location_id, COUNT(DISTINCT project_id) FROM frame "
        "WHERE project_id IS NOT NULL AND processing_origin IS NULL GROUP BY storage_location_id");
    auto bytes = grouped("SELECT storage_location_id, SUM(file_size_bytes) FROM frame GROUP BY storage_location_id");
    const SafetyOverview found = run();
    ASSERT_EQ(found.volumes.size(), 4U);
    for (const VolumeSafety& v : found.volumes) {
      SCOPED_TRACE(v.label);
      EXPECT_EQ(v.frames, frames[v.location_id]);
      EXPECT_EQ(v.projects, projects[v.location_id]);
      EXPECT_EQ(v.bytes, bytes[v.location_id]);
    }
    // The fixture reaches what it is meant to.
    EXPECT_EQ(frames[b], 4);
    EXPECT_EQ(projects[a], 2);
    EXPECT_EQ(projects[empty], 0);
    if (!c.odd_size) {
      // Volume B holds 10 + 40 + 500 + 7 = 557 bytes, the processed frame included. With an odd
      // size the sum differs, so this number is checked for whole sizes only.
      EXPECT_EQ(bytes[b], 557);
    }
  }
}

TEST_F(Safety, AVolumeWhoseBytesPassSixtyFourBitsFailsAsTheCatalogueDoes) {
  const int64_t a = volume("A");
  // Together the two sizes are one more than a signed 64-bit integer holds. SQLite reports such a
  // sum of integers as an error, and the overview has to fail too instead of giving a wrapped
  // number.
  frame(a, "1.fits", {.size = std::numeric_limits<int64_t>::max()});
  frame(a, "2.fits", {.size = 1});
  EXPECT_ANY_THROW(db().query("SELECT SUM(file_size_bytes) FROM frame"));
  EXPECT_ANY_THROW(run());
}

TEST(SafetyIdentity, FilesAreCountedByChecksumElseByFrame) {
  using safety::IdentityRow;
  // Each row gives the frame id, the location id, the checksum and whether the place is usable.
  const std::vector<IdentityRow> rows = {
      {1, 10, H1, true}, {2, 11, H1, true},   // one file, two usable places
      {3, 10, H2, true}, {4, 10, H2, true},   // one file, one place
      {5, 10, std::nullopt, true}, {6, 11, std::nullopt, true},  // two files without a checksum
      {7, 10, H3, true}, {8, 11, H3, false},  // one usable place only
  };
  // Five files: H1, H2, H3 and the two frames without a checksum. H1 is the one with usable places
  // at both 10 and 11, hence 1.
  EXPECT_EQ(safety::_identity_summary(rows), (std::pair<int64_t, int64_t>{5, 1}));
  EXPECT_EQ(safety::_identity_summary({}), (std::pair<int64_t, int64_t>{0, 0}));
}

// Each checksum text is one file, whatever byte stands at whatever place: only equal texts pair.
TEST(SafetyIdentity, EveryDistinctChecksumTextIsAFileOfItsOwn) {
  using safety::IdentityRow;
  // The first and last position, and others around the edges of eight-byte groups, where a
  // comparison by pieces could miss a difference.
  for (const size_t at : {0, 7, 8, 15, 16, 31, 40, 63}) {
    SCOPED_TRACE(at);
    std::vector<IdentityRow> rows;
    int64_t frame = 0;
    // Byte values 1 to 255, which makes 255 texts for each position, many of them not hexadecimal.
    // Each stands at two locations, so any two texts taken for one would lower both expected
    // numbers.
    for (int byte = 1; byte < 256; ++byte) {
      std::string text = "0123456789abcdef0123456789abcdeffedcba98765432100123456789abcdef";
      text[at] = static_cast<char>(byte);
      rows.push_back({++frame, 10, text, true});
      rows.push_back({++frame, 11, text, true});
    }
    EXPECT_EQ(safety::_identity_summary(rows), (std::pair<int64_t, int64_t>{255, 255}));
  }
}

class SafetyFiles : public ProfileTest {};

TEST_F(SafetyFiles, TheDefaultStampReadsRegularFilesOnly) {
  const fs::path file = root() / "light.fits";
  write_file(file, "0123456789");
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Whole seconds and the rest joined into nanoseconds. The cast comes before the multiplication
  // so that it is done in 64 bits.
  const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  EXPECT_EQ(safety::stamp(file.string()), (std::pair<int64_t, int64_t>{10, mtime}));
  write_file(file, "rewritten, longer");
  EXPECT_EQ(safety::stamp(file.string()).first, 17);

  const fs::path fifo = root() / "pipe.fits";
  // A pipe without a writer blocks a plain open for reading, so a stamp that opened it that way
  // would hang here instead of refusing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    fs::path path;
    // The kind is compared for every case. An empty text below means that the message is left
    // unchecked, since it depends on the path.
    std::string kind;
    std::string text;
  };
  for (const Case& c : {Case{root(), "ValueError", "not a regular raw file"},
                        Case{fifo, "ValueError", "not a regular raw file"},
                        Case{root() / "gone.fits", "FileNotFoundError", ""}}) {
    SCOPED_TRACE(c.path.string());
    try {
      (void)safety::stamp(c.path.string());
      // Reached only if nothing was thrown; without it a path that is wrongly accepted would pass
      // in silence.
      ADD_FAILURE() << "stamped";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      if (!c.text.empty()) {
        EXPECT_EQ(e.message(), c.text);
      }
    }
  }
}

// Private namespaces may be refused (a container without user namespaces).
bool namespaces_available() {
  if (std::getenv("CORVANE_PRIVATE_MOUNTS")) return true;
  // Tries the real thing with a command that does nothing, since only the attempt shows whether
  // the system permits such namespaces.
  return run_program("unshare", {"--user", "--map-root-user", "--mount", "true"}) == 0;
}

TEST_F(SafetyFiles, AMountedVolumeIsConfirmedByTheIdentityTheScanGivesIt) {
  if (!namespaces_available()) GTEST_SKIP() << "no private user and mount namespace to mount a test volume in";
  // The mounts below are made only when this returns true; otherwise the test ends here in this
  // process.
  if (!in_private_namespace()) return;
  const fs::path one = root() / "one", two = root() / "two";
  mount_tmpfs(one, "1m");
  mount_tmpfs(two, "1m");
  const std::optional<std::string> identity = safety::_mounted_volume_id(one.string());
  ASSERT_TRUE(identity);
  // The default lookup has to give the same identity that is stored for a volume, because the two
  // are compared as texts.
  EXPECT_EQ(*identity, storage_identity::volume_info(one.string()).volume_id);
  EXPECT_NE(safety::_mounted_volume_id(two.string()), identity);
  // An ordinary folder next to the mounts must not be taken for the first volume, and a path that
  // does not exist has no identity.
  EXPECT_NE(safety::_mounted_volume_id(root().string()), identity);
  EXPECT_EQ(safety::_mounted_volume_id((root() / "nowhere").string()), std::nullopt);

  // The same checksummed file on both volumes, all defaults: evidenced.
  const auto engine = db::create_db_engine(data_dir() / "corvane.sqlite3");
  {
    db::Session session(engine);
    db::Project project{.name = "P"};
    db::insert(session, project);
    for (const fs::path& mount : {one, two}) {
      db::StorageLocation location{.label = mount.filename().string(),
                                   .volume_id = storage_identity::volume_info(mount.string()).volume_id,
                                   .last_known_mount = mount.string()};
      db::insert(session, location);
      write_file(mount / "l1.fits", "same bytes");
      struct stat st{};
      // The stamp is read after the file is written and stored as it is, so the default file check
      // finds the frame unchanged.
      ASSERT_EQ(::stat((mount / "l1.fits").c_str(), &st), 0);
      // H1 is not the digest of these bytes. The result is still "protected", as the overview goes
      // by the stored checksum together with size and time.
      db::Frame frame{.project_id = project.id,
                      .storage_location_id = location.id,
                      .relative_path = "l1.fits",
                      .file_size_bytes = st.st_size,
                      .file_hash = H1,
                      .file_mtime = std::to_string(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                                                   st.st_mtim.tv_nsec),
                      .frame_type = "light"};
      db::insert(session, frame);
    }
    SafetyOverview found = safety::overview(session);
    ASSERT_EQ(found.projects.size(), 1U);
    EXPECT_EQ(found.projects[0].safety, "protected");
    for (const VolumeSafety& v : found.volumes) EXPECT_EQ(v.identity_matches, true) << v.label;

    // Another volume stored under the first mount: something else is there now.
    session.exec("UPDATE storage_location SET volume_id = 'fsuuid-elsewhere' WHERE label = 'one'");
    // The first volume no longer matches its row. That leaves one online volume and one usable
    // place, so nothing is verified, though both places stay recorded.
    found = safety::overview(session);
    EXPECT_EQ(found.volumes[0].identity_matches, false);
    EXPECT_EQ(found.projects[0].online_volumes, 1);
    EXPECT_EQ(found.projects[0].verified_files, 0);
    EXPECT_EQ(found.projects[0].safety, "attention");
  }
  // The inner block has already ended the session, so the engine is closed after its last user.
  engine->dispose();
}

}  // namespace
}  // namespace corvane::test
