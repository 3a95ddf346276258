#pragma once
// Shared by the Sites tests: a fixture whose map servers are a local test server (so nothing
// ever reaches the outside network), bounded waits on the event loop, and a canvas shown at a
// fixed size.

#include <QNetworkProxy>
#include <QSettings>
#include <QTest>
#include <memory>

#include "domain/tasks/task_runtime_support.hpp"
#include "platform/settings.hpp"
#include "support/http_server.hpp"
#include "ui/kit_support.hpp"
#include "ui/sites/map_network.hpp"

namespace corvane::test {

class MapTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    server = std::make_unique<HttpServer>();
    server->set_handler(HttpServer::map_handler());
    const auto settings = platform::settings_store();
    settings->setValue(ui::sites::TILE_SERVER_SETTING, server->address().toString());
    settings->setValue(ui::sites::SEARCH_SERVER_SETTING, server->address().toString());
    settings->sync();
  }
  void TearDown() override {
    // Let replies and sockets that were deleted later go before the server and profile do.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.reset();
    KitTest::TearDown();
  }

  // The tile paths a request list holds, in order.
  QStringList tile_paths() const {
    QStringList paths;
    for (const HttpRequest& request : server->requests())
      if (request.url.path().endsWith(QLatin1String(".png"))) paths.append(request.url.path());
    return paths;
  }

  std::unique_ptr<HttpServer> server;
};

}  // namespace corvane::test
