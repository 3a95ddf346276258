// Where the preview's sky picture comes from: the sky view of a framing, the cut-out shape
// buckets, the sky an image covers, the cut-out and viewer addresses, the server settings,
// the request and the decoding of untrusted answers.

#include <gtest/gtest.h>

#include <QNetworkRequest>
#include <QUrlQuery>

#include <cmath>

#include "domain/headers/sky_offsets.hpp"
#include "platform/paths.hpp"
#include "ui/field/field_support.hpp"

using namespace corvane;
using namespace corvane::ui::field;
using field_of_view::FieldObject;
using field_of_view::FieldPanel;
using field_of_view::Framing;
using test::plain_framing;
using test::png_claiming;
using field_of_view::FieldPanel;

namespace {

using FieldSource = test::FieldUiTest;

TEST(FieldSky, AOneFieldViewIsTheCentreWithTheDiagonalAndSomeSky) {
  const auto view = sky_view(plain_framing());
  ASSERT_TRUE(view.has_value());
  EXPECT_DOUBLE_EQ(view->ra_deg, 180.0);
  EXPECT_DOUBLE_EQ(view->dec_deg, 25.0);
  EXPECT_NEAR(view->span_deg, 1.3941, 1e-4);
  // The offsets are measured from the framing's own centre. With a single field the view stays
  // there, so they are exactly zero.
  EXPECT_EQ(view->east_deg, 0.0);
  EXPECT_EQ(view->north_deg, 0.0);
  EXPECT_DOUBLE_EQ(sky_span(plain_framing()), view->span_deg);

  Framing no_centre = plain_framing();
  no_centre.centre.reset();
  Framing no_size = plain_framing();
  // One missing side is enough to leave the field without a size. sky_view then returns nothing,
  // while sky_span, which returns a plain number, gives 0.
  no_size.height_arcmin.reset();
  EXPECT_FALSE(sky_view(no_centre).has_value());
  EXPECT_FALSE(sky_view(no_size).has_value());
  EXPECT_EQ(sky_span(no_size), 0.0);
}

TEST(FieldSky, SeveralFieldsAreCentredOnTheBoxAroundTheirPanels) {
  Framing f = plain_framing();
  FieldPanel west{.index = 1, .east_deg = -1.0, .north_deg = 0.0, .width_arcmin = 60.0, .height_arcmin = 40.0};
  FieldPanel east{.index = 2, .east_deg = 1.0, .north_deg = 0.5, .width_arcmin = 60.0, .height_arcmin = 40.0};
  f.panels = {west, east};
  const auto view = sky_view(f);
  ASSERT_TRUE(view.has_value());
  // Half the diagonal in degrees: hypot(60, 40) = 72.11 arcmin, and 72.11 / 120 = 0.601. Taking
  // this reach in each direction leaves room for a panel at any rotation.
  const double reach = std::hypot(60.0, 40.0) / 120.0;
  EXPECT_NEAR(view->east_deg, 0.0, 1e-12);
  EXPECT_NEAR(view->north_deg, 0.25, 1e-12);
  // The box runs from -1 - reach to 1 + reach eastwards, 3.20° wide, and is only 0.5 + 2 × reach =
  // 1.70° high. The longer side gives the span, and the middle of the height gives the 0.25°
  // north.
  EXPECT_NEAR(view->span_deg, (2.0 + 2 * reach) * CONTEXT_FACTOR, 1e-12);
  const auto [ra, dec] = sky_offsets::offset_position(180.0, 25.0, 0.0, 0.25);
  EXPECT_DOUBLE_EQ(view->ra_deg, ra);
  EXPECT_DOUBLE_EQ(view->dec_deg, dec);

  // Panels without a size: the project's own field decides.
  for (auto& panel : f.panels) panel.width_arcmin.reset();
  // Removing only the widths is enough to make the panels unusable. The view then returns to the
  // framing's centre with zero offsets, as for a single field.
  EXPECT_EQ(*sky_view(f), (SkyView{180.0, 25.0, sky_span(f), 0.0, 0.0}));
}

TEST(FieldSky, CutOutShapesComeFromAFewBuckets) {
  // A ratio goes to the next bucket at or above it: 1250 × 1000 stays at 1.25, 1260 × 1000 moves
  // up to 1.6. From 4.0 on the short side is held at 320 and the long side grows, rounded up, so
  // 9.001 × 320 = 2880.32 gives 2881. An empty area counts as square, and a side below 1 as 1.
  const struct {
    QSize area;
    QSize cutout;
  } cases[] = {
      {{1600, 900}, {1200, 600}},   {{900, 1600}, {600, 1200}},  {{1000, 1000}, {1200, 1200}},
      {{1250, 1000}, {1200, 960}},  {{1260, 1000}, {1200, 750}}, {{2500, 1000}, {1200, 480}},
      {{3200, 1000}, {1200, 375}},  {{4000, 1000}, {1280, 320}}, {{5000, 1000}, {1600, 320}},
      {{6500, 1000}, {2080, 320}},  {{8000, 1000}, {2560, 320}}, {{2880, 320}, {2880, 320}},
      {{9001, 1000}, {2881, 320}},  {{0, 0}, {1200, 1200}},      {{-5, 40}, {320, 12800}},
  };
  for (const auto& c : cases) EXPECT_EQ(cutout_pixels(c.area), c.cutout) << c.area.width() << "x" << c.area.height();
  // A ratio above 1.25 by less than 1e-9 still uses the 1.25 bucket.
  EXPECT_EQ(cutout_pixels(QSize(2000000001, 1600000000)), QSize(1200, 960));
}

TEST(FieldSky, AnImageCoversItsSpanAlongTheShortSide) {
  EXPECT_EQ(cutout_sky(QSize(1200, 600), 1.5), std::make_pair(3.0, 1.5));
  EXPECT_EQ(cutout_sky(QSize(600, 1200), 1.5), std::make_pair(1.5, 3.0));
  EXPECT_EQ(cutout_sky(QSize(800, 800), 2.0), std::make_pair(2.0, 2.0));
  // A size of zero gives no ratio to work with and is treated as square, which avoids dividing by
  // zero.
  EXPECT_EQ(cutout_sky(QSize(0, 0), 2.0), std::make_pair(2.0, 2.0));
}

TEST(FieldSky, TheCutOutAddressListsItsItemsInOrder) {
  const QUrl server(QStringLiteral("https://sky.example.org:8443"));
  // The address carries the field of view of the longer side, not the span passed in: 1.5° × 1200
  // / 600 = 3°.
  const QUrl url = cutout_url(server, 83.8221, -5.5, 1.5, 1200, 600);
  EXPECT_EQ(url.toString(QUrl::FullyEncoded),
            QStringLiteral("https://sky.example.org:8443/hips-image-services/hips2fits?hips=CDS/P/DSS2/color&width=1200"
                           "&height=600&projection=TAN&fov=3.00000000&ra=83.82210000&dec=-5.50000000&coordsys=icrs"
                           "&rotation_angle=0&format=jpg"));
  // A positive declination carries no sign; sizes below 1 are taken as 1.
  const QUrlQuery north(cutout_url(server, 10.0, 25.0, 0.5, 0, 0));
  // The viewer address writes the plus sign and this one does not, so the two declination formats
  // cannot be shared.
  EXPECT_EQ(north.queryItemValue(QStringLiteral("dec")), QStringLiteral("25.00000000"));
  EXPECT_EQ(north.queryItemValue(QStringLiteral("width")), QStringLiteral("1"));
  EXPECT_EQ(north.queryItemValue(QStringLiteral("fov")), QStringLiteral("0.50000000"));
  // Portrait: the fov lies along the longer (vertical) side.
  EXPECT_EQ(QUrlQuery(cutout_url(server, 10.0, 25.0, 1.0, 600, 1200)).queryItemValue(QStringLiteral("fov")),
            QStringLiteral("2.00000000"));
}

TEST(FieldSky, TheViewerAddressEncodesTheBlankAndKeepsThePlus) {
  const QUrl server(QStringLiteral("https://viewer.example.org"));
  // The blank between the coordinates must be encoded, while the plus stays as it is because it is
  // the sign of the declination.
  EXPECT_EQ(view_url(server, 180.0, 25.0, 2.0).toString(QUrl::FullyEncoded),
            QStringLiteral("https://viewer.example.org/AladinLite/?target=180.00000000%20+25.00000000"
                           "&fov=2.00000000&survey=P/DSS2/color"));
  EXPECT_EQ(QUrlQuery(view_url(server, 83.8, -5.5, 1.0)).queryItemValue(QStringLiteral("target"), QUrl::FullyDecoded),
            QStringLiteral("83.80000000 -5.50000000"));
}

TEST_F(FieldSource, ServersAreSettingsAcceptedOnlyAsWebAddresses) {
  const auto settings = platform::settings_store();
  // The fixture has stored the loopback server in the settings, and the addresses built below
  // start from it. The tests of the preview depend on this to stay off the network.
  EXPECT_EQ(cutout_server(), server->address());
  EXPECT_TRUE(aladin_cutout_url(1, 2, 3).toString().startsWith(server->address().toString() + CUTOUT_PATH));
  EXPECT_EQ(aladin_view_base().toString(), server->address().toString() + VIEWER_PATH);
  // An entry without a web scheme, including a bare host name, falls back to the default. A valid
  // one is cut down to scheme and host, because the program adds its own path and query.
  const std::pair<const char*, const char*> cases[] = {
      {"", DEFAULT_CUTOUT_SERVER},
      {"file:///etc", DEFAULT_CUTOUT_SERVER},
      {"javascript:alert(1)", DEFAULT_CUTOUT_SERVER},
      {"alasky.example.org", DEFAULT_CUTOUT_SERVER},
      {"https://mirror.example.org/some/path?x=1", "https://mirror.example.org"},
  };
  for (const auto& [stored, expected] : cases) {
    settings->setValue(CUTOUT_SERVER_SETTING, QString::fromUtf8(stored));
    settings->setValue(VIEWER_SERVER_SETTING, QString::fromUtf8(stored));
    // Writes the change out, so that a settings object created inside cutout_server() finds it.
    settings->sync();
    EXPECT_EQ(cutout_server().toString(), QString::fromLatin1(expected)) << stored;
  }
  settings->remove(VIEWER_SERVER_SETTING);
  settings->sync();
  // A setting that is missing altogether gives the default, just as an unusable one does.
  EXPECT_EQ(viewer_server().toString(), QString::fromLatin1(DEFAULT_VIEWER_SERVER));
  EXPECT_EQ(aladin_view_url(1, 2, 3).host(), QStringLiteral("aladin.cds.unistra.fr"));
}

TEST(FieldSky, RequestsIntroduceTheProgramAndGuardRedirects) {
  EXPECT_EQ(user_agent(), QStringLiteral("CORVANE/%1 (Aladin sky preview)").arg(QString::fromStdString(paths::version())));
  const QNetworkRequest request = cutout_request(QUrl(QStringLiteral("http://127.0.0.1:9/x")));
  EXPECT_EQ(request.rawHeader("User-Agent"), user_agent().toUtf8());
  EXPECT_EQ(request.rawHeader("Accept"), QByteArray("image/jpeg, image/png;q=0.9, */*;q=0.1"));
  EXPECT_EQ(request.transferTimeout(), 20000);
  // Under this policy Qt waits for the program's consent before it follows a redirect. That leaves
  // the decision to redirect_allowed, tested below.
  EXPECT_EQ(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
            static_cast<int>(QNetworkRequest::UserVerifiedRedirectPolicy));

  const QUrl https(QStringLiteral("https://a.example.org/x")), http(QStringLiteral("http://a.example.org/x"));
  // A redirect may keep or raise the protection, so http to https passes, but https to http is
  // refused. Other schemes are refused, and so is a web address without a host.
  EXPECT_TRUE(redirect_allowed(https, QUrl(QStringLiteral("https://b.example.org/y"))));
  EXPECT_TRUE(redirect_allowed(http, QUrl(QStringLiteral("https://b.example.org/y"))));
  EXPECT_TRUE(redirect_allowed(http, QUrl(QStringLiteral("http://b.example.org/y"))));
  EXPECT_FALSE(redirect_allowed(https, QUrl(QStringLiteral("http://b.example.org/y"))));
  EXPECT_FALSE(redirect_allowed(http, QUrl(QStringLiteral("file:///etc/passwd"))));
  EXPECT_FALSE(redirect_allowed(http, QUrl(QStringLiteral("ftp://b.example.org/y"))));
  EXPECT_FALSE(redirect_allowed(http, QUrl(QStringLiteral("http:///nohost"))));
}

TEST(FieldSky, OnlyModestPngAndJpegAnswersDecode) {
  using sky_cache::decode_cutout;
  EXPECT_EQ(decode_cutout(test::picture({1200, 600}, "JPEG"))->size(), QSize(1200, 600));
  EXPECT_EQ(decode_cutout(test::picture({64, 32}, "PNG"))->size(), QSize(64, 32));
  EXPECT_FALSE(decode_cutout(test::picture({64, 32}, "BMP")).has_value());
  EXPECT_FALSE(decode_cutout("<!DOCTYPE html><html><body>Service unavailable</body></html>").has_value());
  EXPECT_FALSE(decode_cutout({}).has_value());
  // The signature and header chunk of a PNG take 33 bytes, so 40 bytes still announce a valid size
  // but hold no complete image data. A readable header alone must not count as a picture.
  EXPECT_FALSE(decode_cutout(test::picture({64, 32}, "PNG").left(40)).has_value());
  // Too large on a side or in all, refused before any pixel is allocated.
  EXPECT_FALSE(decode_cutout(test::picture({sky_cache::MAX_EDGE + 1, 4}, "PNG")).has_value());
  // These files only claim their size in the header and need not hold that many pixels. 4097 ×
  // 4097 is 16,785,409 pixels, just above 4096 × 4096 = 16,777,216.
  EXPECT_FALSE(decode_cutout(png_claiming({4097, 4097})).has_value());
  EXPECT_FALSE(decode_cutout(png_claiming({60000, 60000})).has_value());
  // The counterpart to the refusals above: a file made by the same helper decodes when its size is
  // small, so it was the claimed size that was refused and not the way the file is built.
  EXPECT_TRUE(decode_cutout(png_claiming({8, 8})).has_value());
  // A body beyond the reply limit is refused unread.
  QByteArray huge = test::picture({8, 8}, "PNG");
  // The zeros follow a complete small picture that would decode without them, so the length of the
  // body is the only reason left to refuse it.
  huge.append(QByteArray(MAX_REPLY_BYTES, '\0'));
  EXPECT_FALSE(decode_cutout(huge).has_value());
}

}  // namespace
