// The stored header as text and in its dialog, and the value texts and inspector content of a
// folder row, a frame and a processing output.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "ui/file_browser_support.hpp"
#include "ui/files/file_details.hpp"
#include "ui/files/stored_header_dialog.hpp"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::files;

namespace {

// The en dash that stands for a value that is not there.
const QString DASH = QStringLiteral("\u2013");

// Looks a value up by section title and row name. A row that does not exist gives "<absent>",
// which keeps it apart from a row that exists and shows a dash; the tests below rely on that
// difference.
QString row_value(const ui::kit::InspectorContent& content, const QString& section, const QString& name) {
  for (const auto& s : content.sections) {
    if (s.title != section) continue;
    for (const auto& [key, value] : s.rows) {
      if (key == name) return value;
    }
  }
  return QStringLiteral("<absent>");
}

// The column follows the longest key: EXPTIME has 7 letters, so SIMPLE gets one extra space.
// Entries keep the header's own order, while the keys inside a nested map come out sorted.
// Booleans read True and False, and 300.0 keeps its decimal.
TEST(StoredHeaderText, EveryEntryIsOneLineWithItsEqualsSignInOneColumn) {
  const Json header = Json::parse(R"({
    "SIMPLE": true, "EXPTIME": 300.0, "XPIXSZ": 3.76, "GAIN": 100, "TINY": 1e-05,
    "OBJECT": "M 31 ‹Andromeda›", "NOTES": [1, 2], "WCS": {"b": 1, "a": "ü"}, "OK": false })");
  EXPECT_EQ(StoredHeaderDialog::format_header(header), QString::fromUtf8("SIMPLE  = True\n"
                                                                         "EXPTIME = 300.0\n"
                                                                         "XPIXSZ  = 3.76\n"
                                                                         "GAIN    = 100\n"
                                                                         "TINY    = 1e-05\n"
                                                                         "OBJECT  = M 31 ‹Andromeda›\n"
                                                                         "NOTES   = [1, 2]\n"
                                                                         "WCS     = {\"a\": \"ü\", \"b\": 1}\n"
                                                                         "OK      = False"));
}

TEST(StoredHeaderText, AnEmptyOrAbsentHeaderGivesNoText) {
  EXPECT_EQ(StoredHeaderDialog::format_header(Json::object()), QString());
  EXPECT_EQ(StoredHeaderDialog::format_header(Json()), QString());
  // Some other writer's non-map header is still shown, as one value.
  EXPECT_EQ(StoredHeaderDialog::format_header(Json::array({"A", 1})), QStringLiteral("[\"A\", 1]"));
}

TEST(FileDetailTexts, ValuesAreWordedOnceForEveryField) {
  EXPECT_EQ(shown(std::optional<std::string>()), DASH);
  // An empty text counts as no value, the same as an absent one.
  EXPECT_EQ(shown(std::optional<std::string>("")), DASH);
  EXPECT_EQ(shown(std::optional<std::string>("2024-11-02T21:47:13+00:00")), QStringLiteral("2024-11-02T21:47:13+00:00"));
  EXPECT_EQ(shown(std::optional<int64_t>(12)), QStringLiteral("12"));
  // Absent, empty list and empty map all read as a dash; a filled map is written on one line with
  // sorted keys and its non-ASCII letters unescaped.
  EXPECT_EQ(structured(std::nullopt), DASH);
  EXPECT_EQ(structured(Json::array()), DASH);
  EXPECT_EQ(structured(Json::object()), DASH);
  EXPECT_EQ(structured(Json::parse(R"({"z": ["ä"], "a": 1})")), QString::fromUtf8("{\"a\": 1, \"z\": [\"ä\"]}"));

  // Six significant digits without trailing zeros: 300.0 becomes "300" and 1234567 becomes
  // "1.23457e+06". The unit follows after a space; without a unit there is no space, and without a
  // value the dash stands alone, with no unit.
  const struct {
    std::optional<double> value;
    const char* unit;
    const char* text;
  } numbers[] = {{300.0, "s", "300 s"},      {3.76, "µm", "3.76 µm"},   {std::nullopt, "s", "–"},
                 {-9.95, "°C", "-9.95 °C"},  {0.00005, "", "5e-05"},    {1234567.0, "mm", "1.23457e+06 mm"},
                 {100.0, "", "100"}};
  for (const auto& n : numbers) EXPECT_EQ(number(n.value, QString::fromUtf8(n.unit)), QString::fromUtf8(n.text));

  // Either axis may be unknown by itself and then reads "?". With both unknown the result is a
  // dash, not "? × ?".
  const struct {
    std::optional<int64_t> x, y;
    const char* text;
  } binnings[] = {{2, 2, "2 × 2"}, {2, std::nullopt, "2 × ?"}, {std::nullopt, 3, "? × 3"}, {std::nullopt, std::nullopt, "–"}};
  for (const auto& b : binnings) EXPECT_EQ(binning(b.x, b.y), QString::fromUtf8(b.text));
}

