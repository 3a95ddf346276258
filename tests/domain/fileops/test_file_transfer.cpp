// The transfer engine on one file system: renames, refusals, holds, samples and verified copies.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "db/fault_points.hpp"
#include "domain/fileops/file_transfer.hpp"
#include "platform/file_system.hpp"
#include "support/profile.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::file_transfer;
namespace files = corvane::platform::files;

namespace {

// Exercises moves, pins, samples and verified copies on real files below root(), with faults
// injected through two hooks that outlive a single call. The file-system seam sees a call before
// it reaches the system: returning 0 lets it go on, and an errno value makes it fail with that
// error. The fault points fire at named moments of a copy, such as once its partial is flushed. A
// test arranges its files, installs a hook, runs the operation, then checks the error and what is
// left on disk. TearDown removes both hooks, so a test may end with one still installed.
class Transfers : public test::ProfileTest {
 protected:
  // Several hooks capture locals of a test by reference, and those are gone once the test body
  // returns. The hooks are therefore removed before the base class tears the profile down.
  void TearDown() override {
    files::clear_seam();
    db::fault_points::clear();
    test::ProfileTest::TearDown();
  }
  // Calling this again with the same name rewrites the file; Samples and the table of failing
  // copies depend on that to start from known bytes.
  fs::path file(const std::string& name, const std::string& bytes) {
    test::write_file(root() / name, bytes);
    return root() / name;
  }
  // Counts the reads and opens by name that reach the system.
  void count_calls() {
    // The hook returns 0, so counted calls still take place. The counters are not reset here, so a
    // test installs this after its set-up and compares with totals from that moment.
    files::install_seam({[this](files::Call call, const fs::path&) {
      if (call == files::Call::read) ++reads;
      if (call == files::Call::open) ++opens;
      return 0;
    }});
  }
  // Changes one byte, 6 MiB in, of every partial once it has been flushed.
  void change_partials_once_flushed() const {
    // The file must be longer than 6 MiB, or the write would extend it instead of changing a byte.
    // At offset 6291456 pattern() gives 0, so 'x' is a real change and the size stays the same.
    db::fault_points::install([this](std::string_view point) {
      if (point != "partial flushed") return;
      for (const fs::path& p : partials()) {
        // Opening for both input and output keeps the existing bytes; output alone would truncate
        // the partial.
        std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(6 * 1048576);
        out.put('x');
      }
    });
  }
  // The search is recursive because a partial lies in the folder of its target, which may be below
  // root(). The extension of a name such as ".0123456789abcdef.corvane-part" is its last part, so
  // the leading dot does no harm.
  std::vector<fs::path> partials() const {
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
      if (entry.path().extension() == ".corvane-part") out.push_back(entry.path());
    }
    return out;
  }
  int reads = 0;
  int opens = 0;
};

// The error a call raises, caught as an OSError.
template <class Action>
std::pair<int, std::string> failure_of(Action action) {
  // The text starts with the kind of the error, as in "OSError: [Errno 22] ...", which lets a test
  // tell a subclass from its base. Exceptions that are not an OSError pass through and fail the
  // test; {0, ""} means nothing was raised.
  try {
    action();
  } catch (const OSError& e) {
    return {e.error_number(), recorded_text(e)};
  }
  return {0, ""};
}

std::string pattern(size_t size) {
  std::string out(size, '\0');
  // The factor 131 is odd, so 256 consecutive bytes take 256 different values, and i / 4096 shifts
  // each 4 KiB block by one: byte 1 is 131, byte 4096 is 1. The whole sequence repeats after 256
  // blocks, which is 1 MiB.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
  return out;
}

}  // namespace

