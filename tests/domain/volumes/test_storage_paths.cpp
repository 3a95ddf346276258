/*
 * Checks the rules for paths stored relative to a volume: cleaning them, comparing them with a
 * folder, joining them onto a mount and matching old backslash spellings to files. The first three
 * take the System as an argument, so Windows rules are tested without Windows; the tests on volume
 * roots and catalogue paths ask a facts object instead. Cleaning leaves .. in place, so refusing
 * paths that leave the volume rests on path_on_volume and file_on_volume. CataloguePathKeys writes
 * real files, since its answers depend on what exists on disk.
 */
#include <gtest/gtest.h>

#include "domain/volumes/fake_volume_facts.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "support/errors.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::storage_paths;
using platform::System;
using test::FakeVolumeFacts;
namespace fs = std::filesystem;

TEST(StoragePaths, CanonicalForms) {
  struct Case {
    std::string text;
    bool legacy;
    System system;
    std::string expected;
  };
  const std::string odd = "Nébuleuse/M 31 'x' \"y\" %_#?.fits";
  // Empty and . segments vanish, as do leading slashes, while .. stays. Backslashes are separators
  // on Windows or with the legacy flag; on Linux without it they belong to the file name, so the
  // same text gives two results.
  const Case cases[] = {
      {"a//b/./c/", false, System::Linux, "a/b/c"},
      {"/media/astro", false, System::Linux, "media/astro"},
      {"//server//x", false, System::Linux, "server/x"},
      {".", false, System::Linux, ""},
      {"./", false, System::Linux, ""},
      {"", false, System::Linux, ""},
      {"a/../b", false, System::Linux, "a/../b"},
      {"Lights\\M31\\a.fits", false, System::Windows, "Lights/M31/a.fits"},
      {"Lights\\M31\\a.fits", false, System::Linux, "Lights\\M31\\a.fits"},
      {"Lights\\M31\\a.fits", true, System::Linux, "Lights/M31/a.fits"},
      {"\\\\.\\Lights\\", false, System::Windows, "Lights"},
      {odd, false, System::Linux, odd},
  };
  for (const Case& c : cases) EXPECT_EQ(canonical_relative_path(c.text, c.legacy, c.system), c.expected) << c.text;
}

TEST(StoragePaths, SubtreeTest) {
  struct Case {
    std::string path, root;
    std::optional<bool> case_sensitive;
    System system;
    bool inside;
  };
  // Whole segments are compared, so Lights/M310 is not under Lights/M31, and an empty root stands
  // for the whole volume. An empty case_sensitive follows the system, insensitive on Windows and
  // sensitive on Linux; a given value overrides that. The NÉBULEUSE row needs case folding beyond
  // ASCII.
  const Case cases[] = {
      {"Lights/M31/a.fits", "Lights/M31", true, System::Linux, true},
      {"Lights/M31", "Lights/M31/", true, System::Linux, true},
      {"Lights/M310", "Lights/M31", true, System::Linux, false},
      {"Lights", "Lights/M31", true, System::Linux, false},
      {"lights/m31/x.fits", "Lights/M31", std::nullopt, System::Windows, true},
      {"lights/m31/x.fits", "Lights/M31", false, System::Linux, true},
      {"lights/m31/x.fits", "Lights/M31", true, System::Windows, false},
      {"lights/m31/x.fits", "Lights/M31", std::nullopt, System::Linux, false},
      {"Nébuleuse/x.fits", "NÉBULEUSE", false, System::Linux, true},
      {"Lights\\M31\\a.fits", "Lights/M31", std::nullopt, System::Windows, true},
      {"Lights\\M31\\a.fits", "Lights/M31", std::nullopt, System::Linux, false},
      {"anything/at/all", "", true, System::Linux, true},
      {"", "", true, System::Linux, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_in_tree(c.path, c.root, c.case_sensitive, c.system), c.inside) << c.path << " under " << c.root;
  }
}

