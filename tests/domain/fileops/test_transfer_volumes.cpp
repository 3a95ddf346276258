// Moves across file systems and what a move leaves when it fails or its process is killed. The
// destination is a memory file system mounted in a private mount namespace, so the moves cross
// a real file-system boundary (EXDEV).

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>

#include "db/fault_points.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/file_transfer.hpp"
#include "domain/ingest/ingest_fixture.hpp"
#include "platform/file_system.hpp"
#include "support/private_mounts.hpp"
#include "support/process.hpp"
#include "util/text.hpp"

namespace corvane::test {
namespace {

using namespace corvane::file_transfer;
namespace files = corvane::platform::files;

// The order counts: the first test compares the whole sequence a move reports with this list,
// while the failure and kill tests stop a move at each entry in turn. Only a copying move passes
// these points; the link fallback within one file system has its own point, "link made".
const char* const COPY_POINTS[] = {"partial created", "partial flushed", "copy published", "copy confirmed",
                                   "source removed"};

// Sources sit under root() and targets under tree(). Once tree() is mounted as a memory file
// system, a move between them cannot be a plain rename and has to copy.
class TransferVolumes : public IngestTest {
 protected:
  // The installed hooks capture locals of the test by reference, so they must be gone before
  // another test runs a move. The mount is detached before the base class tears down, and only if
  // this test made one; MNT_DETACH succeeds even while something still has the mount busy.
  void TearDown() override {
    files::clear_seam();
    db::fault_points::clear();
    if (mounted_) ::umount2(tree().c_str(), MNT_DETACH);
    IngestTest::TearDown();
  }
  // The scanned tree becomes a memory file system; sources stay on the test's own disk.
  void mount_destination() {
    // Mounting hides whatever tree() held before, so folders and files inside it are created after
    // this call. The flag is set last: if mounting throws, TearDown unmounts nothing.
    mount_tmpfs(tree(), "64m");
    mounted_ = true;
  }
  fs::path source_file(const std::string& name, const std::string& bytes) {
    write_file(root() / "source" / name, bytes);
    return root() / "source" / name;
  }
  // Writes a real 64 by 64 FITS file with header cards, not arbitrary bytes, because the kill test
  // scans the moved file and expects a frame row for it.
  fs::path light(const std::string& name) {
    fx::write_fits(root() / "source" / name, cards_of(Shot{.object = "M 31", .filter = "Ha"}), 64, 64);
    return root() / "source" / name;
  }
  // Looks at one folder without descending. The iterator throws if the folder does not exist, so
  // callers create the target's parent first.
  static std::vector<fs::path> partials(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".corvane-part") out.push_back(entry.path());
    }
    return out;
  }
  // What must hold after any outcome: the bytes survive at the source or under the final name,
  // nothing incomplete bears the final name, and at most `allowed_partials` partials remain.
  void expect_nothing_lost(const fs::path& source, const fs::path& target, const std::string& digest,
                           size_t allowed_partials) {
    // Each side counts only if its bytes match the digest; a file that merely exists proves
    // nothing. Which side carries the check depends on how far the move got.
    const bool source_kept = fs::exists(source) && sha256_hex(read_file(source)) == digest;
    const bool copy_there = fs::exists(target) && sha256_hex(read_file(target)) == digest;
    EXPECT_TRUE(source_kept || copy_there);
    // Checked apart from the survival test above: an intact source beside a half-written target
    // would pass that one, yet a wrong file under the final name must still fail.
    if (fs::exists(target)) {
      EXPECT_EQ(sha256_hex(read_file(target)), digest);
    }
    EXPECT_LE(partials(target.parent_path()).size(), allowed_partials);
  }

 private:
  bool mounted_ = false;
};