TEST_F(Transfers, AMoveOnOneFileSystemRenamesTheHeldFileAndReadsNoByte) {
  const fs::path source = file("night/light_001.fits", pattern(5000));
  fs::create_directories(root() / "organised");
  const files::Status before = files::status(source, true);
  // Counting starts after the source has been written and its status read, so the zeros below
  // speak for the move alone.
  count_calls();
  std::vector<std::string> announced;
  const Transfer transfer = move(source, root() / "organised" / "light_001.fits", nullptr,
                                 [&](Pinned& pin) { announced.push_back(pin.path().filename().string()); });
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(announced, std::vector<std::string>{"light_001.fits"});
  // A rename reads no content, so there is no digest to report. The identity stands in its place:
  // the file id from before the move together with the size, 5000.
  EXPECT_FALSE(transfer.digest);
  EXPECT_EQ(transfer.identity, (Identity{before.file_id, 5000}));
  EXPECT_FALSE(transfer.unproven);
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(test::read_file(root() / "organised" / "light_001.fits"), pattern(5000));
}

TEST_F(Transfers, AnExistingTargetIsNeverReplaced) {
  const fs::path source = file("a.fits", "source bytes");
  const fs::path target = file("b.fits", "target bytes");
  for (const bool native : {true, false}) {
    SCOPED_TRACE(native ? "native rename" : "link fallback");
    if (!native) {
      // Failing the native rename with EINVAL sends the move to its link fallback, which must
      // refuse an existing target just the same.
      files::install_seam({[](files::Call call, const fs::path&) { return call == files::Call::rename ? EINVAL : 0; }});
    }
    EXPECT_THROW(move(source, target), FileExistsError);
    // The same move is made twice, once for the exception type and once for the errno. That works
    // because a refused move leaves both files where they were.
    EXPECT_EQ(failure_of([&] { move(source, target); }).first, EEXIST);
    EXPECT_EQ(test::read_file(source), "source bytes");
    EXPECT_EQ(test::read_file(target), "target bytes");
    EXPECT_THROW(file_transfer::copy(source, target), FileExistsError);
    EXPECT_EQ(test::read_file(target), "target bytes");
  }
  EXPECT_TRUE(partials().empty());
}

TEST_F(Transfers, WithoutNativeRenameTheMoveLinksThenUnlinks) {
  const fs::path source = file("a.fits", "bytes");
  std::vector<files::Call> calls;
  // Each call is recorded before its result is chosen, so the list also holds the rename that
  // fails. Finding a link in it shows that the fallback was taken.
  files::install_seam({[&](files::Call call, const fs::path&) {
    calls.push_back(call);
    return call == files::Call::rename ? EINVAL : 0;
  }});
  const Transfer transfer = move(source, root() / "b.fits");
  EXPECT_TRUE(transfer.identity);
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(test::read_file(root() / "b.fits"), "bytes");
  EXPECT_NE(std::find(calls.begin(), calls.end(), files::Call::link), calls.end());
}

TEST_F(Transfers, NoWayToRenameWithoutReplacingLeavesTheSourceAlone) {
  const fs::path source = file("a.fits", "bytes");
  // With the rename refused by EINVAL and the link by EPERM, neither way of moving without
  // replacing is left. The move must then give up rather than use a rename that could overwrite a
  // target.
  files::install_seam({[](files::Call call, const fs::path&) {
    if (call == files::Call::rename) return EINVAL;
    return call == files::Call::link ? EPERM : 0;
  }});
  EXPECT_THROW(move(source, root() / "b.fits"), NoReplaceUnsupportedError);
  EXPECT_EQ(test::read_file(source), "bytes");
  EXPECT_FALSE(fs::exists(root() / "b.fits"));
}

TEST_F(Transfers, AFileSwappedInUnderTheHeldNameIsCaught) {
  const fs::path source = file("a.fits", "checked");
  // The hook runs before the real rename, so the swap falls between the check of the held file and
  // the rename by name. It uses std::filesystem directly, and the path test limits it to the
  // source.
  files::install_seam({[&](files::Call call, const fs::path& path) {
    if (call == files::Call::rename && path == source) {
      fs::rename(source, root() / "elsewhere.fits");
      test::write_file(source, "another file");
    }
    return 0;
  }});
  const auto [err, text] = failure_of([&] { move(source, root() / "b.fits"); });
  EXPECT_EQ(err, EAGAIN);
  EXPECT_EQ(text, "SubstitutedError: [Errno 11] the file that was renamed is not the file that was checked: '" +
                      (root() / "b.fits").string() + "'");
  // The substitution is found after the rename and is reported, not undone: the newcomer stays
  // under the target name and the checked file stays where the hook put it.
  EXPECT_EQ(test::read_file(root() / "b.fits"), "another file");
  EXPECT_EQ(test::read_file(root() / "elsewhere.fits"), "checked");
}

