#pragma once
// Shared by the field tests: framings built by hand, cut-out pictures as the service sends
// them, and a fixture whose sky servers are a loopback test server (nothing reaches the outside
// network), with the process-wide cut-out cache reset around every test.

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QNetworkProxy>
#include <QPainter>
#include <QUrlQuery>
#include <zlib.h>
#include <memory>

#include "domain/projects/field_of_view.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "platform/settings.hpp"
#include "support/http_server.hpp"
#include "ui/field/sky_cache.hpp"
#include "ui/field/sky_source.hpp"
#include "ui/kit_support.hpp"

namespace corvane::test {

using field_of_view::FieldObject;
using field_of_view::FieldPanel;
using field_of_view::Framing;

// A 60′ × 40′ field at (180°, +25°) from the header alone, angle open, nothing in it.
inline Framing plain_framing(double width_arcmin = 60.0, double height_arcmin = 40.0) {
  Framing f;
  f.project_id = 1;
  f.project_name = "NGC 4565";
  f.centre = field_figures::Centre{.ra_deg = 180.0, .dec_deg = 25.0, .frames = 40, .scatter_arcmin = 1.0};
  f.lights = 40;
  f.width_arcmin = width_arcmin;
  f.height_arcmin = height_arcmin;
  f.pixel_scale_arcsec = 1.45;
  const auto header = [](double v) { return field_figures::Value{v, "header", 40, 40}; };
  f.focal_length = header(530.0);
  f.native_focal_length = header(530.0);
  f.pixel_size = header(3.76);
  f.sensor_width = header(6248);
  f.sensor_height = header(4176);
  f.missing = {"rotation"};
  f.setup_names = {"Esprit"};
  f.setup = field_figures::SetupOptics{.setup_id = 1, .name = "Esprit", .sensor_width_px = 6248,
                                       .sensor_height_px = 4176, .pixel_size_um = 3.76};
  return f;
}

inline FieldObject field_object(const std::string& name, double east, double north, bool certain = true,
                                std::optional<double> size = std::nullopt) {
  FieldObject o;
  o.name = name;
  o.type = "G";
  o.east_deg = east;
  o.north_deg = north;
  o.certain = certain;
  o.size_arcmin = size;
  o.separation_arcmin = std::hypot(east, north) * 60.0;
  o.ra_deg = 180.0 - east;
  o.dec_deg = 25.0 + north;
  return o;
}

// Image bytes of one colour in a format the toolkit writes ("JPEG", "PNG", "BMP").
inline QByteArray picture(const QSize& size, const char* format, const QColor& colour = QColor(0x20, 0x30, 0x60)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QPainter painter(&image);
  painter.setPen(QColor(0xff, 0xff, 0xf0));
  // A few bright "stars", so the picture shows as a sky.
  for (int i = 0; i < 60; ++i) painter.drawEllipse(QPointF((i * 97) % size.width(), (i * 57) % size.height()), 1.5, 1.5);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// A small PNG whose header claims `size` (with a correct checksum), so only the size check
// can refuse it.
inline QByteArray png_claiming(const QSize& size) {
  QByteArray bytes = picture({8, 8}, "PNG");
  const qsizetype ihdr = bytes.indexOf("IHDR");
  const auto put = [&](qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
  };
  put(ihdr + 4, static_cast<quint32>(size.width()));
  put(ihdr + 8, static_cast<quint32>(size.height()));
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData() + ihdr), 17);
  put(ihdr + 17, static_cast<quint32>(crc));
  return bytes;
}

// What the cut-out path answers: a JPEG of the asked width and height.
inline HttpServer::Handler cutout_handler() {
  return [](const HttpRequest& request) -> HttpResponse {
    if (request.url.path() != QLatin1String(ui::field::CUTOUT_PATH)) return {.status = 404, .body = "not found"};
    const QSize size(request.query_item(QStringLiteral("width")).toInt(),
                     request.query_item(QStringLiteral("height")).toInt());
    return {.content_type = "image/jpeg", .body = picture(size, "JPEG")};
  };
}

class FieldUiTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    ui::field::reset_sky_cache();
    server = std::make_unique<HttpServer>();
    server->set_handler(cutout_handler());
    const auto settings = platform::settings_store();
    settings->setValue(ui::field::CUTOUT_SERVER_SETTING, server->address().toString());
    settings->setValue(ui::field::VIEWER_SERVER_SETTING, server->address().toString());
    settings->sync();
  }
  void TearDown() override {
    // Replies and sockets deleted later go before the server, the cache and the profile do.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui::field::reset_sky_cache();
    server.reset();
    KitTest::TearDown();
  }

  // The cut-out requests the server saw.
  int cutout_requests() const { return server->count(QString::fromLatin1(ui::field::CUTOUT_PATH)); }
  std::filesystem::path cache_folder() const { return data_dir() / ui::field::sky_cache::DIRECTORY; }
  // The ".jpg" and ".part" files of the cache folder by name.
  std::vector<std::string> cache_files() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(cache_folder(), ec))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<HttpServer> server;
};

}  // namespace corvane::test
