/*
 * Works out which piece of sky to show behind a framing and how to ask for it over the network. A
 * framing becomes a view with centre and span, the widget's area becomes a pixel size, and both go
 * into a cut-out address; a second kind of address opens the interactive viewer. Requests built
 * here leave redirects to be confirmed, which guard_reply does, so the two belong together. One
 * network manager is created on first use and shared until reset_sky_cache deletes it.
 */
#include "ui/field/sky_source.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>

#include "domain/headers/sky_offsets.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "ui/field/sky_cache.hpp"
#include "ui/sites/map_network.hpp"
#include "util/text.hpp"

namespace corvane::ui::field {
namespace {

// A fixed number of decimals gives equal coordinates equal address text, which matters because the
// cache names its files by that text.
QString decimals8(double value) { return QString::fromStdString(format_fixed(value, 8)); }

// Handing out a reference to the pointer lets sky_network fill the slot and reset_sky_cache empty
// it.
QNetworkAccessManager*& network_slot() {
  static QNetworkAccessManager* network = nullptr;
  return network;
}

QUrl server_setting(const char* key, const char* fallback) {
  const auto settings = platform::settings_store();
  return sites::server_address(settings->value(key).toString(), fallback);
}

bool web_scheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace

double sky_span(const Framing& framing) {
  if (!framing.has_field()) return 0.0;
  // Dividing by 120 turns arcminutes into half a side in degrees, and doubling the hypotenuse
  // gives the full diagonal: 120′ × 90′ yields 2 × hypot(1, 0.75) = 2.5 degrees before the context
  // factor.
  return 2.0 * std::hypot(*framing.width_arcmin / 120.0, *framing.height_arcmin / 120.0) * CONTEXT_FACTOR;
}

std::optional<SkyView> sky_view(const Framing& framing) {
  if (!framing.has_field() || !framing.centre) return std::nullopt;
  const auto& centre = *framing.centre;
  if (framing.several_fields()) {
    // Without bounds, several fields fall through to the view around the main centre.
    if (const auto box = framing.panel_bounds()) {
      const double east = (box->min_east + box->max_east) / 2.0;
      const double north = (box->min_north + box->max_north) / 2.0;
      // The longer side of the box sets the span, so the shorter one fits as well.
      const double span = std::max(box->max_east - box->min_east, box->max_north - box->min_north) * CONTEXT_FACTOR;
      const auto [ra, dec] = sky_offsets::offset_position(centre.ra_deg, centre.dec_deg, east, north);
      return SkyView{ra, dec, span, east, north};
    }
  }
  return SkyView{centre.ra_deg, centre.dec_deg, sky_span(framing), 0.0, 0.0};
}

QSize cutout_pixels(const QSize& area) {
  const int width = std::max(1, area.width());
  const int height = std::max(1, area.height());
  const double wanted = static_cast<double>(std::max(width, height)) / std::min(width, height);
  double step = wanted;
  for (const double bucket : ASPECT_STEPS) {
    // Takes the first step not below the wanted ratio, which relies on ascending steps. The
    // tolerance keeps a ratio that equals a step from slipping to the next one, and a ratio beyond
    // the last step is used unchanged. Small changes of the area thus often keep the same picture
    // size.
    if (bucket >= wanted - 1e-9) {
      step = bucket;
      break;
    }
  }
  // The long side is derived from the short one after the minimum is applied, so raising the short
  // side keeps the ratio.
  const int short_side = std::max(CUTOUT_SHORT_MIN, static_cast<int>(round_half_even(ALADIN_PIXELS / step)));
  // The product of a whole number and a bucket can land a hair above a whole number.
  const int long_side = static_cast<int>(std::ceil(short_side * step - 1e-9));
  return width >= height ? QSize(long_side, short_side) : QSize(short_side, long_side);
}

std::pair<double, double> cutout_sky(const QSize& pixels, double span_deg) {
  const int width = std::max(1, pixels.width());
  const int height = std::max(1, pixels.height());
  const double ratio = static_cast<double>(std::max(width, height)) / std::min(width, height);
  // The span belongs to the shorter side: 1500 × 1000 pixels with a span of 2 degrees cover 3 × 2
  // degrees.
  if (width >= height) return {span_deg * ratio, span_deg};
  return {span_deg, span_deg * ratio};
}

QUrl cutout_server() { return server_setting(CUTOUT_SERVER_SETTING, DEFAULT_CUTOUT_SERVER); }
QUrl viewer_server() { return server_setting(VIEWER_SERVER_SETTING, DEFAULT_VIEWER_SERVER); }

QUrl cutout_url(const QUrl& server, double ra_deg, double dec_deg, double short_fov_deg, int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  // The address carries the field of the longer side. Multiplying from the left keeps the
  // arithmetic in double, so 2.0 × 1500 / 1000 gives 3.0 without integer division.
  const double fov = short_fov_deg * std::max(width, height) / std::min(width, height);
  QUrlQuery query;
  query.setQueryItems({
      {QStringLiteral("hips"), QString::fromLatin1(ALADIN_SURVEY)},
      {QStringLiteral("width"), QString::number(width)},
      {QStringLiteral("height"), QString::number(height)},
      {QStringLiteral("projection"), QStringLiteral("TAN")},
      {QStringLiteral("fov"), decimals8(fov)},
      {QStringLiteral("ra"), decimals8(ra_deg)},
      {QStringLiteral("dec"), decimals8(dec_deg)},
      {QStringLiteral("coordsys"), QStringLiteral("icrs")},
      {QStringLiteral("rotation_angle"), QStringLiteral("0")},
      {QStringLiteral("format"), QStringLiteral("jpg")},
  });
  // Scheme, host and port come from the server setting; its path and query are replaced.
  QUrl url = server;
  url.setPath(QString::fromLatin1(CUTOUT_PATH));
  url.setQuery(query);
  return url;
}

QUrl aladin_cutout_url(double ra_deg, double dec_deg, double short_fov_deg, int width, int height) {
  return cutout_url(cutout_server(), ra_deg, dec_deg, short_fov_deg, width, height);
}

QUrl view_url(const QUrl& server, double ra_deg, double dec_deg, double fov_deg) {
  QString dec = decimals8(dec_deg);
  // The target gets an explicit sign in both directions: 10.5 and 41 become "10.50000000
  // +41.00000000".
  if (!dec.startsWith(QLatin1Char('-'))) dec.prepend(QLatin1Char('+'));
  QUrlQuery query;
  query.setQueryItems({
      {QStringLiteral("target"), decimals8(ra_deg) + QLatin1Char(' ') + dec},
      {QStringLiteral("fov"), decimals8(fov_deg)},
      {QStringLiteral("survey"), QString::fromLatin1(VIEWER_SURVEY)},
  });
  QUrl url = server;
  url.setPath(QString::fromLatin1(VIEWER_PATH));
  url.setQuery(query);
  return url;
}

QUrl aladin_view_url(double ra_deg, double dec_deg, double fov_deg) {
  return view_url(viewer_server(), ra_deg, dec_deg, fov_deg);
}

QUrl aladin_view_base() {
  QUrl url = viewer_server();
  url.setPath(QString::fromLatin1(VIEWER_PATH));
  return url;
}

QString user_agent() {
  return QStringLiteral("CORVANE/") + QString::fromStdString(paths::version()) +
         QStringLiteral(" (Aladin sky preview)");
}

QNetworkRequest cutout_request(const QUrl& url) {
  QNetworkRequest request(url);
  request.setRawHeader("User-Agent", user_agent().toUtf8());
  request.setRawHeader("Accept", ACCEPT);
  request.setTransferTimeout(TRANSFER_TIMEOUT_MS);
  // Under this policy Qt follows a redirect only after redirectAllowed is emitted, so the reply
  // must be passed to guard_reply.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  return request;
}

bool redirect_allowed(const QUrl& from, const QUrl& to) {
  if (!to.isValid() || !web_scheme(to) || to.host().isEmpty()) return false;
  // Moving from http up to https is accepted, but not the way back.
  return !(from.scheme().toLower() == QLatin1String("https") && to.scheme().toLower() == QLatin1String("http"));
}

void guard_reply(QNetworkReply* reply) {
  sites::limit_reply(reply, MAX_REPLY_BYTES);
  // With the reply as context object, the connection ends when the reply is destroyed.
  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
    // Relative targets are resolved against the address that answered with the redirect.
    if (redirect_allowed(reply->url(), reply->url().resolved(to))) {
      emit reply->redirectAllowed();
    } else {
      reply->abort();
    }
  });
}

QNetworkAccessManager* sky_network() {
  QNetworkAccessManager*& network = network_slot();
  // The manager has no parent; it belongs to this slot, not to the caller.
  if (network == nullptr) network = new QNetworkAccessManager();
  return network;
}

void reset_sky_cache() {
  sky_cache::reset();
  // The slot is nulled before the deletion, so the next sky_network call builds a new manager.
  // Pointers obtained earlier are invalid afterwards.
  delete std::exchange(network_slot(), nullptr);
}

}  // namespace corvane::ui::field
