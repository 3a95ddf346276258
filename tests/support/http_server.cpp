/*
 * Accepts loopback connections, parses the bytes of each into recorded requests and answers them
 * through the handler. Incoming data goes to read(), which passes each complete request to
 * answer(), or queues it in waiting_ while held_ is set; release() later sends that queue through
 * answer(). Unfinished bytes wait in buffers_ under their socket, and the disconnect callback
 * clears the socket from both containers.
 */
#include "support/http_server.hpp"

#include <QBuffer>
#include <QColor>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <utility>

namespace corvane::test {
namespace {

QByteArray reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

// The name is lowercased to match the keys read() stores. A missing header gives an empty value,
// the same as a header sent empty.
QByteArray HttpRequest::header(const QByteArray& name) const {
  const auto found = headers.find(name.toLower());
  return found == headers.end() ? QByteArray() : found->second;
}

QString HttpRequest::query_item(const QString& key) const {
  return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

HttpServer::HttpServer(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
  // Port 0 lets the system pick a free port, which address() reads back.
  if (!server_->listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("the test server found no port");
  connect(server_, &QTcpServer::newConnection, this, &HttpServer::accept_connections);
}

HttpServer::~HttpServer() { server_->close(); }

QUrl HttpServer::address() const {
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(QStringLiteral("127.0.0.1"));
  url.setPort(server_->serverPort());
  return url;
}

void HttpServer::hold() { held_ = true; }

void HttpServer::release() {
  held_ = false;
  std::vector<Waiting> waiting;
  // The queue is emptied before answering because a dropped connection makes the disconnect
  // callback erase from waiting_, which would invalidate a loop over it.
  waiting.swap(waiting_);
  for (const Waiting& w : waiting) answer(w.socket, w.request);
}

int HttpServer::count(const QString& path) const {
  int n = 0;
  // The query is ignored: "/search?q=a" counts as "/search".
  for (const HttpRequest& request : requests_) n += request.url.path() == path ? 1 : 0;
  return n;
}

void HttpServer::accept_connections() {
  // One signal may stand for several pending connections, so all are taken.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      buffers_.erase(socket);
      std::erase_if(waiting_, [socket](const Waiting& w) { return w.socket == socket; });
      // Deletion is deferred because this can run inside abort(), while answer() and read() still
      // use the socket.
      socket->deleteLater();
    });
  }
}

void HttpServer::read(QTcpSocket* socket) {
  // Taken out of the map: a dropped connection removes its entry while this runs.
  QByteArray buffer = std::exchange(buffers_[socket], {}) + socket->readAll();
  // One read may bring part of a request or several at once, so the loop runs until no complete
  // head is left.
  for (;;) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
      buffers_[socket] = buffer;
      return;
    }
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // Only the head and its blank line are consumed, so requests must come without a body.
    buffer.remove(0, end + 4);
    HttpRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    QUrl url = address();
    const QByteArray target = first.value(1);
    const qsizetype question = target.indexOf('?');
    // setPath() takes decoded text, so "/a%20b" must become "/a b" first or its percent sign would
    // be taken literally.
    url.setPath(
        QString::fromUtf8(QByteArray::fromPercentEncoding(target.left(question < 0 ? target.size() : question))));
    if (question >= 0) url.setQuery(QString::fromLatin1(target.mid(question + 1)), QUrl::StrictMode);
    request.url = url;
    requests_.push_back(request);
    if (held_) {
      waiting_.push_back({socket, request});
    } else if (!answer(socket, request)) {
      // The disconnect callback has already erased this socket's buffer; looping on would store a
      // new entry for a dead socket.
      return;
    }
  }
}

bool HttpServer::answer(QTcpSocket* socket, const HttpRequest& request) {
  const HttpResponse response = handler_ ? handler_(request) : HttpResponse{.status = 404, .body = "not found"};
  if (response.drop) {
    socket->abort();
    return false;
  }
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
  head += "Content-Type: " + response.content_type + "\r\n";
  // The connection stays open after an answer, so the client needs the length to find the end of
  // the body.
  head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "Cache-Control: max-age=86400\r\n\r\n";
  socket->write(head + response.body);
  return true;
}

HttpServer::Handler HttpServer::map_handler(QByteArray search_body) {
  return [search_body](const HttpRequest& request) -> HttpResponse {
    static const QRegularExpression tile(QStringLiteral("^/(\\d+)/(\\d+)/(\\d+)\\.png$"));
    if (request.url.path() == QLatin1String("/search"))
      return {.content_type = "application/json", .body = search_body};
    // "/3/4/5.png" gives zoom 3, column 4 and row 5.
    const QRegularExpressionMatch match = tile.match(request.url.path());
    if (!match.hasMatch()) return {.status = 404, .body = "not found"};
    return {.content_type = "image/png",
            .body = tile_png(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt())};
  };
}

QByteArray HttpServer::tile_png(int zoom, int column, int row) {
  QImage image(256, 256, QImage::Format_RGB32);
  // Gentle land colours in a checker pattern, so that tile edges and their order show.
  const bool even = (column + row) % 2 == 0;
  // Tiles sharing an edge differ by one in column or row, so their colours differ: 2+3 is odd, 2+4
  // even.
  image.fill(even ? QColor(0xd8, 0xe4, 0xc8) : QColor(0xc8, 0xd8, 0xe4));
  QPainter painter(&image);
  painter.setPen(QColor(0x90, 0xa0, 0xa8));
  // A one-pixel outline extends one past the given size, so 255 reaches the last pixel of 256.
  painter.drawRect(0, 0, 255, 255);
  painter.setPen(QColor(0x40, 0x50, 0x60));
  painter.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter, QStringLiteral("%1/%2/%3").arg(zoom).arg(column).arg(row));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace corvane::test