TEST(FileDetailContent, AFrameIsDescribedSectionBySection) {
  // Several fields are left unset on purpose, among them the second binning axis, the sensor
  // temperature and the hash, to show how each gap is worded.
  const CatalogFrameDetail detail{.file_name = "a.fits",
                                  .storage_label = "Disk",
                                  .storage_mount = "/mnt/disk",
                                  .relative_path = "Astro/a.fits",
                                  .file_size_bytes = 2048,
                                  .file_mtime = "1730584033000000000",
                                  .scanned_at = "2024-11-02T21:47:13+00:00",
                                  .exposure_seconds = 300.0,
                                  .binning_x = 2,
                                  .pixel_size_um = 3.76,
                                  .processing_evidence = Json::array(),
                                  .analysis_status = "included",
                                  .analysis_status_source = "auto"};
  const auto content = frame_inspector(detail);
  EXPECT_EQ(content.title, QStringLiteral("a.fits"));
  QStringList titles;
  for (const auto& section : content.sections) titles << section.title;
  // Compared as a list, so the order of the sections is checked along with their titles.
  EXPECT_EQ(titles, (QStringList{"File", "Acquisition", "Equipment & site", "Classification", "Verdict"}));
  EXPECT_EQ(row_value(content, "File", "Path"), QStringLiteral("/mnt/disk/Astro/a.fits"));
  // 2048 bytes read as 2 KB, so a KB is 1024 bytes here.
  EXPECT_EQ(row_value(content, "File", "Size"), QStringLiteral("2 KB"));
  // The modification time is shown as the stored digits, while the scan time is reworded, cut to
  // the minute and marked as UTC.
  EXPECT_EQ(row_value(content, "File", "Modified"), QStringLiteral("1730584033000000000"));
  EXPECT_EQ(row_value(content, "File", "Last scanned"), QStringLiteral("2024-11-02 21:47 UTC"));
  EXPECT_EQ(row_value(content, "File", "SHA-256"), DASH);
  EXPECT_EQ(row_value(content, "Acquisition", "Exposure"), QStringLiteral("300 s"));
  EXPECT_EQ(row_value(content, "Acquisition", "Binning"), QStringLiteral("2 × ?"));
  EXPECT_EQ(row_value(content, "Acquisition", "Sensor temperature"), DASH);
  EXPECT_EQ(row_value(content, "Equipment & site", "Pixel size"), QString::fromUtf8("3.76 µm"));
  EXPECT_EQ(row_value(content, "Classification", "Project"), DASH);
  EXPECT_EQ(row_value(content, "Classification", "Night"), DASH);
  // The evidence is an empty list, which reads like no evidence at all.
  EXPECT_EQ(row_value(content, "Classification", "Processing evidence"), DASH);
  EXPECT_EQ(row_value(content, "Verdict", "Status"), QStringLiteral("included"));

  // Without a mount the path shown is the relative one; the volume root reads ".".
  const auto unmounted = frame_inspector({.file_name = "b.fits", .relative_path = "b.fits"});
  EXPECT_EQ(row_value(unmounted, "File", "Path"), QStringLiteral("b.fits"));
  // A missing scan time gets a sentence of its own instead of the dash.
  EXPECT_EQ(row_value(unmounted, "File", "Last scanned"), QStringLiteral("unknown until next scan"));
}

