// The File browser filled from a generated archive through a real task runtime: the read runs on
// the runtime's catalogue-read lane and the page browses and searches what it brought.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "domain/text/quantities.hpp"
#include "ui/file_browser_archive.hpp"
#include "ui/file_browser_support.hpp"
#include "ui/files/scan_roots_page.hpp"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::files;

namespace {

using FileBrowserArchive = FileBrowserTest;

TEST_F(FileBrowserArchive, ThePageFillsFromAGeneratedArchiveThroughTheRuntime) {
  // The 3000 frames and the 60 passed to the generator below make up the 3060 items expected
  // throughout.
  const bench::ArchiveShape shape{.frames = 3000, .blocks = 90, .projects = 30, .imports = 4};
  const BrowserArchive made = write([&](db::Session& s) { return generate_browser_archive(s, shape, 60); });
  TaskController& rt = ready_runtime();
  // The archive is written before the page is built, because the page starts its read without
  // being asked. That read runs on the runtime, hence the wait for the full item count.
  ScanRootsPage page(nullptr, &rt, {});
  ASSERT_TRUE(wait_until([&] { return page.catalogue()->snapshot().items.size() == 3060u; }));
  EXPECT_EQ(page.caption()->text(), QStringLiteral("2 locations · 4 sources"));

  // Every file is counted once under its volume.
  QTreeWidgetItem* storage = page.tree()->topLevelItem(0);
  ASSERT_EQ(storage->childCount(), 2);
  EXPECT_EQ(storage->child(0)->text(1).toInt() + storage->child(1)->text(1).toInt(), 3060);
  EXPECT_EQ(page.current_key(), (NodeKey{STORAGE_LOCATION, made.archive, ""}));

  page.select_storage(made.archive, made.top);
  EXPECT_EQ(page.context_title()->text(), QStringLiteral("Astro"));
  ASSERT_GT(page.count(), 0);
  // The top folder holds no files of its own, so each row has to be a folder.
  for (const auto& record : page.model()->records()) EXPECT_TRUE(record.as<BrowserRow>().is_folder);

  // A leaf folder lists exactly the files it totals.
  page.select_storage(made.archive, made.block);
  ASSERT_NE(page.catalogue()->folder(made.archive, made.block), nullptr);
  EXPECT_EQ(page.count(), page.catalogue()->folder(made.archive, made.block)->item_count);
  for (const auto& record : page.model()->records())
    EXPECT_EQ(parent_of(record.as<BrowserRow>().relative_path), made.block);

  page.scope_box()->setCurrentIndex(page.scope_box()->findData(QStringLiteral("archive")));
  EXPECT_EQ(page.count(), 3060);
  // Upper case shows that the search ignores case. The closing slash keeps out siblings that share
  // a prefix: "n1/" does not match "n10/a.fits".
  page.search_field()->setText(QString::fromStdString(made.block + "/").toUpper());
  ASSERT_GT(page.count(), 0);
  // A result of 0 from rfind with start position 0 means that the path begins with the folder.
  for (const auto& record : page.model()->records())
    EXPECT_EQ(record.as<BrowserRow>().relative_path.rfind(made.block + "/", 0), 0u);
  // The size comes from the listing's own total, so the status line has to describe the matches
  // and not the whole archive.
  EXPECT_TRUE(page.status_line()->text().endsWith(QStringLiteral("matches in the entire archive - ") +
                                                   QString::fromStdString(quantities::format_bytes(
                                                       page.listing().metrics.size_bytes))));
}

}  // namespace