TEST_F(Transfers, AFileSystemWithoutFileIdsGivesNoIdentity) {
  const fs::path source = file("a.fits", "bytes");
  // The second member of the seam makes the file system appear to have no file ids. The move still
  // succeeds, and `unproven` carries the reason why the identity is empty.
  files::install_seam({{}, true});
  const Transfer transfer = move(source, root() / "b.fits");
  EXPECT_FALSE(transfer.identity);
  EXPECT_EQ(transfer.unproven, "the file system reports no file id for this file");
  EXPECT_EQ(test::read_file(root() / "b.fits"), "bytes");
}

TEST_F(Transfers, BadSourcesAreRefusedWithoutChangingAnything) {
  fs::create_directories(root() / "folder");
  // Nobody writes to this FIFO, so a plain blocking open for reading would wait forever. The
  // refusal has to come without such an open.
  ASSERT_EQ(::mkfifo((root() / "fifo").c_str(), 0600), 0);
  const fs::path real = file("real.fits", "real");
  fs::create_symlink(real, root() / "link.fits");
  for (const char* name : {"folder", "fifo", "link.fits"}) {
    const auto [err, text] = failure_of([&] { move(root() / name, root() / "target.fits"); });
    EXPECT_EQ(err, EINVAL) << name;
    EXPECT_EQ(text, "OSError: [Errno 22] not a regular file: '" + (root() / name).string() + "'");
  }
  // A copy reads its source by name: a folder or a FIFO is refused, a link gives what it leads to.
  for (const char* name : {"folder", "fifo"}) {
    EXPECT_EQ(failure_of([&] { file_transfer::copy(root() / name, root() / "target.fits"); }).first, EINVAL) << name;
  }
  EXPECT_FALSE(fs::exists(root() / "target.fits"));
  // The digest is that of the bytes behind the link, and the link itself stays a link. A move
  // refuses the same name, since it would act on the link and not on the file.
  EXPECT_EQ(file_transfer::copy(root() / "link.fits", root() / "copied.fits"), sha256_hex("real"));
  EXPECT_TRUE(fs::is_symlink(root() / "link.fits"));
  EXPECT_EQ(test::read_file(real), "real");
  EXPECT_FALSE(fs::exists(root() / "target.fits"));
  EXPECT_EQ(failure_of([&] { move(root() / "missing.fits", root() / "target.fits"); }).first, ENOENT);
}

TEST_F(Transfers, ANameTheFileSystemRefusesChangesNoFile) {
  const fs::path source = file("a.fits", "bytes");
  // The name has 305 characters, more than the 255 that common file systems accept. A partial's
  // name is 30 characters long whatever the target is called, so the copy's final name is the one
  // that is too long.
  const fs::path too_long = root() / (std::string(300, 'n') + ".fits");
  EXPECT_EQ(failure_of([&] { move(source, too_long); }).first, ENAMETOOLONG);
  EXPECT_EQ(failure_of([&] { file_transfer::copy(source, too_long); }).first, ENAMETOOLONG);
  EXPECT_EQ(test::read_file(source), "bytes");
  EXPECT_TRUE(partials().empty());
}

