#pragma once
// Shared by the Sites tests: a fixture whose map servers are a local test server (so nothing
// ever reaches the outside network), bounded waits on the event loop, and a canvas shown at a
// fixed size.

#include <QNetworkProxy>
#include <QSettings>
#include <QTest>
#include <memory>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/features.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/reference/sites.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "platform/settings.hpp"
#include "support/http_server.hpp"
#include "ui/kit/modal.hpp"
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

// With a catalogue of its own: sites, attached capture blocks, the assessment switch, and
// dialogs answered by the test.
class SitesTest : public MapTest {
 protected:
  void TearDown() override {
    ui::kit::set_dialog_answerer({});
    MapTest::TearDown();
  }

  template <class F>
  auto write(F&& fn) {
    return db::session_scope(db::init(), std::forward<F>(fn));
  }
  int64_t add_site(const std::string& name, corvane::sites::SiteInput input = {}) {
    return write([&](db::Session& session) { return corvane::sites::save_site(session, name, input).id; });
  }
  // `count` capture blocks attached to the site by hand.
  void attach(int64_t site_id, int count) {
    write([&](db::Session& session) {
      for (int i = 0; i < count; ++i) {
        db::ObservingSession block{.site_lat = 50.0, .site_lon = 10.0, .site_id = site_id};
        db::insert(session, block);
      }
    });
  }
  void set_talix(bool on) {
    write([on](db::Session& session) { db::features::save(session, {.talix = on}); });
  }
  std::vector<corvane::sites::SiteUsage> stored() {
    return write([](db::Session& session) { return corvane::sites::inventory(session); });
  }
  // Every modal dialog and message box goes to `answer` until the test ends; one it neither
  // accepts nor answers counts as cancelled.
  void answer_with(std::function<void(QDialog&)> answer) {
    ui::kit::set_dialog_answerer([answer = std::move(answer)](QDialog& dialog) {
      answer(dialog);
      return true;
    });
  }
};

}  // namespace corvane::test
