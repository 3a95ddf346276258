// What the map picker sends and how it reads answers: server settings, addresses, the search
// answer's places, place names and tile decoding.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QUrlQuery>

#include "platform/paths.hpp"
#include "support/errors.hpp"
#include "support/http_server.hpp"
#include "ui/kit_support.hpp"
#include "ui/sites/map_network.hpp"
#include "util/error.hpp"

using namespace corvane;
using namespace corvane::ui::sites;

namespace {

QByteArray image_bytes(const QSize& size, const char* format) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

TEST(MapNetwork, DecodesTheUsablePlacesOfASearchAnswer) {
  const QByteArray answer = R"([
    {"display_name": " Sonneberg, Thüringen, Deutschland ", "lat": "50.3597", "lon": "11.1698"},
    {"display_name": "Missing latitude, Somewhere", "lon": "11.0"},
    {"display_name": "Windhoek, Khomas, Namibia", "lat": -22.5609, "lon": 17.0658}
  ])";
  const std::vector<Place> places = decode_places(answer);
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0], (Place{QStringLiteral("Sonneberg, Thüringen, Deutschland"), 50.3597, 11.1698}));
  EXPECT_EQ(places[1], (Place{QStringLiteral("Windhoek, Khomas, Namibia"), -22.5609, 17.0658}));
}

TEST(MapNetwork, SkipsEntriesThatCannotBePlaced) {
  const QByteArray answer = R"([
    "a text",
    7,
    {"display_name": "   ", "lat": "1", "lon": "1"},
    {"display_name": 12, "lat": "1", "lon": "1"},
    {"display_name": "North of the pole", "lat": "90.5", "lon": "1"},
    {"display_name": "East of the date line", "lat": "1", "lon": "180.01"},
    {"display_name": "Not a number", "lat": "north", "lon": "1"},
    {"display_name": "No number at all", "lat": "nan", "lon": "1"},
    {"display_name": "A list", "lat": [1], "lon": "1"},
    {"display_name": "Edge of the world", "lat": "-90", "lon": "-180"}
  ])";
  const std::vector<Place> places = decode_places(answer);
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0].label, QStringLiteral("Edge of the world"));
}

TEST(MapNetwork, RefusesAnswersThatAreNoList) {
  const struct {
    QByteArray answer;
    const char* message;  // null: any message
  } cases[] = {
      {R"({"error": "busy"})", "place search returned no list"},
      {"\"Berlin\"", "place search returned no list"},
      {"not json", nullptr},
      {"", nullptr},
      {"[1e999]", nullptr},
      {"[{\"display_name\": \"Ber\xff\xfelin\", \"lat\": \"1\", \"lon\": \"1\"}]", nullptr},
  };
  for (const auto& c : cases) {
    try {
      decode_places(c.answer);
      ADD_FAILURE() << "accepted: " << c.answer.toStdString();
    } catch (const ValueError& error) {
      if (c.message != nullptr) {
        EXPECT_EQ(error.message(), c.message);
      }
    }
  }
  EXPECT_TRUE(decode_places("[]").empty());
  // Deep nesting is read without running out of stack.
  EXPECT_TRUE(decode_places(QByteArray(100000, '[') + QByteArray(100000, ']')).empty());
}

TEST(MapNetwork, ThePlaceNameIsTheLabelUpToItsFirstComma) {
  const std::pair<QString, std::optional<QString>> cases[] = {
      {QStringLiteral("Sonneberg, Thüringen, Deutschland"), QStringLiteral("Sonneberg")},
      {QStringLiteral("  Hakos Farm  , Namibia"), QStringLiteral("Hakos Farm")},
      {QStringLiteral("Garden"), QStringLiteral("Garden")},
      {QStringLiteral(" , Namibia"), std::nullopt},
  };
  for (const auto& [label, name] : cases) EXPECT_EQ(place_name(label), name) << label.toStdString();
}

TEST(MapNetwork, OnlyHttpServersAreAccepted) {
  const char* fallback = DEFAULT_TILE_SERVER;
  const std::pair<const char*, const char*> cases[] = {
      {"", fallback},
      {"ftp://tiles.example.org", fallback},
      {"file:///etc/passwd", fallback},
      {"javascript:alert(1)", fallback},
      {"http://", fallback},
      {"tiles.example.org", fallback},
      {"https://tiles.example.org", "https://tiles.example.org"},
      {"HTTP://Tiles.Example.org:8080/some/path?x=1#y", "http://tiles.example.org:8080"},
      {"http://user:secret@127.0.0.1:9000", "http://127.0.0.1:9000"},
  };
  for (const auto& [stored, expected] : cases)
    EXPECT_EQ(server_address(QString::fromUtf8(stored), fallback).toString(), QString::fromLatin1(expected)) << stored;
}

TEST(MapNetwork, AddressesCarryTheTileKeyAndTheSearchQuery) {
  const QUrl server(QStringLiteral("http://127.0.0.1:9000"));
  EXPECT_EQ(tile_url(server, 14, 8710, 5584).toString(), QStringLiteral("http://127.0.0.1:9000/14/8710/5584.png"));

  const QUrl search = search_url(server, QStringLiteral("C++ & Co = #1 Straße"), QStringLiteral("de-DE"));
  EXPECT_EQ(search.path(), QStringLiteral("/search"));
  const QUrlQuery query(search);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("C++ & Co = #1 Straße"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("format")), QStringLiteral("jsonv2"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("5"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("accept-language")), QStringLiteral("de-DE"));
  // A plus sign reaches the server as one, never as a blank.
  EXPECT_TRUE(search.query(QUrl::FullyEncoded).contains(QStringLiteral("q=C%2B%2B%20%26%20Co%20%3D%20%231")));
  EXPECT_FALSE(accept_language().contains(QLatin1Char('_')));
}

TEST(MapNetwork, RequestsIntroduceTheProgram) {
  EXPECT_EQ(user_agent(),
            QStringLiteral("CORVANE/") + QString::fromStdString(paths::version()) + " (local desktop application)");
  const QNetworkRequest request = map_request(QUrl(QStringLiteral("http://127.0.0.1:9000/search")));
  EXPECT_EQ(request.rawHeader("User-Agent"), user_agent().toUtf8());
  EXPECT_EQ(request.rawHeader("Accept"), QByteArray("application/json, image/png;q=0.9, */*;q=0.1"));
  EXPECT_EQ(request.transferTimeout(), 15000);
}

TEST(MapNetwork, DecodesOnlySmallPngAndJpegTiles) {
  ASSERT_TRUE(decode_tile(image_bytes({256, 256}, "PNG")).has_value());
  EXPECT_EQ(decode_tile(image_bytes({256, 256}, "JPEG"))->size(), QSize(256, 256));
  EXPECT_EQ(decode_tile(corvane::test::HttpServer::tile_png(3, 1, 2))->size(), QSize(256, 256));
  EXPECT_FALSE(decode_tile(image_bytes({MAX_TILE_EDGE + 1, 8}, "PNG")).has_value());
  EXPECT_FALSE(decode_tile(image_bytes({64, 64}, "BMP")).has_value());
  EXPECT_FALSE(decode_tile("<html>rate limited</html>").has_value());
  EXPECT_FALSE(decode_tile(image_bytes({256, 256}, "PNG").left(100)).has_value());
  EXPECT_FALSE(decode_tile({}).has_value());
}

}  // namespace