TEST_F(Transfers, PartialNames) {
  const fs::path partial = partial_path(root() / "night" / "light.fits");
  EXPECT_EQ(partial.parent_path(), root() / "night");
  const std::string name = partial.filename().string();
  // One dot, 16 hex digits and the 13 characters of ".corvane-part" make 30. The dot takes index
  // 0, so the hex digits are at 1 to 16 and the suffix starts at 17.
  ASSERT_EQ(name.size(), 30u);
  EXPECT_EQ(name[0], '.');
  EXPECT_EQ(name.substr(17), ".corvane-part");
  EXPECT_EQ(name[13], '4');  // the 13th hex digit of a version-4 UUID
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 1), 17u);
  // A second call for the same target gives another name, so two copies to one target do not share
  // a partial.
  EXPECT_NE(partial, partial_path(root() / "night" / "light.fits"));
}

TEST_F(Transfers, Samples) {
  const std::string tag = "corvane-sample-1:";
  // The size goes into the sample as eight bytes, lowest first: 2097153, which is 0x200001,
  // becomes 01 00 20 00 00 00 00 00.
  auto size_bytes = [](uint64_t size) {
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) out[static_cast<size_t>(i)] = static_cast<char>(size >> (8 * i));
    return out;
  };
  // A literal digest fixes the sample format: a change of the tag or of the size encoding shows
  // here. The next check shows what it is made of, the tag and the size with no content after
  // them.
  EXPECT_EQ(Pinned(file("empty", "")).sample(), "635e975b275e9a0b63a1de1d3d80b039fd6ddaaaac3b7326c9645e59540b4b78");
  EXPECT_EQ(sha256_hex(tag + size_bytes(0)), "635e975b275e9a0b63a1de1d3d80b039fd6ddaaaac3b7326c9645e59540b4b78");

  const std::string two = pattern(2097152);
  count_calls();
  EXPECT_EQ(Pinned(file("two", two)).sample(), sha256_hex(tag + size_bytes(two.size()) + two));
  EXPECT_EQ(reads, 2);  // one megabyte each: every byte read once
  files::clear_seam();

  // One byte more than two megabytes: the sample takes bytes 0 to 1048575 and then 1048577 to the
  // end, so the byte at 1048576 belongs to neither part.
  std::string longer = pattern(2097153);
  const std::string first = Pinned(file("longer", longer)).sample();
  EXPECT_EQ(first, sha256_hex(tag + size_bytes(longer.size()) + longer.substr(0, 1048576) + longer.substr(1048577)));
  // Changing the skipped byte leaves the sample as it was, so equal samples do not prove equal
  // files. The change to the next byte, the first of the last megabyte, does alter it.
  longer[1048576] = static_cast<char>(longer[1048576] ^ 0x5A);
  EXPECT_EQ(Pinned(file("longer", longer)).sample(), first);
  longer[1048577] = static_cast<char>(longer[1048577] ^ 0x5A);
  EXPECT_NE(Pinned(file("longer", longer)).sample(), first);
}

// What a run records of a held file (its identity, size and sample) comes from the one status read
// when it was held: a file that grows afterwards is described as it was held, and no step reads
// the status again, while `stat` still reads it now.
TEST_F(Transfers, TheHeldStatusDescribesTheFileAsItWasHeld) {
  const std::string tag = "corvane-sample-1:";
  std::string size_bytes(8, '\0');
  // The held size, 3, in the same lowest-byte-first form; the other seven bytes stay zero.
  size_bytes[0] = 3;
  const fs::path path = file("growing", "abc");
  Pinned pin(path);
  {
    std::ofstream more(path, std::ios::binary | std::ios::app);
    more << "def";
  }
  int statuses = 0;
  files::install_seam({[&](files::Call call, const fs::path&) {
    if (call == files::Call::status) ++statuses;
    return 0;
  }});
  EXPECT_EQ(pin.held_status().size, 3u);
  EXPECT_EQ(Pinned::identity_of(pin.held_status())->size, 3u);
  // The file now holds "abcdef", but the held size limits the sample to "abc", and the count below
  // shows that no new status was needed for it.
  EXPECT_EQ(pin.sample(), sha256_hex(tag + size_bytes + "abc"));
  EXPECT_EQ(statuses, 0);
  EXPECT_EQ(pin.stat().size, 6u);
  EXPECT_EQ(statuses, 1);
  files::clear_seam();
  EXPECT_EQ(pin.held_status().file_id, files::status(path, false).file_id);
  pin.release();
  EXPECT_THROW(pin.held_status(), ValueError);
}

