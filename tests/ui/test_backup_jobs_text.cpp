// The wrapped labels of the job cards remember their sizes across labels and rebuilds; every
// answer must equal a plain label's, also when the same text shows in another font, with other
// margins or sizes, selectable, and after the text, font or margins changed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <vector>

#include "ui/backup/wrapped_text.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit_support.hpp"

namespace corvane::test {
namespace {

using ui::backup::WrappedText;

const QString PATH = QStringLiteral("/media/astro/A folder with a long name/and more of it/and again some more");

// The default for set does nothing, so a row with three values shows the label as its constructor
// leaves it. It takes a QLabel& so that one setting can be applied to both kinds of label.
struct Case {
  const char* what;
  QString text;
  QString role;
  std::function<void(QLabel&)> set = [](QLabel&) {};
};

// Texts repeat on purpose: "Not yet" under three roles, PATH under several roles and settings. A
// size remembered by text alone would be handed to a label that needs a different one.
const std::vector<Case> CASES{
    {"short body", QStringLiteral("Not yet"), QStringLiteral("body")},
    {"same text as a title", QStringLiteral("Not yet"), QStringLiteral("title")},
    {"same text as a heading", QStringLiteral("Not yet"), QStringLiteral("eyebrow")},
    {"long path", PATH, QStringLiteral("muted")},
    {"long path, selectable", PATH, QStringLiteral("muted"),
     [](QLabel& l) { l.setTextInteractionFlags(Qt::TextSelectableByMouse); }},
    {"lines", QStringLiteral("Last backup failed\nBackup is older than the warning threshold"), QStringLiteral("body")},
    {"margin and indent", PATH, QStringLiteral("body"),
     [](QLabel& l) {
       l.setMargin(5);
       l.setIndent(12);
     }},
    {"minimum width", PATH, QStringLiteral("body"), [](QLabel& l) { l.setMinimumWidth(200); }},
    {"contents margins", PATH, QStringLiteral("caption"), [](QLabel& l) { l.setContentsMargins(3, 7, 11, 2); }},
    {"empty", QString(), QStringLiteral("body")},
};

const int WIDTHS[] = {0, 1, 37, 120, 333, 1000};

// Every size a layout asks, asked twice of the remembering label.
void expect_same(QLabel& remembering, QLabel& plain, const std::string& what) {
  // The second round repeats the questions after all six widths were asked, so an answer
  // remembered for 37 must survive the one for 1000.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(remembering.sizeHint(), plain.sizeHint()) << what;
    EXPECT_EQ(remembering.minimumSizeHint(), plain.minimumSizeHint()) << what;
    for (const int width : WIDTHS) EXPECT_EQ(remembering.heightForWidth(width), plain.heightForWidth(width)) << what << " at " << width;
  }
}

TEST_F(KitTest, CardLabelsMeasureLikePlainLabels) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  struct Pair {
    QLabel* remembering;
    QLabel* plain;
  };
  std::vector<Pair> pairs;
  for (const Case& c : CASES) {
    QLabel* remembering = new WrappedText(c.text, c.role);
    QLabel* plain = ui::kit::label(c.text, c.role);
    for (QLabel* label : {remembering, plain}) {
      c.set(*label);
      // The labels are created without a parent; adding them to the column makes window their
      // parent and owner, so the raw pointers in pairs stay valid until the test ends.
      column->addWidget(label);
    }
    pairs.push_back({remembering, plain});
  }
  window.resize(700, 900);
  // Showing the window and running its events lets Qt polish and lay out the labels, so that their
  // fonts are settled before sizes are compared.
  window.show();
  QCoreApplication::processEvents();
  for (size_t i = 0; i < CASES.size(); ++i) expect_same(*pairs[i].remembering, *pairs[i].plain, CASES[i].what);

  // A second set of the same labels answers from what the first measured.
  for (size_t i = 0; i < CASES.size(); ++i) {
    // A child of window but not part of its column, this label is destroyed at the end of the
    // round, before window is.
    WrappedText again(CASES[i].text, CASES[i].role, {}, &window);
    CASES[i].set(again);
    again.show();
    expect_same(again, *pairs[i].plain, std::string(CASES[i].what) + " again");
  }

  // The changes add up, because the same pairs are used throughout: "unwrapped" is measured with
  // the longer text, the font at 1.5 times its size, the margins 9, 0, 1, 4 and the indent 30. The
  // "empty" row has text from the first change on.
  const std::vector<std::pair<const char*, std::function<void(QLabel&)>>> changes{
      {"new text", [](QLabel& l) { l.setText(l.text() + QStringLiteral(" and a few more words at the end")); }},
      {"larger font",
       [](QLabel& l) {
         QFont font = l.font();
         font.setPointSizeF(font.pointSizeF() * 1.5);
         l.setFont(font);
       }},
      {"other contents margins", [](QLabel& l) { l.setContentsMargins(9, 0, 1, 4); }},
      {"indent", [](QLabel& l) { l.setIndent(30); }},
      {"unwrapped", [](QLabel& l) { l.setWordWrap(false); }},
  };
  for (const auto& [change, apply] : changes) {
    for (size_t i = 0; i < CASES.size(); ++i) {
      apply(*pairs[i].remembering);
      apply(*pairs[i].plain);
      QCoreApplication::processEvents();
      expect_same(*pairs[i].remembering, *pairs[i].plain, std::string(CASES[i].what) + ", " + change);
    }
  }
}

}  // namespace
}  // namespace corvane::test
