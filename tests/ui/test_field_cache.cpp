// The cut-out cache on real files in the test's own data folder: file names, the write through
// ".part", reads from memory and from disk, files that do not decode, the memory's least
// recently used order, the folder's size limit, and the clean-up of what does not belong there.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "support/profile.hpp"
#include "ui/field/field_support.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::ui::field;
using field_of_view::FieldObject;
using field_of_view::FieldPanel;
using field_of_view::Framing;
namespace fs = std::filesystem;

namespace {

using FieldCache = test::FieldUiTest;

QString key(int n) { return QStringLiteral("http://127.0.0.1:9/hips-image-services/hips2fits?n=%1").arg(n); }

void age(const fs::path& file, std::chrono::hours hours) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - hours);
}

TEST_F(FieldCache, AStoredReplyIsKeptAsItsBytesUnderTheDigestOfItsAddress) {
  const QByteArray bytes = test::picture({40, 20}, "JPEG");
  sky_cache::store(key(1), bytes, *sky_cache::decode_cutout(bytes));
  const std::string name = sha256_hex(key(1).toStdString()) + ".jpg";
  EXPECT_EQ(sky_cache::file_name(key(1)), name);
  EXPECT_EQ(cache_files(), std::vector<std::string>{name});
  EXPECT_EQ(test::read_file(cache_folder() / name), bytes.toStdString());

  // A new run reads it from the folder, and the read counts as a use.
  age(cache_folder() / name, std::chrono::hours(48));
  sky_cache::reset();
  const auto read = sky_cache::image(key(1));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->size(), QSize(40, 20));
  EXPECT_GT(fs::last_write_time(cache_folder() / name), fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(sky_cache::memory_keys(), std::vector<QString>{key(1)});
  EXPECT_FALSE(sky_cache::image(key(2)).has_value());
}

TEST_F(FieldCache, FilesThatDoNotDecodeAreDeletedOnRead) {
  const fs::path folder = sky_cache::folder();
  const std::pair<int, std::string> cases[] = {
      {1, ""},
      {2, "<html><body>Rate limited</body></html>"},
      {3, test::picture({20, 20}, "BMP").toStdString()},
      {4, test::picture({20, 20}, "PNG").left(30).toStdString()},
      {6, test::png_claiming({60000, 60000}).toStdString()},
  };
  for (const auto& [n, bytes] : cases) {
    test::write_file(folder / sky_cache::file_name(key(n)), bytes);
    EXPECT_FALSE(sky_cache::image(key(n)).has_value()) << n;
    EXPECT_FALSE(fs::exists(folder / sky_cache::file_name(key(n)))) << n;
  }
  // A pipe under a cache name is passed over, never opened.
  const fs::path pipe = folder / sky_cache::file_name(key(5));
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(sky_cache::image(key(5)).has_value());
  EXPECT_TRUE(fs::exists(pipe));
}

TEST_F(FieldCache, MemoryHoldsTheSixMostRecentlyUsed) {
  const QImage image = *sky_cache::decode_cutout(test::picture({8, 8}, "PNG"));
  for (int n = 1; n <= 6; ++n) sky_cache::store(key(n), test::picture({8, 8}, "PNG"), image);
  ASSERT_TRUE(sky_cache::image(key(1)).has_value());  // now the most recent
  sky_cache::store(key(7), test::picture({8, 8}, "PNG"), image);
  EXPECT_EQ(sky_cache::memory_keys(), (std::vector<QString>{key(3), key(4), key(5), key(6), key(1), key(7)}));
  // The evicted one is still in the folder.
  ASSERT_TRUE(sky_cache::image(key(2)).has_value());
  EXPECT_EQ(sky_cache::memory_keys().back(), key(2));
  EXPECT_EQ(sky_cache::memory_keys().size(), 6u);
}