TEST_F(Transfers, DigestAndProgressGoThroughTheHeldFile) {
  std::vector<uint64_t> progress;
  EXPECT_EQ(Pinned(file("empty", "")).digest([&](uint64_t done) { progress.push_back(done); }), sha256_hex(""));
  // Progress is reported once before anything is read, so an empty file still gives a single 0.
  EXPECT_EQ(progress, std::vector<uint64_t>{0});
  const std::string bytes = pattern(2500000);
  Pinned pin(file("big", bytes));
  progress.clear();
  // Renamed and replaced by name: the held file is still what is read.
  fs::rename(root() / "big", root() / "moved");
  test::write_file(root() / "big", "other");
  EXPECT_EQ(pin.digest([&](uint64_t done) { progress.push_back(done); }), sha256_hex(bytes));
  // After the starting 0 there is one report per megabyte read, and the last one covers the
  // remaining 402848 bytes, so the final value equals the size.
  EXPECT_EQ(progress, (std::vector<uint64_t>{0, 1048576, 2097152, 2500000}));
}

TEST_F(Transfers, AReleasedPinNoLongerAnswers) {
  Pinned pin(file("a", "x"));
  EXPECT_TRUE(pin.identity());
  pin.release();
  // These calls need the held file, so after release they raise instead of going back to the path,
  // where another file might be by now.
  for (const auto& call : std::vector<std::function<void()>>{[&] { pin.stat(); }, [&] { pin.digest(); },
                                                             [&] { pin.sample(); }}) {
    try {
      call();
      ADD_FAILURE() << "answered after release";
    } catch (const ValueError& e) {
      EXPECT_EQ(e.message(), "the file is no longer held");
    }
  }
  // Closing after a release, and closing twice, must do nothing and raise nothing.
  pin.close();
  pin.close();
}

TEST_F(Transfers, UnlinkRemovesOnlyTheHeldFile) {
  Pinned pin(file("a", "held"));
  fs::rename(root() / "a", root() / "b");
  test::write_file(root() / "a", "newcomer");
  // The name now leads to another file than the one held, so deleting by name would destroy the
  // newcomer. A pin taken on the newcomer itself may delete it.
  EXPECT_THROW(pin.unlink(), SourceChangedError);
  EXPECT_EQ(test::read_file(root() / "a"), "newcomer");
  Pinned again(root() / "a");
  again.unlink();
  EXPECT_FALSE(fs::exists(root() / "a"));
}

// The two names of a hard link held at once, the one with delete access, the other sharing
// deletion: both holds see the one file, and deleting the first name through its hold leaves
// the other name with its bytes, still held.
TEST_F(Transfers, TwoNamesOfOneFileAreHeldTogetherAndOneIsDeletedThroughItsHold) {
  const fs::path raw = file("raw.fits", "raw bytes");
  fs::create_hard_link(raw, root() / "output.fits");
  Pinned output(root() / "output.fits", true);
  Pinned kept(raw, false, files::Sharing::read_and_delete);
  EXPECT_EQ(output.identity(), kept.identity());
  // The link count comes from a status read now, so it drops from 2 to 1 once the other hold has
  // deleted its name.
  EXPECT_EQ(kept.stat().links, 2U);
  output.unlink();
  EXPECT_FALSE(fs::exists(root() / "output.fits"));
  EXPECT_EQ(kept.stat().links, 1U);
  EXPECT_EQ(kept.digest(), sha256_hex("raw bytes"));
  EXPECT_EQ(test::read_file(raw), "raw bytes");
}