TEST_F(TransferVolumes, AMoveAcrossFileSystemsPublishesAVerifiedCopy) {
  if (!in_private_namespace()) return;
  mount_destination();
  std::string bytes(3 * 1048576, '\0');
  // Without the second term the pattern would repeat every 256 bytes and misplaced blocks could go
  // unnoticed. With it offset 0 holds 0 while offset 1024 holds 1 (7168 + 1, modulo 256).
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 1000);
  const fs::path source = source_file("light.fits", bytes);
  const fs::path target = tree() / "night" / "light.fits";
  fs::create_directories(target.parent_path());
  std::vector<std::string> seen;
  // The hook runs inside move(), so it sees the folder as it stands between two steps, which
  // cannot be observed after the call returns.
  db::fault_points::install([&](std::string_view point) {
    const std::vector<fs::path> now = partials(target.parent_path());
    // All bytes are in the partial before the final name appears. The name has 30 characters, 13
    // of them the suffix, so index 13 lies in the part before it. A failed ASSERT leaves only this
    // lambda, but the point is then not recorded and the sequence comparison fails too.
    if (point == "partial flushed") {
      ASSERT_EQ(now.size(), 1u);
      EXPECT_EQ(now[0].filename().string().size(), 30u);
      EXPECT_EQ(now[0].filename().string()[13], '4');
      EXPECT_FALSE(fs::exists(target));
    }
    // By this point the partial's name has gone and the final name exists, so the two are never
    // seen side by side here.
    if (point == "copy published") {
      EXPECT_TRUE(now.empty());
      EXPECT_TRUE(fs::exists(target));
    }
    seen.emplace_back(point);
  });
  const Transfer transfer = move(source, target);
  EXPECT_EQ(seen, std::vector<std::string>(std::begin(COPY_POINTS), std::end(COPY_POINTS)));
  EXPECT_EQ(transfer.digest, sha256_hex(bytes));
  // The identity describes the published copy, not the source: its file id is read from the target
  // on the new file system.
  EXPECT_EQ(transfer.identity, (Identity{files::status(target, false).file_id, bytes.size()}));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(read_file(target), bytes);
  EXPECT_TRUE(partials(target.parent_path()).empty());
}

TEST_F(TransferVolumes, WhatAFailedMoveAcrossFileSystemsLeaves) {
  if (!in_private_namespace()) return;
  mount_destination();
  struct Case {
    const char* name;
    const char* point;  // where the other program acts
    // Null means nothing happens during the move; the target is then written beforehand, so the
    // point named in that row is not used.
    std::function<void(const fs::path& source, const fs::path& target)> act;
    const char* kind;
    // These two record existence only, not content: a replaced copy counts as a kept target and a
    // rewritten source as a kept source.
    bool source_kept;
    bool target_kept;
  };
  const Case cases[] = {
      {"target created meanwhile", "partial created", nullptr, "FileExistsError", true, true},
      {"copy deleted before the source goes", "copy published",
       [](const fs::path&, const fs::path& target) { fs::remove(target); }, "DestinationNotConfirmedError", true, false},
      {"copy replaced before the source goes", "copy published",
       [](const fs::path&, const fs::path& target) {
         fs::remove(target);
         write_file(target, "someone else's file");
       },
       "DestinationNotConfirmedError", true, true},
      {"source deleted after confirmation", "copy confirmed",
       [](const fs::path& source, const fs::path&) { fs::remove(source); }, "SourceNotRemovedError", false, true},
      {"source rewritten after it was copied", "copy confirmed",
       [](const fs::path& source, const fs::path&) { write_file(source, "rewritten"); }, "SourceNotRemovedError",
       true, true},
  };
  // All rounds share the same two paths, so each one rewrites the source and removes the target
  // left by the round before. Removing a missing target is not an error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = source_file("a.fits", "the captured bytes");
    const fs::path target = tree() / "a.fits";
    fs::remove(target);
    if (!c.act) write_file(target, "already there");
    db::fault_points::install([&](std::string_view point) {
      // The hook changes files but throws nothing, so the move has to discover the interference by
      // its own checks.
      if (point == c.point && c.act) c.act(source, target);
    });
    // Stays empty if move() does not throw, and then the comparison with the expected kind fails.
    std::string kind;
    try {
      move(source, target);
    } catch (const std::exception& e) {
      kind = kind_of(e);
      // The cast yields null for failures of other types. Where it matches, the error must name
      // the source and carry the underlying cause.
      if (const auto* kept = dynamic_cast<const SourceKeptError*>(&e)) {
        EXPECT_EQ(kept->source(), source);
        EXPECT_TRUE(kept->cause());
      }
    }
    db::fault_points::clear();
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(fs::exists(source), c.source_kept);
    EXPECT_EQ(fs::exists(target), c.target_kept);
    if (!c.act) {
      EXPECT_EQ(read_file(target), "already there");
    }
    EXPECT_TRUE(partials(tree()).empty());
  }
}

// Neither name at the top holds a letter whose case could be changed for a probe, so the rules
// come back unmeasured, with both kinds of insensitivity assumed absent.
TEST_F(TransferVolumes, CaseRulesAtTheTopOfAVolumeWithoutLettersAreAssumed) {
  if (!in_private_namespace()) return;
  mount_destination();
  fs::create_directories(tree() / "2024-03-01");
  write_file(tree() / "001", "x");
  const destination::NameRules rules = destination::name_rules(tree());
  EXPECT_FALSE(rules.measured);
  EXPECT_FALSE(rules.case_insensitive);
  EXPECT_FALSE(rules.normalisation_insensitive);
}