TEST(FileDetailContent, AnOutputWithoutEvidenceShowsADash) {
  // No evidence is passed, so its row exists with a dash. The hash has no row at all for an
  // output, which row_value() reports as "<absent>".
  const auto content = artifact_inspector({.file_name = "master.xisf",
                                           .storage_label = "Disk",
                                           .relative_path = "P/master.xisf",
                                           .kind = "master",
                                           .master_frame_count = 40});
  EXPECT_EQ(row_value(content, "Processing output", "Evidence"), DASH);
  EXPECT_EQ(row_value(content, "Processing output", "Kind"), QStringLiteral("master"));
  EXPECT_EQ(row_value(content, "Processing output", "Master frame count"), QStringLiteral("40"));
  EXPECT_EQ(row_value(content, "File", "Storage location"), QStringLiteral("Disk"));
  EXPECT_EQ(row_value(content, "File", "SHA-256"), QStringLiteral("<absent>"));
}

using StoredHeaderWindow = FileBrowserTest;

TEST_F(StoredHeaderWindow, ShowsTheStoredTextReadOnlyAndClosesForGood) {
  const Json header = Json::parse(R"({"EXPTIME": 300.0, "IMAGETYP": "<b>LIGHT</b>"})");
  // A QPointer turns null when its object is destroyed, so the test can watch the dialog go
  // without touching freed memory.
  QPointer<StoredHeaderDialog> dialog = new StoredHeaderDialog(QStringLiteral("a & b.fits"), header);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Stored FITS header — a & b.fits"));
  EXPECT_EQ(dialog->size(), QSize(720, 560));
  EXPECT_TRUE(dialog->text->isReadOnly());
  // The tags come back as typed, so the value is shown as plain text and not rendered as markup.
  // IMAGETYP, with 8 letters, sets the column here.
  EXPECT_EQ(dialog->text->toPlainText(), QStringLiteral("EXPTIME  = 300.0\nIMAGETYP = <b>LIGHT</b>"));
  dialog->show();
  QPushButton* close = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
  ASSERT_NE(close, nullptr);
  close->click();
  // Delete-on-close is carried out through the event loop, so the pointer turns null some time
  // after the click.
  ASSERT_TRUE(wait_until([&] { return dialog.isNull(); }));
}

TEST_F(StoredHeaderWindow, FolderRowsAreDescribedFromTheCatalogueValue) {
  const int64_t disk = volume("Disk", "/mnt/disk");
  frame(disk, "Astro/n1/a.fits");
  frame(disk, "Astro/n1/b.fits");
  const auto catalogue = read();
  // Listing the parent "Astro" gives its subfolder n1 as a row; selecting n1 itself would list the
  // two files instead.
  const Listing listing = list_view(catalogue, {.node = folder_node(disk, "Astro")});
  const auto content = folder_inspector(*catalogue, listing.rows.front().as<BrowserRow>());
  EXPECT_EQ(content.title, QStringLiteral("n1"));
  ASSERT_EQ(content.sections.size(), 1u);
  EXPECT_EQ(content.sections[0].title, QStringLiteral("Folder"));
  EXPECT_EQ(row_value(content, "Folder", "Path"), QStringLiteral("/mnt/disk/Astro/n1"));
  EXPECT_EQ(row_value(content, "Folder", "Relative path"), QStringLiteral("Astro/n1"));
  EXPECT_EQ(row_value(content, "Folder", "Storage location"), QStringLiteral("Disk"));
  // Count and size are totals over the files below the folder, here the two frames.
  EXPECT_EQ(row_value(content, "Folder", "Contents"), QStringLiteral("2 files"));
  EXPECT_EQ(row_value(content, "Folder", "Size"), QStringLiteral("2 KB"));
  EXPECT_EQ(row_value(content, "Folder", "Last scanned"), QStringLiteral("2024-11-02 21:47 UTC"));
}

}  // namespace