TEST_F(Transfers, ReferencesHoldByDigestElseBySample) {
  const std::string bytes = pattern(3000);
  Pinned pin(file("a", bytes));
  // An empty reference asks for nothing and so holds for the file; is_set() is what tells it from
  // a reference that was really compared.
  EXPECT_TRUE(Reference{}.holds_for(pin));
  EXPECT_FALSE(Reference{}.is_set());
  EXPECT_TRUE((Reference{sha256_hex(bytes), std::nullopt}).holds_for(pin));
  // The digest decides when there is one: the sample matches here, yet the wrong digest makes the
  // reference fail.
  EXPECT_FALSE((Reference{sha256_hex("other"), pin.sample()}).holds_for(pin));
  EXPECT_TRUE((Reference{std::nullopt, pin.sample()}).holds_for(pin));
  EXPECT_FALSE((Reference{std::nullopt, std::string(64, '0')}).holds_for(pin));
}

TEST_F(Transfers, AVerifiedCopyLeavesTheSourceAndNoPartial) {
  // The 17 extra bytes leave a short last block, so the copy is not tested on whole megabytes
  // alone.
  const std::string bytes = pattern(3 * 1048576 + 17);
  const fs::path source = file("a.fits", bytes);
  ::chmod(source.c_str(), 0640);
  const files::Status before = files::status(source, true);
  fs::create_directories(root() / "out");
  EXPECT_EQ(file_transfer::copy(source, root() / "out" / "a.fits"), sha256_hex(bytes));
  EXPECT_EQ(test::read_file(source), bytes);
  EXPECT_EQ(test::read_file(root() / "out" / "a.fits"), bytes);
  const files::Status copied = files::status(root() / "out" / "a.fits", true);
  EXPECT_EQ(copied.mode, 0640u);
  EXPECT_EQ(copied.modified_ns, before.modified_ns);
  EXPECT_TRUE(partials().empty());
}

// A file large enough to be hashed on a second thread, in the copy and in both reads again,
// gives the digest of its bytes, and a change of the partial or of the source after the flush
// is caught there as in a small one.
TEST_F(Transfers, ALargeCopyIsCheckedAsASmallOne) {
  const std::string bytes = pattern(9 * 1048576 + 5);
  const fs::path source = file("large.fits", bytes);
  EXPECT_EQ(file_transfer::copy(source, root() / "copy.fits"), sha256_hex(bytes));
  EXPECT_EQ(test::read_file(root() / "copy.fits"), bytes);

  change_partials_once_flushed();
  const auto [partial_err, partial_text] = failure_of([&] { file_transfer::copy(source, root() / "b.fits"); });
  EXPECT_EQ(partial_err, EIO);
  // Finding the prefix at position 0 checks the kind of the error, since EIO alone could also come
  // from a failed read or flush.
  EXPECT_EQ(partial_text.rfind("CopyNotVerifiedError:", 0), 0u) << partial_text;

  // The same size, file and time: only the bytes read again by name tell.
  db::fault_points::install([&](std::string_view point) {
    if (point != "partial flushed") return;
    // The time is put back only after the inner block has closed the stream; a write flushed later
    // would move it again. The changed byte at offset 7340035 is 137 in the pattern, so 'x'
    // differs from it.
    const auto stamp = fs::last_write_time(source);
    {
      std::fstream out(source, std::ios::binary | std::ios::in | std::ios::out);
      out.seekp(7 * 1048576 + 3);
      out.put('x');
    }
    fs::last_write_time(source, stamp);
  });
  const auto [source_err, source_text] = failure_of([&] { file_transfer::copy(source, root() / "c.fits"); });
  EXPECT_EQ(source_err, EAGAIN);
  EXPECT_NE(source_text.find("the source no longer has the bytes that were copied"), std::string::npos) << source_text;
  db::fault_points::clear();
  EXPECT_FALSE(fs::exists(root() / "b.fits"));
  EXPECT_FALSE(fs::exists(root() / "c.fits"));
  EXPECT_TRUE(partials().empty());
}

