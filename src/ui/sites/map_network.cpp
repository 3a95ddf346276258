/*
 * Builds the addresses and requests for the tile and search servers and turns the answers into
 * images and places. Addresses come from the stored settings, reduced to scheme, host and port,
 * with path and query added per request. A caller sends a map_request through the manager from
 * create_network, puts limit_reply on the reply at once, and checks oversized before decoding.
 * Tiles that cannot be used come back as an absent value, while an unusable search answer throws.
 */
#include "ui/sites/map_network.hpp"

#include <QBuffer>
#include <QImageReader>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>

#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "util/error.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::ui::sites {
namespace {

const log::Logger logger("corvane.ui.map");

// Shared mark on the reply itself: limit_reply sets it and oversized reads it, so no separate
// table has to follow the reply's lifetime.
constexpr const char* OVERSIZED_PROPERTY = "corvaneOversized";

// A coordinate given as a JSON number or as the text of one (the search service sends text).
std::optional<double> number(const Json& entry, const char* key) {
  const auto found = entry.find(key);
  if (found == entry.end()) return std::nullopt;
  if (found->is_number()) return found->get<double>();
  if (found->is_string()) return parse_double(found->get_ref<const std::string&>());
  return std::nullopt;
}

}  // namespace

QString user_agent() {
  return QStringLiteral("CORVANE/") + QString::fromStdString(paths::version()) +
         QStringLiteral(" (local desktop application)");
}

QUrl server_address(const QString& stored, const char* fallback) {
  // Strict parsing makes a malformed address invalid, which leads to the fallback, instead of
  // repairing it into something the user did not enter.
  const QUrl url(stored.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
    return QUrl(QString::fromLatin1(fallback));
  }
  // Rebuilt from parts so that user name, path, query and fragment are dropped: a stored address
  // with port 8443 and path /tiles keeps the port and loses the path. Without a port, port() is
  // -1, which setPort takes as unset.
  QUrl accepted;
  accepted.setScheme(scheme);
  accepted.setHost(url.host());
  accepted.setPort(url.port());
  return accepted;
}

QUrl tile_server() {
  const auto settings = platform::settings_store();
  return server_address(settings->value(TILE_SERVER_SETTING).toString(), DEFAULT_TILE_SERVER);
}

QUrl search_server() {
  const auto settings = platform::settings_store();
  return server_address(settings->value(SEARCH_SERVER_SETTING).toString(), DEFAULT_SEARCH_SERVER);
}

QUrl tile_url(const QUrl& server, int zoom, int column, int row) {
  QUrl url = server;
  // Zoom 2, column 3 and row 1 give /2/3/1.png. The column must already be wrapped into the world.
  url.setPath(QString::fromLatin1(TILE_PATH)
                  .replace(QLatin1String("{z}"), QString::number(zoom))
                  .replace(QLatin1String("{x}"), QString::number(column))
                  .replace(QLatin1String("{y}"), QString::number(row)));
  return url;
}

QUrl search_url(const QUrl& server, const QString& text, const QString& language) {
  QUrl url = server;
  url.setPath(QString::fromLatin1(SEARCH_PATH));
  // Encoded by hand: the toolkit's query class leaves "+" as it is, which servers read as a blank.
  const std::pair<const char*, QString> items[] = {
      {"q", text}, {"format", QStringLiteral("jsonv2")}, {"limit", QStringLiteral("5")}, {"accept-language", language}};
  QByteArrayList pairs;
  // A text such as "a+b" is sent as "a%2Bb", and "&" or "=" in it cannot split the query. The
  // encoded result is plain ASCII, so the Latin-1 conversion below loses nothing.
  for (const auto& [key, value] : items) pairs.append(QByteArray(key) + '=' + QUrl::toPercentEncoding(value));
  url.setQuery(QString::fromLatin1(pairs.join('&')), QUrl::StrictMode);
  return url;
}