TEST(StoragePaths, StoredPathsJoinOntoTheirVolumeOnlyWhenTheyStayInside) {
  struct Case {
    System system;
    std::string mount, stored;
    std::optional<std::string> file;
  };
  // What counts is where the path ends up: Lights/../Flats stays inside and is joined,
  // Lights/../../x.fits climbs one level too far and is refused. On Windows a drive letter, even
  // in the drive-relative C:x.dll, a leading backslash and a stream name after a colon are refused
  // as well. On Linux the backslashes in \etc\passwd are plain characters of one name.
  const Case cases[] = {
      {System::Linux, "/mnt/a", "Lights/a.fits", "/mnt/a/Lights/a.fits"},
      {System::Linux, "/mnt/a", "", "/mnt/a"},
      {System::Linux, "/", "Lights/a.fits", "/Lights/a.fits"},
      {System::Linux, "/mnt/a", "Lights/../Flats/b.fits", "/mnt/a/Flats/b.fits"},
      {System::Linux, "/mnt/a", "\\etc\\passwd", "/mnt/a/\\etc\\passwd"},
      {System::Linux, "/mnt/a", "/etc/passwd", std::nullopt},
      {System::Linux, "/mnt/a", "../b/x.fits", std::nullopt},
      {System::Linux, "/mnt/a", "Lights/../../x.fits", std::nullopt},
      {System::Windows, "E:\\", "Lights/M31/a.fits", "E:\\Lights\\M31\\a.fits"},
      {System::Windows, "E:\\", "C:/Windows/x.dll", std::nullopt},
      {System::Windows, "E:\\", "C:x.dll", std::nullopt},
      {System::Windows, "E:\\", "\\\\server\\share\\x", std::nullopt},
      {System::Windows, "E:\\", "\\x", std::nullopt},
      {System::Windows, "E:\\", "a\\..\\..\\x", std::nullopt},
      {System::Windows, "E:\\", "a/x.fits:stream", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_on_volume(c.mount, c.stored, c.system), c.file) << c.stored;
    // One rule is reported in two ways: path_on_volume returns an empty value where file_on_volume
    // throws.
    if (!c.file) {
      EXPECT_THROW(file_on_volume(c.mount, c.stored, c.system), PathOutsideVolumeError) << c.stored;
    }
  }
  const std::string text = test::error_text([] { file_on_volume("/mnt/a", "../../etc/passwd", System::Linux); });
  EXPECT_NE(text.find("../../etc/passwd"), std::string::npos) << text;
}

TEST(StoragePaths, DriveRoots) {
  FakeVolumeFacts facts(System::Windows);
  facts.mount("E:\\", "\\\\?\\Volume{e}\\", "NTFS");
  facts.mount("C:\\", "\\\\?\\Volume{c}\\", "NTFS");
  facts.mount("C:\\mnt\\astro", "\\\\?\\Volume{a}\\", "NTFS");
  facts.add("E:\\Photos");
  facts.add("C:\\mnt\\locked");
  facts.deny("C:\\mnt\\locked");
  EXPECT_TRUE(is_volume_root("E:\\", facts));
  // This share is not among the mounts above, so a share root is recognised by its form.
  EXPECT_TRUE(is_volume_root("\\\\nas\\photos\\", facts));
  EXPECT_TRUE(is_volume_root("C:\\mnt\\astro", facts));
  EXPECT_FALSE(is_volume_root("E:\\Photos", facts));
  EXPECT_FALSE(is_volume_root("C:\\mnt\\locked", facts));
}

class CataloguePathKeys : public test::ProfileTest {};

TEST_F(CataloguePathKeys, BackslashPathsFindTheirFilesAndLiteralNamesWin) {
  const std::string mount = fs::canonical(root()).string();
  test::write_file(root() / "Lights" / "M31" / "a.fits", "a");
  test::write_file(root() / "Lights" / "M31" / "b.fits", "b");
  // On Linux this is a single file in the root folder with backslashes in its name, not a path
  // through Lights and M31.
  test::write_file(root() / "Lights\\M31\\b.fits", "literal");
  auto facts = platform::read_volume_facts();
  // a.fits exists only under the slash spelling, so the text is converted. For b.fits the literal
  // name exists too and wins; for gone.fits neither exists and the text stays as it was. Without a
  // mount there is nowhere to look, so it is kept as well.
  EXPECT_EQ(existing_catalogue_path("Lights\\M31\\a.fits", mount, *facts), "Lights/M31/a.fits");
  EXPECT_EQ(existing_catalogue_path("Lights\\M31\\b.fits", mount, *facts), "Lights\\M31\\b.fits");
  EXPECT_EQ(existing_catalogue_path("Lights\\M31\\gone.fits", mount, *facts), "Lights\\M31\\gone.fits");
  EXPECT_EQ(existing_catalogue_path("Lights\\M31\\a.fits", "", *facts), "Lights\\M31\\a.fits");
  EXPECT_EQ(existing_catalogue_path("./Lights//M31/a.fits", mount, *facts), "Lights/M31/a.fits");

  FakeVolumeFacts windows(System::Windows);
  // The file need not exist here: a backslash cannot be part of a Windows file name, so the
  // conversion is unambiguous.
  EXPECT_EQ(existing_catalogue_path("Lights\\M31\\gone.fits", "E:\\", windows), "Lights/M31/gone.fits");
}