TEST_F(TransferVolumes, InjectedFailuresAtEveryStepLoseNothing) {
  if (!in_private_namespace()) return;
  mount_destination();
  // The link fallback of a rename within one file system.
  for (const int err : {EIO, ENOSPC}) {
    SCOPED_TRACE(std::string("link made ") + std::to_string(err));
    const fs::path source = tree() / "incoming" / "light.fits";
    fs::create_directories(source.parent_path());
    write_file(source, "captured bytes");
    const fs::path target = tree() / "night" / "light.fits";
    fs::create_directories(target.parent_path());
    fs::remove(target);
    // Source and target both lie in tree() here, so a rename would succeed. The seam fails only
    // renames with EINVAL and lets other calls through with 0, which forces the link fallback.
    files::install_seam({[](files::Call call, const fs::path&) { return call == files::Call::rename ? EINVAL : 0; }});
    db::fault_points::install([&](std::string_view reached) {
      if (reached == "link made") std::rethrow_exception(make_os_error(err, "injected"));
    });
    EXPECT_THROW(move(source, target), OSError);
    db::fault_points::clear();
    files::clear_seam();
    expect_nothing_lost(source, target, sha256_hex("captured bytes"), 0);
  }
  for (const int err : {EIO, ENOSPC}) {
    // Two errors at five points give ten moves, and each must throw, even at the last point. No
    // partial may remain, since a move that fails while its process lives can still tidy up.
    for (const char* point : COPY_POINTS) {
      SCOPED_TRACE(std::string(point) + " " + std::to_string(err));
      const fs::path source = light("light.fits");
      const std::string digest = sha256_hex(read_file(source));
      const fs::path target = tree() / "night" / "light.fits";
      fs::create_directories(target.parent_path());
      fs::remove(target);
      db::fault_points::install([&](std::string_view reached) {
        if (reached == point) std::rethrow_exception(make_os_error(err, "injected"));
      });
      EXPECT_THROW(move(source, target), OSError);
      db::fault_points::clear();
      expect_nothing_lost(source, target, digest, 0);
    }
  }
}

TEST_F(TransferVolumes, AMoveKilledAtAnyStepLosesNothing) {
  if (!in_private_namespace()) return;
  mount_destination();
  struct Step {
    const char* point;
    bool same_file_system;  // the link fallback of a rename within one file system
  };
  std::vector<Step> steps;
  for (const char* point : COPY_POINTS) steps.push_back({point, false});
  steps.push_back({"link made", true});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.point);
    const fs::path source = step.same_file_system ? tree() / "incoming" / "light.fits" : light("light.fits");
    if (step.same_file_system) {
      fs::create_directories(source.parent_path());
      // light() writes only under root(), on the other file system, so this step copies its file
      // into tree() to keep both ends of the move on one.
      fs::copy_file(light("template.fits"), source, fs::copy_options::overwrite_existing);
    }
    const std::string digest = sha256_hex(read_file(source));
    const fs::path target = tree() / "night" / "light.fits";
    fs::create_directories(target.parent_path());
    fs::remove(target);
    // Hooks installed in this process do not reach the helper, so the stopping point and the
    // refusal of the native rename travel as arguments.
    QStringList args = {"move-stops", QString::fromStdString(source.string()), QString::fromStdString(target.string()),
                        step.point};
    if (step.same_file_system) args << "no-native-rename";
    Helper helper(QString::fromUtf8(CORVANE_FILEOPS_HELPER), args);
    // Reading this line first ensures that the helper has reached the point before it is killed;
    // killing earlier would test some other moment.
    ASSERT_EQ(helper.first_line(), std::string("at ") + step.point);
    helper.kill();
    // One partial is allowed here, unlike after an injected failure, because a killed process
    // cannot remove its own.
    expect_nothing_lost(source, target, digest, 1);
    // A later scan records the complete file under its final name and nothing for a partial.
    const scanner::ScanResult result = scan();
    EXPECT_EQ(result.tree_errors, 0);
    EXPECT_EQ(count("frame", "relative_path LIKE '%.corvane-part'"), 0);
    EXPECT_EQ(count("pipeline_artifact", "relative_path LIKE '%.corvane-part'"), 0);
    // The steps share one target path and one catalogue, so a row from an earlier step may exist.
    // Only a row marked present counts, and it must be there exactly when the file is.
    EXPECT_EQ(count("frame", "relative_path LIKE '%night/light.fits' AND availability_state = 'present'"),
              fs::exists(target) ? 1 : 0);
    // Cleared so that the allowance of one partial applies to each step on its own.
    for (const fs::path& partial : partials(target.parent_path())) fs::remove(partial);
  }
}

}  // namespace
}  // namespace corvane::test
