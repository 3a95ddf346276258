#pragma once
// Where a field preview's sky picture comes from: the piece of sky drawn for a framing (the
// sky view), the few fixed cut-out shapes asked for instead of the window's own size, the
// addresses of a north-up cut-out at the HiPS-to-image service and of the same sky in the
// interactive viewer, the request, and the one network manager of the process. Both servers
// are per-user settings accepted only as http or https addresses with a host. Every answer is
// untrusted: bodies are cut off above MAX_REPLY_BYTES, redirects go only to http or https, TLS
// errors are never ignored. Pure functions are safe anywhere; the settings and the network
// manager belong to the GUI thread.

#include <QNetworkRequest>
#include <QSize>
#include <QString>
#include <QUrl>
#include <array>
#include <optional>
#include <utility>

#include "domain/projects/field_of_view.hpp"

class QNetworkAccessManager;
class QNetworkReply;

namespace corvane::ui::field {

using field_of_view::Framing;

// The piece of sky a preview draws: its centre, the sky along the shorter side of the drawing
// area, and the centre's offset from the project centre in the project's tangent plane.
struct SkyView {
  double ra_deg = 0;
  double dec_deg = 0;
  double span_deg = 0;
  double east_deg = 0;
  double north_deg = 0;
  bool operator==(const SkyView&) const = default;
};

// Pixels between a preview's edge and its drawing area, on each side.
inline constexpr int MARGIN = 14;
// The span is the field's extent times this, so a little sky shows around it.
inline constexpr double CONTEXT_FACTOR = 1.16;
inline constexpr int ALADIN_PIXELS = 1200;
inline constexpr std::array<double, 10> ASPECT_STEPS = {1.0, 1.25, 1.6, 2.0, 2.5, 3.2, 4.0, 5.0, 6.5, 8.0};
inline constexpr int CUTOUT_SHORT_MIN = 320;
inline constexpr const char* ALADIN_SURVEY = "CDS/P/DSS2/color";
inline constexpr const char* VIEWER_SURVEY = "P/DSS2/color";
inline constexpr int RESIZE_DELAY_MS = 280;
inline constexpr int TRANSFER_TIMEOUT_MS = 20000;
// The largest answer read; a longer one is aborted and counts as failed.
inline constexpr qint64 MAX_REPLY_BYTES = 16 * 1024 * 1024;

inline constexpr const char* CUTOUT_SERVER_SETTING = "sky/cutout_server";
inline constexpr const char* VIEWER_SERVER_SETTING = "sky/viewer_server";
inline constexpr const char* DEFAULT_CUTOUT_SERVER = "https://alasky.cds.unistra.fr";
inline constexpr const char* DEFAULT_VIEWER_SERVER = "https://aladin.cds.unistra.fr";
inline constexpr const char* CUTOUT_PATH = "/hips-image-services/hips2fits";
inline constexpr const char* VIEWER_PATH = "/AladinLite/";
inline constexpr const char* ACCEPT = "image/jpeg, image/png;q=0.9, */*;q=0.1";

// The span of a one-field view: the field's full diagonal in degrees times CONTEXT_FACTOR;
// 0 without a field.
double sky_span(const Framing& framing);
// The sky drawn for a framing; none without a field size or a centre. A framing of several
// fields with at least one sized panel is centred on the box around its panels.
std::optional<SkyView> sky_view(const Framing& framing);

// The cut-out shape for a drawing area (each side taken as at least 1): the first aspect
// bucket not narrower than the area, 1200 pixels along the long side unless the short side
// would fall below 320; landscape areas get landscape cut-outs.
QSize cutout_pixels(const QSize& area);
// (east-west, north-south) degrees an image of that pixel size covers when `span_deg` lies
// along its shorter side.
std::pair<double, double> cutout_sky(const QSize& pixels, double span_deg);

// The servers as the settings store holds them now (see ui::sites::server_address).
QUrl cutout_server();
QUrl viewer_server();
// The north-up cut-out whose shorter side shows `short_fov_deg`: query items hips, width,
// height, projection, fov (along the longer side), ra, dec, coordsys, rotation_angle, format.
QUrl cutout_url(const QUrl& server, double ra_deg, double dec_deg, double short_fov_deg, int width = ALADIN_PIXELS,
                int height = ALADIN_PIXELS);
QUrl aladin_cutout_url(double ra_deg, double dec_deg, double short_fov_deg, int width = ALADIN_PIXELS,
                       int height = ALADIN_PIXELS);
// The viewer page for that sky: query items target ("<ra> <+|-><dec>", 8 decimals each), fov
// and survey, encoded as the toolkit's URL query encodes them (blank as %20, "+" plain).
QUrl view_url(const QUrl& server, double ra_deg, double dec_deg, double fov_deg);
QUrl aladin_view_url(double ra_deg, double dec_deg, double fov_deg);
// The viewer's page without a query.
QUrl aladin_view_base();

// "CORVANE/<version> (Aladin sky preview)".
QString user_agent();
// A GET request with the User-Agent and Accept headers, the transfer timeout and redirects
// left to `guard_reply`.
QNetworkRequest cutout_request(const QUrl& url);
// Limits the reply's body to MAX_REPLY_BYTES and lets it follow only redirects to http or
// https that do not leave https for http.
void guard_reply(QNetworkReply* reply);
// Whether a redirect from `from` to `to` may be followed.
bool redirect_allowed(const QUrl& from, const QUrl& to);

// The one network manager of the process for sky cut-outs, created on first use, without a
// parent and without a disk cache of its own.
QNetworkAccessManager* sky_network();
// Empties the memory cache, re-arms the cache folder's clean-up and drops the network manager,
// so the next use starts afresh (another data folder in the same process). Only while no
// request is in flight.
void reset_sky_cache();

}  // namespace corvane::ui::field
