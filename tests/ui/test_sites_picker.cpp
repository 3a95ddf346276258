// The map picker dialog against a local server: its start, the place search (what it sends,
// how often, what it shows for each kind of answer) and choosing a result.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ui/sites/location_picker_dialog.hpp"
#include "ui/sites/map_canvas.hpp"
#include "ui/sites_support.hpp"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::sites;

namespace {

// Drives a LocationPickerDialog through its own widgets against the fixture's local server, then
// reads back its labels, result list, canvas and chosen coordinates. A test that needs a certain
// answer sets the server's handler, and one that needs a search to stay in flight holds the
// server, in both cases before the search is sent. Since answers arrive through the event loop, a
// test waits for the status to leave "Searching…" before it checks what the answer changed. How
// often the dialog searches is judged by the requests the server counted.
const QByteArray THREE_RESULTS = R"([
  {"display_name": "Sonneberg, Thüringen, Deutschland", "lat": "50.3597", "lon": "11.1698"},
  {"display_name": "Sonneberg Observatory", "lon": "11.19"},
  {"display_name": "Neufang, Sonneberg, Thüringen", "lat": "50.3838", "lon": "11.1792"}
])";

// Takes the same path as a user pressing Return and does not wait for the reply, so follow it with
// answered() when the search is expected to go out.
void search_for(LocationPickerDialog& dialog, const QString& text) {
  dialog.search_field()->setText(text);
  QTest::keyClick(dialog.search_field(), Qt::Key_Return);
}

// Any text other than "Searching…" ends the wait, so this is true at once when no search is under
// way. It tells something only after a search the dialog accepted.
bool answered(LocationPickerDialog& dialog) {
  return wait_until([&] { return dialog.status_label()->text() != QStringLiteral("Searching…"); });
}

using PickerTest = MapTest;

TEST_F(PickerTest, OpensAtTheDefaultViewAndReturnsItUnchanged) {
  LocationPickerDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose location on map"));
  EXPECT_EQ(dialog.size(), QSize(850, 650));
  EXPECT_EQ(dialog.canvas()->zoom(), DEFAULT_ZOOM);
  EXPECT_EQ(dialog.canvas()->centre(), (ui::sites::Coordinates{50.0, 10.0}));
  EXPECT_EQ(dialog.position_label()->text(), QStringLiteral("50.000000°, 10.000000°"));
  // The dialog is not shown here, so isVisible() would be false in any case; isVisibleTo() tells
  // whether the list would appear along with the dialog.
  EXPECT_FALSE(dialog.results()->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.status_label()->text(),
            QStringLiteral("Search and map tiles use OpenStreetMap online. Click the map "
                           "or drag the marker to refine the position."));
  EXPECT_EQ(dialog.zoom_out_button()->toolTip(), QStringLiteral("Zoom out"));
  EXPECT_EQ(dialog.zoom_in_button()->toolTip(), QStringLiteral("Zoom in"));
  dialog.accept();
  EXPECT_EQ(dialog.latitude(), 50.0);
  EXPECT_EQ(dialog.longitude(), 10.0);
  EXPECT_FALSE(dialog.place_name().has_value());

  // Only both coordinates together make a position.
  LocationPickerDialog half(12.5, std::nullopt);
  // The lone 12.5 is dropped rather than paired with the default longitude, which is why the
  // latitude below reads 50.0.
  EXPECT_EQ(half.canvas()->zoom(), DEFAULT_ZOOM);
  EXPECT_EQ(half.latitude(), 50.0);
}

TEST_F(PickerTest, OpensAtAGivenPositionCloseUp) {
  LocationPickerDialog dialog(-23.2335, 16.3613);
  EXPECT_EQ(dialog.canvas()->zoom(), SITE_ZOOM);
  EXPECT_EQ(dialog.canvas()->centre(), (ui::sites::Coordinates{-23.2335, 16.3613}));
  EXPECT_EQ(dialog.position_label()->text(), QStringLiteral("-23.233500°, 16.361300°"));
  dialog.zoom_out_button()->click();
  EXPECT_EQ(dialog.canvas()->zoom(), SITE_ZOOM - 1);
  // One step out and two in end at SITE_ZOOM + 1, so the close-up view is not the upper limit of
  // the zoom.
  dialog.zoom_in_button()->click();
  dialog.zoom_in_button()->click();
  EXPECT_EQ(dialog.canvas()->zoom(), SITE_ZOOM + 1);
}

