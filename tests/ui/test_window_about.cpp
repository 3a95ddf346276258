// The About window: its facts, the copied system information and the data folder through a link.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "ui/window/about_dialog.hpp"
#include "ui/window_support.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::window::AboutDialog;

namespace {

using About = WindowTest;

// Compares the facts that the About dialog shows with the text its copy button puts on the
// clipboard, then checks the operating system and data folder behind them. The first test reads
// the labels by index through fact(), so it depends on the order in which the dialog lists its
// facts. The other two call runtime_details() without building a dialog.
TEST_F(About, CopiesSixLinesNamingThisInstallation) {
  AboutDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About CORVANE"));
  EXPECT_GE(dialog.minimumWidth(), AboutDialog::MIN_WIDTH);
  EXPECT_GE(dialog.minimumHeight(), AboutDialog::MIN_HEIGHT);
  EXPECT_EQ(dialog.fact(0)->text(), QStringLiteral("0.9.58"));
  EXPECT_EQ(dialog.fact(1)->text(), QStringLiteral("source checkout"));  // a build without identity
  EXPECT_TRUE(dialog.fact(5)->wordWrap());
  EXPECT_FALSE(dialog.fact(0)->wordWrap());
  EXPECT_TRUE(dialog.fact(4)->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

  QGuiApplication::clipboard()->clear();
  dialog.copy_button()->click();
  // split() keeps empty parts, so a newline after the last line would count as a seventh entry.
  // The assertion on the size also guards the indexing up to lines[5].
  const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
  ASSERT_EQ(lines.size(), 6) << QGuiApplication::clipboard()->text().toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("CORVANE 0.9.58"));
  EXPECT_EQ(lines[1], QStringLiteral("Source revision: source checkout"));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("OS: ")));
  EXPECT_EQ(lines[3], QStringLiteral("Qt: ") + QString::fromLatin1(qVersion()));
  EXPECT_EQ(lines[4], QStringLiteral("Program: ") + dialog.fact(4)->text());
  EXPECT_EQ(lines[5], QStringLiteral("Data: ") + QString::fromStdString(data_dir().string()));
  EXPECT_FALSE(lines[4].isEmpty());

  dialog.show();
  dialog.close_button()->click();
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(About, AnOperatingSystemNameAndReleaseAreShown) {
  const auto details = ui::window::runtime_details();
  const QStringList parts = details.operating_system.split(' ');
  ASSERT_GE(parts.size(), 2);
  EXPECT_FALSE(parts[0].isEmpty());
  EXPECT_FALSE(parts[1].isEmpty());
}

TEST_F(About, ADataFolderReachedThroughALinkShowsItsRealPath) {
  namespace fs = std::filesystem;
  const fs::path real = root() / "real data";
  fs::create_directories(real);
  fs::create_directory_symlink(real, root() / "linked");
  setenv("XDG_DATA_HOME", (root() / "linked").c_str(), 1);
  const auto details = ui::window::runtime_details();
  // canonical() throws for a path that does not exist, and the test itself creates just `real`.
  // The corvane folder below it must therefore exist by now, which is why runtime_details() runs
  // first.
  EXPECT_EQ(details.data, QString::fromStdString(fs::canonical(real / "corvane").string()));
  EXPECT_TRUE(ui::window::system_information(details).endsWith(QStringLiteral("Data: ") + details.data));
}

}  // namespace