TEST_F(FieldCache, AFullFolderLosesItsOldestFilesFirst) {
  const fs::path folder = sky_cache::folder();
  // Ten sparse files of a tenth of the limit each, the first the oldest.
  const qint64 tenth = sky_cache::DISK_BYTES / 10;
  for (int n = 0; n < 10; ++n) {
    const fs::path file = folder / sky_cache::file_name(key(n));
    test::write_file(file, n == 0 ? test::picture({8, 8}, "PNG").toStdString() : std::string());
    fs::resize_file(file, static_cast<uintmax_t>(tenth));
    age(file, std::chrono::hours(100 - n));
  }
  // The oldest file was read a moment ago (its picture decodes despite the padding).
  ASSERT_TRUE(sky_cache::image(key(0)).has_value());
  const QByteArray bytes = test::picture({8, 8}, "PNG");
  sky_cache::store(key(99), bytes, *sky_cache::decode_cutout(bytes));
  // The oldest unread file made room; the one read survives, and one deletion was enough.
  EXPECT_FALSE(fs::exists(folder / sky_cache::file_name(key(1))));
  for (int n : {0, 2, 3, 9, 99}) EXPECT_TRUE(fs::exists(folder / sky_cache::file_name(key(n)))) << n;
}

TEST_F(FieldCache, TrimmingTakesTiesBySizeThenPath) {
  const fs::path folder = sky_cache::folder();
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(5);
  for (const auto& [name, size] : std::vector<std::pair<std::string, int>>{{"b.jpg", 10}, {"a.jpg", 10}, {"c.jpg", 5}}) {
    test::write_file(folder / name, std::string(static_cast<size_t>(size), 'x'));
    fs::last_write_time(folder / name, stamp);
  }
  sky_cache::trim(folder, 14);
  EXPECT_EQ(cache_files(), std::vector<std::string>{"b.jpg"});
}

TEST_F(FieldCache, OnlyFlatJpgFilesBelongInTheFolder) {
  const fs::path folder = cache_folder();
  const fs::path outside = root() / "outside";
  test::write_file(outside / "keep.txt", "mine");
  test::write_file(folder / "leftover" / "deep" / "file.jpg", "x");
  fs::create_directories(folder);
  fs::create_directory_symlink(outside, folder / "linked");
  // A stray ".part" beyond the limit is neither counted nor deleted.
  const fs::path stray = folder / "stray.part";
  test::write_file(stray, "");
  fs::resize_file(stray, static_cast<uintmax_t>(sky_cache::DISK_BYTES) * 2);

  const QByteArray bytes = test::picture({8, 8}, "PNG");
  sky_cache::store(key(1), bytes, *sky_cache::decode_cutout(bytes));
  EXPECT_EQ(cache_files(), (std::vector<std::string>{sky_cache::file_name(key(1)), "stray.part"}));
  EXPECT_EQ(test::read_file(outside / "keep.txt"), "mine");

  // Only the first access of a run clears subfolders.
  fs::create_directories(folder / "later");
  EXPECT_TRUE(sky_cache::image(key(1)).has_value());
  EXPECT_TRUE(fs::is_directory(folder / "later"));
  sky_cache::reset();
  EXPECT_FALSE(sky_cache::image(key(2)).has_value());
  EXPECT_FALSE(fs::exists(folder / "later"));
}

TEST_F(FieldCache, AFailedWriteLeavesNoPartFileAndTrimsNothing) {
  const fs::path folder = sky_cache::folder();
  // A folder in the way of the final name makes the rename fail.
  test::write_file(folder / sky_cache::file_name(key(1)) / "in-the-way", "x");
  const fs::path old = folder / "old.jpg";
  test::write_file(old, "");
  fs::resize_file(old, static_cast<uintmax_t>(sky_cache::DISK_BYTES) + 1);

  const QByteArray bytes = test::picture({8, 8}, "PNG");
  sky_cache::store(key(1), bytes, *sky_cache::decode_cutout(bytes));
  EXPECT_FALSE(fs::exists(folder / (sha256_hex(key(1).toStdString()) + ".part")));
  EXPECT_TRUE(fs::exists(old));
  // The picture stays in memory for this run.
  EXPECT_TRUE(sky_cache::image(key(1)).has_value());

  // A link left under the ".part" name is replaced, never written through.
  const fs::path target = root() / "target.txt";
  test::write_file(target, "untouched");
  fs::create_symlink(target, folder / (sha256_hex(key(2).toStdString()) + ".part"));
  sky_cache::store(key(2), bytes, *sky_cache::decode_cutout(bytes));
  EXPECT_EQ(test::read_file(target), "untouched");
  EXPECT_EQ(test::read_file(folder / sky_cache::file_name(key(2))), bytes.toStdString());
}

}  // namespace