TEST_F(PickerTest, ReturnSendsOneSearchAndTheFirstResultIsChosen) {
  server->set_handler(HttpServer::map_handler(THREE_RESULTS));
  LocationPickerDialog dialog;
  dialog.show();
  // Holding the reply keeps the first search in flight while the second Return and the button
  // click arrive; with a quick answer they would meet a different state.
  server->hold();
  // The outer blanks must be trimmed, while "&" and "+" have a meaning of their own in a query
  // string and must reach the server as plain text.
  dialog.search_field()->setText(QStringLiteral("  Sonneberg & Co+  "));
  QTest::keyClick(dialog.search_field(), Qt::Key_Return);
  QTest::keyClick(dialog.search_field(), Qt::Key_Return);
  dialog.search_button()->click();
  EXPECT_FALSE(dialog.search_button()->isEnabled());
  EXPECT_EQ(dialog.status_label()->text(), QStringLiteral("Searching…"));
  server->release();
  ASSERT_TRUE(answered(dialog));
  // Return belongs to the search: the dialog is still open.
  EXPECT_TRUE(dialog.isVisible());
  // 0 is the result of a QDialog that has not been accepted; accept() would have made it 1.
  EXPECT_EQ(dialog.result(), 0);

  // Two Returns and one click led to a single request. The assertion also guards the pointer
  // below, which stays null if no search arrived.
  ASSERT_EQ(server->count(QStringLiteral("/search")), 1);
  const HttpRequest* search = nullptr;
  for (const HttpRequest& request : server->requests())
    if (request.url.path() == QLatin1String("/search")) search = &request;
  EXPECT_EQ(search->query_item(QStringLiteral("q")), QStringLiteral("Sonneberg & Co+"));
  EXPECT_EQ(search->query_item(QStringLiteral("format")), QStringLiteral("jsonv2"));
  EXPECT_EQ(search->query_item(QStringLiteral("limit")), QStringLiteral("5"));
  EXPECT_EQ(search->query_item(QStringLiteral("accept-language")), accept_language());
  EXPECT_EQ(search->header("User-Agent"), user_agent().toUtf8());
  EXPECT_EQ(search->header("Accept"), QByteArray("application/json, image/png;q=0.9, */*;q=0.1"));

  // The second of the three entries has no "lat" and is skipped, so row 1 holds the third entry.
  ASSERT_EQ(dialog.results()->count(), 2);
  EXPECT_TRUE(dialog.results()->isVisible());
  EXPECT_EQ(dialog.results()->item(1)->text(), QStringLiteral("Neufang, Sonneberg, Thüringen"));
  // The first row is selected without a click, and that selection moves the position, canvas and
  // place name checked below.
  EXPECT_EQ(dialog.results()->currentRow(), 0);
  EXPECT_EQ(dialog.status_label()->text(),
            QStringLiteral("Choose a result, then move the marker to the exact observing position."));
  EXPECT_EQ(dialog.latitude(), 50.3597);
  EXPECT_EQ(dialog.longitude(), 11.1698);
  EXPECT_EQ(dialog.canvas()->centre(), (ui::sites::Coordinates{50.3597, 11.1698}));
  // The name is the part of the display name before its first comma: "Sonneberg, Thüringen,
  // Deutschland" gives "Sonneberg".
  EXPECT_EQ(dialog.place_name(), QStringLiteral("Sonneberg"));
  EXPECT_EQ(dialog.position_label()->text(), QStringLiteral("50.359700°, 11.169800°"));

  dialog.results()->setCurrentRow(1);
  EXPECT_EQ(dialog.latitude(), 50.3838);
  EXPECT_EQ(dialog.place_name(), QStringLiteral("Neufang"));
}

