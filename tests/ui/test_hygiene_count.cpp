// The findings count after a scan, as the program installs it at start-up: a scan task that met
// two good lights and two corrupt FITS files reports its two unreadable files as two findings.

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "db/engine.hpp"
#include "domain/headers/readers_fixtures.hpp"
#include "domain/ingest/catalogue_tasks.hpp"
#include "support/profile.hpp"
#include "ui/window/import_flows.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// The counter is set through a free function, not on an object of the fixture, so it would outlast
// a test that installs it. TearDown therefore hands back an empty one before the database and the
// profile go.
class FindingsCount : public test::ProfileTest {
 protected:
  void TearDown() override {
    catalogue_tasks::set_findings_counter({});
    db::reset();
    ProfileTest::TearDown();
  }
};

TEST_F(FindingsCount, AScanThroughTheStartUpHookNamesTheFindings) {
  const fs::path captures = root() / "captures";
  for (const char* name : {"a.fits", "b.fits"}) {
    test::fixtures::write_fits(captures / name, {{"IMAGETYP", std::string("Light Frame")},
                                                 {"OBJECT", std::string("M 31")},
                                                 {"DATE-OBS", std::string("2024-03-01T21:00:00")},
                                                 {"EXPTIME", 300.0}});
  }
  // The two corrupt files fail in different ways. c.fits is 28 bytes long, less than one
  // 80-character header card, while d.fits fills a whole 2880-byte FITS block and is wrong in
  // content alone.
  test::write_file(captures / "c.fits", "SIMPLE  =  this is no header");
  test::write_file(captures / "d.fits", std::string(2880, 'x'));

  const std::shared_ptr<db::Engine> engine = db::init();
  // Without the hook a scan counts nothing.
  EXPECT_EQ(db::session_scope(engine, [](db::Session& s) { return catalogue_tasks::count_findings(s); }), 0);
  app::install_findings_counter();

  // The scan's counts arrive through the context's publish callback, not in the returned
  // tasks::Result, which serves here for its error text. The callback holds this variable by
  // reference, so it has to be declared before the context and outlive it.
  std::any published;
  const auto stop = std::make_shared<task_adapters::StopEvent>();
  const catalogue_tasks::Request request("scan", captures.string());
  task_adapters::Context context{
      .task_id = "t",
      .stop = stop,
      .report = [](const tasks::Progress&) {},
      .publish = [&published](std::any value) { published = std::move(value); },
      .spec = catalogue_tasks::prepare(catalogue_tasks::specification(request), request, *stop, engine)};
  const tasks::Result outcome = catalogue_tasks::execute(request, context, engine);
  ASSERT_TRUE(published.has_value()) << outcome.error.value_or("");
  const auto result = std::any_cast<scanner::ScanResult>(published);
  EXPECT_EQ(result.findings_count, 2);
  EXPECT_EQ(ui::window::scan_outcome_text(result, result.findings_count),
            QString::fromUtf8("2 added, 0 updated, 0 unchanged, 2 unreadable — 2 findings under Data hygiene"));
}

}  // namespace