QString accept_language() { return QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-')); }

QNetworkRequest map_request(const QUrl& url) {
  QNetworkRequest request(url);
  request.setRawHeader("User-Agent", user_agent().toUtf8());
  request.setRawHeader("Accept", ACCEPT);
  // Counts time without any data moving, not the whole duration, so a slow but steady answer is
  // not cut off.
  request.setTransferTimeout(TIMEOUT_MS);
  return request;
}

QNetworkAccessManager* create_network(QObject* parent) {
  auto* network = new QNetworkAccessManager(parent);
  try {
    // Fetched before the cache object is made, so an exception here leaves a working manager
    // without a cache.
    const auto folder = paths::subfolder(CACHE_FOLDER);
    auto* cache = new QNetworkDiskCache(network);
    cache->setCacheDirectory(QString::fromStdString(folder.string()));
    cache->setMaximumCacheSize(CACHE_BYTES);
    network->setCache(cache);
  } catch (const std::exception& error) {
    // The map still works without a cache; it only asks the servers more often.
    logger.warning(std::string("map cache unavailable: ") + message_of(error));
  }
  return network;
}

void limit_reply(QNetworkReply* reply, qint64 limit) {
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
    // An announced size over the limit stops the transfer before that much has arrived; an unknown
    // size is reported as -1, and then only the received bytes count. The property check keeps
    // progress reported during the abort from aborting again.
    if ((received > limit || total > limit) && !reply->property(OVERSIZED_PROPERTY).toBool()) {
      // Must be set before abort(), which emits finished at once: handlers of that signal already
      // ask oversized().
      reply->setProperty(OVERSIZED_PROPERTY, true);
      reply->abort();
    }
  });
}

bool oversized(const QNetworkReply* reply) { return reply->property(OVERSIZED_PROPERTY).toBool(); }

std::vector<Place> decode_places(const QByteArray& bytes) {
  Json answer;
  try {
    answer = parse_json(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  } catch (const Json::exception& error) {
    // A number beyond the range of a double is refused as out of range, not as a parse error.
    throw ValueError(std::string("place search answer is not readable JSON: ") + error.what());
  }
  if (!answer.is_array()) throw ValueError("place search returned no list");
  std::vector<Place> places;
  for (const Json& entry : answer) {
    // One unusable entry is skipped without losing the others, so the list may be shorter than the
    // answer, or empty.
    if (!entry.is_object()) continue;
    const auto name = entry.find("display_name");
    if (name == entry.end() || !name->is_string()) continue;
    const QString label = QString::fromStdString(name->get<std::string>()).trimmed();
    const std::optional<double> latitude = number(entry, "lat");
    const std::optional<double> longitude = number(entry, "lon");
    if (label.isEmpty() || !latitude || !longitude) continue;
    // Written so that NaN fails too.
    if (!(*latitude >= -90.0 && *latitude <= 90.0) || !(*longitude >= -180.0 && *longitude <= 180.0)) continue;
    places.push_back({.label = label, .latitude = *latitude, .longitude = *longitude});
  }
  return places;
}

std::optional<QString> place_name(const QString& label) {
  // "Berlin, Mitte, Deutschland" gives "Berlin"; a label that starts with a comma gives an empty
  // part and so no name.
  const QString name = label.section(QLatin1Char(','), 0, 0).trimmed();
  if (name.isEmpty()) return std::nullopt;
  return name;
}

std::optional<QImage> decode_tile(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer);
  // The type is taken from the bytes themselves, so neither the address ending in .png nor the
  // server's headers decide which decoder runs.
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format();
  if (format != "png" && format != "jpeg") return std::nullopt;
  // Taken from the image header, before read() allocates pixels, so a small file that declares
  // huge dimensions is refused cheaply. A size that cannot be determined is invalid and refused as
  // well.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > MAX_TILE_EDGE || size.height() > MAX_TILE_EDGE) return std::nullopt;
  QImage image = reader.read();
  // A readable header does not prove that the pixel data decodes, so the result is checked once
  // more.
  if (image.isNull()) return std::nullopt;
  return image;
}

}  // namespace corvane::ui::sites
