#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of network clients: it answers GET requests
// through a handler, keeps every request it received (path, query, headers), can hold answers
// back until released, and can fail requests (an error status, a dropped connection or bytes
// that are no image). It runs on the thread that made it, through that thread's event loop,
// and never talks to anything but its own loopback port.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace corvane::test {

struct HttpRequest {
  QByteArray method;
  QUrl url;                                  // path and query as sent, with the server's address
  std::map<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray header(const QByteArray& name) const;
  QString query_item(const QString& key) const;  // fully decoded
};

struct HttpResponse {
  int status = 200;
  QByteArray content_type = "application/octet-stream";
  QByteArray body;
  bool drop = false;  // close the connection without an answer
  std::vector<std::pair<QByteArray, QByteArray>> headers;  // further header lines (a redirect's Location)
};

class HttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  // Listens on a free loopback port; every answer is 404 until a handler is set.
  explicit HttpServer(QObject* parent = nullptr);
  ~HttpServer() override;

  // "http://127.0.0.1:<port>".
  QUrl address() const;
  void set_handler(Handler handler) { handler_ = std::move(handler); }
  // While held, requests are recorded but not answered; releasing answers them in order.
  void hold();
  void release();

  const std::vector<HttpRequest>& requests() const { return requests_; }
  int count(const QString& path) const;
  int count() const { return static_cast<int>(requests_.size()); }

  // A handler serving a PNG tile for every "/z/x/y.png" path and `search_body` (as JSON) for
  // "/search"; anything else is 404.
  static Handler map_handler(QByteArray search_body = "[]");
  // A small PNG tile whose look depends on its key, so neighbouring tiles can be told apart.
  static QByteArray tile_png(int zoom, int column, int row);

 private:
  struct Waiting {
    QTcpSocket* socket;
    HttpRequest request;
  };
  void accept_connections();
  void read(QTcpSocket* socket);
  // False when the connection was dropped.
  bool answer(QTcpSocket* socket, const HttpRequest& request);

  QTcpServer* server_;
  Handler handler_;
  bool held_ = false;
  std::vector<Waiting> waiting_;
  std::map<QTcpSocket*, QByteArray> buffers_;
  std::vector<HttpRequest> requests_;
};

}  // namespace corvane::test