TEST_F(PickerTest, ASearchWithinASecondOfAnAnswerIsIgnored) {
  LocationPickerDialog dialog;
  search_for(dialog, QStringLiteral("Berlin"));
  ASSERT_TRUE(answered(dialog));
  // The button stays disabled for a while after the answer, and that pause is what the next two
  // attempts run into.
  EXPECT_FALSE(dialog.search_button()->isEnabled());
  search_for(dialog, QStringLiteral("Hamburg"));
  // Called directly as well, so that the pause is shown to hold in the search itself and not only
  // in the disabled button.
  dialog.start_search();
  EXPECT_EQ(server->count(QStringLiteral("/search")), 1);

  ASSERT_TRUE(wait_until([&] { return dialog.search_button()->isEnabled(); }));
  search_for(dialog, QStringLiteral("Hamburg"));
  ASSERT_TRUE(answered(dialog));
  EXPECT_EQ(server->count(QStringLiteral("/search")), 2);
  // Blank text sends nothing.
  ASSERT_TRUE(wait_until([&] { return dialog.search_button()->isEnabled(); }));
  search_for(dialog, QStringLiteral("   "));
  // A search that starts disables the button, so its staying enabled shows that the blank text was
  // turned away before anything was sent.
  EXPECT_TRUE(dialog.search_button()->isEnabled());
  QCoreApplication::processEvents();
  EXPECT_EQ(server->count(QStringLiteral("/search")), 2);
}

TEST_F(PickerTest, TellsWhatWentWrongWithAnAnswer) {
  const QString failed = QStringLiteral("Place search failed. Check the internet connection and try again.");
  const QString unreadable = QStringLiteral("The place search returned an unreadable response.");
  // The 500 counts as failed although its body is a valid empty list. The unreadable bodies are an
  // object instead of a list, HTML, a string with a byte that is not UTF-8, and a list padded with
  // MAX_SEARCH_BYTES blanks. With its two brackets that last one is two bytes over the limit;
  // without a limit it would parse as an empty list and report no match.
  const struct {
    HttpResponse response;
    QString status;
  } cases[] = {
      {{.status = 500, .body = "[]"}, failed},
      {{.drop = true}, failed},
      {{.content_type = "application/json", .body = R"({"error": "Unable to geocode"})"}, unreadable},
      {{.content_type = "text/html", .body = "<html>busy</html>"}, unreadable},
      {{.content_type = "application/json", .body = "[\"\xff\"]"}, unreadable},
      {{.content_type = "application/json", .body = "[" + QByteArray(MAX_SEARCH_BYTES, ' ') + "]"}, unreadable},
      {{.content_type = "application/json", .body = "[]"}, QStringLiteral("No matching place found.")},
  };
  int n = 0;
  for (const auto& c : cases) {
    server->set_handler([&c](const HttpRequest&) { return c.response; });
    // A start that differs from the default 50.0, 10.0 shows below that a bad answer neither moves
    // the position nor resets it.
    LocationPickerDialog dialog(1.0, 2.0);
    // A text of its own each time: the disk cache keeps answers the server called fresh.
    search_for(dialog, QStringLiteral("Nowhere %1").arg(++n));
    ASSERT_TRUE(answered(dialog));
    EXPECT_EQ(dialog.status_label()->text(), c.status);
    EXPECT_FALSE(dialog.results()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.results()->count(), 0);
    EXPECT_EQ(dialog.latitude(), 1.0);
    EXPECT_FALSE(dialog.place_name().has_value());
  }
}

TEST_F(PickerTest, ClosingWhileASearchIsInFlightLeavesNothingBehind) {
  server->hold();
  {
    LocationPickerDialog dialog;
    search_for(dialog, QStringLiteral("Berlin"));
    // Waits for the request to arrive, so that the dialog is destroyed with a search truly in
    // flight and not before it was sent.
    ASSERT_TRUE(wait_until([&] { return server->count(QStringLiteral("/search")) == 1; }));
  }
  // The answer now goes out to a dialog that no longer exists. There is no state left to compare:
  // the test passes if handling the late events does no harm.
  server->release();
  QCoreApplication::processEvents();
  SUCCEED();
}

}  // namespace
