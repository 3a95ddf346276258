// The inspector panel: title, titled sections of name–value rows in plain labels, and the
// empty state.

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>

#include "ui/kit/side_panel.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit_support.hpp"

using namespace corvane;
using namespace corvane::ui::kit;

namespace {

class Inspector : public test::KitTest {};

// Texts of the visible labels of the panel, in layout order.
QStringList visible_texts(InspectorPanel& panel) {
  QStringList out;
  for (QLabel* label : panel.content()->findChildren<QLabel*>())
    // The zero-width break chances of a long name are not text a person reads.
    if (label->isVisibleTo(&panel)) out.append(test::shown_text(*label).remove(QChar(0x200B)));
  return out;
}

}  // namespace

TEST_F(Inspector, InspectorShowsSectionsOfPlainRows) {
  InspectorPanel panel("Select a frame to see its details.");
  panel.resize(320, 400);
  panel.show();
  EXPECT_EQ(visible_texts(panel), QStringList({"Select a frame to see its details."}));
  EXPECT_EQ(panel.frameShape(), QFrame::NoFrame);
  EXPECT_TRUE(panel.widgetResizable());

  panel.show_content({test::HOSTILE,
                      {{"", {{"Path", "/archive/M31 <b>/a.fits"}, {"Filter", ""}}},
                       {"Capture", {{"Exposure", "300 s"}, {"Camera", test::HOSTILE}}}}});
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(visible_texts(panel), QStringList({test::HOSTILE, "Path", "/archive/M31 <b>/a.fits", "Filter", "\u2013",
                                               "Capture", "Exposure", "300 s", "Camera", test::HOSTILE}));
  // Only the titled section draws a header.
  EXPECT_EQ(panel.content()->findChildren<SectionHeader*>().size(), 1);
  auto* value = panel.content()->findChildren<QLabel*>()[2];
  EXPECT_TRUE(value->wordWrap());
  EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
  auto* name = panel.content()->findChildren<QLabel*>()[1];
  EXPECT_FALSE(name->isEnabled());

  panel.show_content({"Second", {{"", {{"Only", "row"}}}}});
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(visible_texts(panel), QStringList({"Second", "Only", "row"}));
  EXPECT_EQ(panel.content()->findChildren<QGridLayout*>().size(), 1);

  panel.clear();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(visible_texts(panel), QStringList({"Select a frame to see its details."}));
}
