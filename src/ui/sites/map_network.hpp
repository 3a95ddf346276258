#pragma once
// What the map picker says to the tile and place-search servers and how it reads their
// answers. The servers (scheme, host and port) are per-user settings; only http and https are
// accepted, anything else falls back to the public default. Every answer is untrusted: tiles
// are decoded only when small, search answers only up to MAX_SEARCH_BYTES. GUI thread only
// (settings store and network access).

#include <QByteArray>
#include <QImage>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace corvane::ui::sites {

inline constexpr const char* TILE_SERVER_SETTING = "map/tile_server";
inline constexpr const char* SEARCH_SERVER_SETTING = "map/search_server";
inline constexpr const char* DEFAULT_TILE_SERVER = "https://tile.openstreetmap.org";
inline constexpr const char* DEFAULT_SEARCH_SERVER = "https://nominatim.openstreetmap.org";
inline constexpr const char* TILE_PATH = "/{z}/{x}/{y}.png";
inline constexpr const char* SEARCH_PATH = "/search";
// Where the map's attribution link leads; fixed, never a setting.
inline constexpr const char* ATTRIBUTION_URL = "https://www.openstreetmap.org/copyright";

inline constexpr const char* ACCEPT = "application/json, image/png;q=0.9, */*;q=0.1";
inline constexpr int TIMEOUT_MS = 15000;
inline constexpr const char* CACHE_FOLDER = "map-cache";
inline constexpr qint64 CACHE_BYTES = 104857600;
inline constexpr qint64 MAX_SEARCH_BYTES = 1024 * 1024;
inline constexpr qint64 MAX_TILE_BYTES = 1024 * 1024;
// The largest tile edge that is decoded; anything larger is refused before pixels are allocated.
inline constexpr int MAX_TILE_EDGE = 1024;

// "CORVANE/<version> (local desktop application)".
QString user_agent();

// The accepted server address of a stored setting: scheme, host and port of an http or https
// address with a host; `fallback` for anything else (empty, another scheme, no host).
QUrl server_address(const QString& stored, const char* fallback);
// The two servers as the settings store holds them now.
QUrl tile_server();
QUrl search_server();

QUrl tile_url(const QUrl& server, int zoom, int column, int row);
// The search address with "q", "format" = "jsonv2", "limit" = "5" and "accept-language".
QUrl search_url(const QUrl& server, const QString& text, const QString& language);
// The system locale's name as a language tag ("de_DE" → "de-DE").
QString accept_language();

// A GET request carrying the User-Agent and Accept headers and the transfer timeout.
QNetworkRequest map_request(const QUrl& url);
// Network access with the disk cache in the data folder's CACHE_FOLDER, owned by `parent`.
QNetworkAccessManager* create_network(QObject* parent);
// Aborts `reply` once more than `limit` bytes have arrived, marking it so that `oversized`
// tells this abort from any other failure.
void limit_reply(QNetworkReply* reply, qint64 limit);
bool oversized(const QNetworkReply* reply);

// One place a search found.
struct Place {
  QString label;  // the result's display name
  double latitude = 0.0;
  double longitude = 0.0;
  bool operator==(const Place&) const = default;
};

// The places of a search answer in answer order. Elements that are no object, lack a label or
// a readable position, or lie outside the world are skipped. An answer that is not UTF-8 JSON
// raises ValueError; one whose top level is no list raises ValueError
// "place search returned no list".
std::vector<Place> decode_places(const QByteArray& bytes);
// The label's text before its first comma, trimmed; absent when that is empty.
std::optional<QString> place_name(const QString& label);

// The image of a tile answer; absent when it is no PNG or JPEG image or larger than
// MAX_TILE_EDGE on a side.
std::optional<QImage> decode_tile(const QByteArray& bytes);

}  // namespace corvane::ui::sites