// A copy whose cached bytes are released afterwards is checked as one that keeps them: the
// same digest and bytes, and a partial changed after its flush is still refused.
TEST_F(Transfers, ACopyThatReleasesItsCacheIsCheckedAsOneThatKeepsIt) {
  const std::string bytes = pattern(9 * 1048576 + 5);
  const fs::path source = file("large.fits", bytes);
  const auto released = [&](const fs::path& target) {
    // The source is checked here by its status, while the partial is still read back, which is why
    // the change after the flush below is caught as EIO.
    return file_transfer::copy(source, target, file_transfer::SourceCheck::status, std::nullopt,
                               file_transfer::CopyCache::release);
  };
  EXPECT_EQ(released(root() / "kept.fits"), file_transfer::copy(source, root() / "plain.fits"));
  EXPECT_EQ(released(root() / "copy.fits"), sha256_hex(bytes));
  EXPECT_EQ(test::read_file(root() / "copy.fits"), bytes);
  EXPECT_EQ(test::read_file(source), bytes);

  change_partials_once_flushed();
  const auto [err, text] = failure_of([&] { released(root() / "b.fits"); });
  db::fault_points::clear();
  EXPECT_EQ(err, EIO);
  EXPECT_EQ(text.rfind("CopyNotVerifiedError:", 0), 0u) << text;
  EXPECT_FALSE(fs::exists(root() / "b.fits"));
  EXPECT_TRUE(partials().empty());
}

// A digest read ahead stands in for hashing the copied bytes only while the source shows the
// status and change time it had then; the copy is read back and compared with it all the same.
TEST_F(Transfers, ASourceReadAheadIsTrustedOnlyWhileItIsUnchanged) {
#if !defined(__unix__) && !defined(__APPLE__)
  GTEST_SKIP() << "no change time to trust a read ahead by";
#endif
  const std::string bytes = pattern(5 * 1048576 + 7);
  std::string other = bytes;
  // One bit differs and the length is the same, so neither the size nor a restored modification
  // time gives the rewritten source away.
  other[3 * 1048576] = static_cast<char>(other[3 * 1048576] ^ 1);
  // `between` runs after the read ahead and before the copy, and may alter the source or the
  // read-ahead record. `copied` is not looked at when an error is expected.
  struct Case {
    const char* name;
    std::function<void(const fs::path& source, ReadAhead& ahead)> between;  // after the read ahead
    std::string copied;  // what the copy must hold
    int error_number;    // 0: the copy succeeds
  };
  const Case cases[] = {
      {"unchanged", [](const fs::path&, ReadAhead&) {}, bytes, 0},
#if defined(__unix__)
      {"rewritten with its time set back",
       [&](const fs::path& source, ReadAhead&) {
         const auto stamp = fs::last_write_time(source);
         // The temporary stream closes at the end of this statement, so the bytes are written
         // before the time is restored. Setting the time back still moves the change time, which
         // is what makes the copy drop the digest and hash the new bytes.
         std::ofstream(source, std::ios::binary | std::ios::trunc) << other;
         fs::last_write_time(source, stamp);
       },
       other, 0},
#endif
      {"read ahead for another file",
       [&](const fs::path&, ReadAhead& ahead) { ahead.source = root() / "elsewhere.fits"; }, bytes, 0},
      {"a digest the bytes do not have",
       [](const fs::path&, ReadAhead& ahead) { ahead.digest = std::string(64, '0'); }, "", EIO},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Source and target names are numbered per case, because a target left by an earlier case
    // would make the next copy fail as already existing.
    const fs::path source = file("ahead" + std::to_string(++n) + ".fits", bytes);
    const fs::path target = root() / ("copy" + std::to_string(n) + ".fits");
    std::optional<ReadAhead> ahead = read_ahead(source);
    ASSERT_TRUE(ahead.has_value());
    EXPECT_EQ(ahead->digest, sha256_hex(bytes));
    c.between(source, *ahead);
    const auto copy_now = [&] {
      return copy(source, target, SourceCheck::status, std::nullopt, CopyCache::keep, &*ahead);
    };
    if (c.error_number != 0) {
      const auto [err, text] = failure_of(copy_now);
      EXPECT_EQ(err, c.error_number);
      EXPECT_EQ(text.rfind("CopyNotVerifiedError:", 0), 0u) << text;
      EXPECT_FALSE(fs::exists(target));
    } else {
      EXPECT_EQ(copy_now(), sha256_hex(c.copied));
      EXPECT_EQ(test::read_file(target), c.copied);
    }
    EXPECT_TRUE(partials().empty());
  }
  EXPECT_FALSE(read_ahead(root() / "missing.fits").has_value());
  fs::create_directories(root() / "folder.fits");
  EXPECT_FALSE(read_ahead(root() / "folder.fits").has_value());
  // The callback asks whether to stop; answering true ends the read ahead with no result, just as
  // a missing file or a folder does.
  EXPECT_FALSE(read_ahead(file("stopped.fits", bytes), [] { return true; }).has_value());
}

