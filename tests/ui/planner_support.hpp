#pragma once
// Shared by the planner page tests: the Overview fixture's committed catalogue with sites,
// described filters, projects with goals and positioned lights, a two-object deep-sky catalogue,
// a night model whose band windows the test chooses, a counter of read-outs, and a dump of every
// table to prove the page writes nothing.

#include <QComboBox>
#include <QLabel>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/planning/night_detail.hpp"
#include "domain/projects/capture_goals.hpp"
#include "domain/reference/catalog.hpp"
#include "domain/reference/reference_fixture.hpp"
#include "ui/overview_support.hpp"
#include "ui/planning/planner_page.hpp"

namespace corvane::test {

class PlannerTest : public OverviewTest {
 protected:
  void SetUp() override {
    OverviewTest::SetUp();
    const std::filesystem::path sky = root() / "sky";
    write_gzip(sky / catalog::CATALOG_FILES[0],
               std::string(OBJECT_HEADER) +
                   "object\tM 42\tOrion Nebula\tNGC 1976\tHII\t83.82\t-5.39\t4\t85\t60\t\tOri\tOpenNGC\t1\n"
                   "object\tNGC 7000\tNorth America Nebula\t\tHII\t314.7\t44.3\t4\t120\t100\t\tCyg\tOpenNGC\t2\n");
    write_gzip(sky / catalog::CATALOG_FILES[1], OBJECT_HEADER);
    catalog::set_data_folder(sky);
  }
  void TearDown() override {
    catalog::set_data_folder(std::nullopt);
    OverviewTest::TearDown();
  }

  int64_t add_site(db::ObservingSite site) {
    return edit([&](db::Session& s) {
      db::insert(s, site);
      return site.id;
    });
  }
  int64_t berlin_site(const std::string& name = "Munich", double sqm = 21.3) {
    return add_site({.name = name, .latitude = 48.14, .longitude = 11.58, .sqm = sqm, .timezone = "Europe/Berlin"});
  }
  void describe(const std::string& raw_name, const std::string& kind, std::optional<Json> lines,
                std::optional<double> width = std::nullopt) {
    edit([&](db::Session& s) {
      db::FilterDefinition d{.raw_name = raw_name, .kind = kind, .lines = std::move(lines), .effective_width_nm = width};
      db::insert(s, d);
    });
  }
  static Json line(const std::string& key, double centre, double width) {
    return Json{{"line", key}, {"center_nm", centre}, {"bandwidth_nm", width}};
  }
  void describe_duo(const std::string& raw_name = "Duo 7nm") {
    describe(raw_name, "dual", Json::array({line("Ha", 656.3, 7.0), line("OIII", 500.7, 7.0)}));
  }
  void describe_ha(const std::string& raw_name = "Ha 7nm") {
    describe(raw_name, "narrowband", Json::array({line("Ha", 656.3, 7.0)}));
  }
  int64_t positioned_project(const std::string& name, std::optional<double> ra, std::optional<double> dec) {
    return edit([&](db::Session& s) {
      db::Project p{.name = name, .ra = ra, .dec = dec};
      db::insert(s, p);
      return p.id;
    });
  }
  // A raw light of the project at the position, in a block of its own of `night`.
  int64_t pointed_light(int64_t project, double ra, double dec, const std::string& night = "2025-01-10",
                        db::ObservingSession block_fields = {}) {
    const int64_t b = block(night, project, block_fields);
    return light(b, night + "T22:00:00+00:00",
                 {.filter = std::string("Ha 7nm"), .frame_ra_deg = ra, .frame_dec_deg = dec});
  }
  void goals(int64_t project, const std::vector<capture_goals::GoalDraft>& drafts) {
    edit([&](db::Session& s) { capture_goals::replace(s, project, drafts); });
  }


  // A page on the test catalogue whose read-outs are counted; `windows` (band key → minutes from
  // the window start: first, length) replaces the model's windows when given.
  std::unique_ptr<ui::planning::PlannerPage> page(std::map<std::string, std::pair<double, double>> windows = {}) {
    auto made = std::make_unique<ui::planning::PlannerPage>(nullptr, engine);
    made->resize(1200, 900);
    made->set_evaluator([this, windows](const night_detail::NightDetailRequest& request) {
      ++evaluations;
      if (windows.empty()) return night_detail::evaluate(request);
      planning_model::NightModel model = planning_model::standard_model();
      model.window = [windows](const night::SkyResult& sky, const night::EvalFilter& band,
                               const night::WindowSettings&) -> std::vector<night::Interval> {
        const auto found = windows.find(band.key);
        if (found == windows.end() || found->second.second <= 0.0 || sky.samples.empty()) return {};
        const int64_t start = sky.samples.front().t + static_cast<int64_t>(found->second.first * 60'000.0);
        return {{start, start + static_cast<int64_t>(found->second.second * 60'000.0)}};
      };
      return night_detail::evaluate(request, model);
    });
    return made;
  }

  static QStringList texts(const QComboBox& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.itemText(i);
    return out;
  }

  int evaluations = 0;
};

}  // namespace corvane::test