TEST_F(Transfers, ACopyThatFailsRemovesItsPartialAndLeavesNoFinalName) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& source)> arrange;
    int error_number;
    std::string kind;
  };
  // Large enough for the copy to make a second read and a second write, which two of the cases
  // below wait for.
  const std::string bytes = pattern(2 * 1048576 + 5);
  const Case cases[] = {
      {"source rewritten while copied",
       [&](const fs::path& source) {
         // The counter is captured by value in a mutable lambda, because the hook runs after
         // `arrange` has returned and a reference to this local would dangle.
         int reads_seen = 0;
         files::install_seam({[source, reads_seen](files::Call call, const fs::path& path) mutable {
           if (call == files::Call::read && path == source && ++reads_seen == 2) {
             std::ofstream(source, std::ios::binary | std::ios::app) << "grown";
           }
           return 0;
         }});
       },
       EAGAIN, "SourceChangedError"},
      {"partial changed before it is read back",
       [&](const fs::path&) {
         db::fault_points::install([&](std::string_view point) {
           if (point != "partial flushed") return;
           for (const fs::path& p : partials()) std::ofstream(p, std::ios::app) << "tail";
         });
       },
       EIO, "CopyNotVerifiedError"},
      {"disk full on the second write",
       [&](const fs::path&) {
         int writes = 0;
         files::install_seam({[writes](files::Call call, const fs::path&) mutable {
           return call == files::Call::write && ++writes == 2 ? ENOSPC : 0;
         }});
       },
       ENOSPC, "OSError"},
      {"flush fails",
       [&](const fs::path&) {
         files::install_seam({[](files::Call call, const fs::path&) { return call == files::Call::sync ? EIO : 0; }});
       },
       EIO, "OSError"},
      {"read fails",
       [&](const fs::path&) {
         files::install_seam({[](files::Call call, const fs::path&) { return call == files::Call::read ? EIO : 0; }});
       },
       EIO, "OSError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The source is written afresh for each case, as the first one leaves it longer. This comes
    // before `arrange`, so the injected faults do not touch the set-up.
    const fs::path source = file("a.fits", bytes);
    c.arrange(source);
    const auto [err, text] = failure_of([&] { file_transfer::copy(source, root() / "b.fits"); });
    files::clear_seam();
    db::fault_points::clear();
    EXPECT_EQ(err, c.error_number) << text;
    // The colon is part of the comparison, so the kind must match in full and not merely begin the
    // same way.
    EXPECT_EQ(text.substr(0, c.kind.size() + 1), c.kind + ":") << text;
    EXPECT_FALSE(fs::exists(root() / "b.fits"));
    EXPECT_TRUE(partials().empty());
  }
  // A source rewritten mid-copy says so.
  const fs::path source = file("a.fits", bytes);
  int seen = 0;
  files::install_seam({[&](files::Call call, const fs::path& path) {
    if (call == files::Call::read && path == source && ++seen == 2) {
      std::ofstream(source, std::ios::binary | std::ios::app) << "grown";
    }
    return 0;
  }});
  EXPECT_NE(failure_of([&] { file_transfer::copy(source, root() / "b.fits"); }).second.find("the source changed while it was being copied"),
            std::string::npos);
}
