// A second process for the stacking output crash tests: writes or removes an output and stops at
// a named point, waiting there until it is killed (or its standard input closes).
//   output-stops <data folder> <root> <relative folder> <mode> <project id> <point> <occurrence> <raw>...
//       writes the raw files as a copy or hard-link output into <root>/<relative folder>;
//   removal-stops <data folder> <manifest> <point> <occurrence>
//       reviews the recorded output without a catalogue and removes it.
// Prints "at <point>" at the point, "ok" at the end, "error <text>" on failure. Each run opens
// a catalogue of its own in the data folder, so the parent's catalogue stays untouched.

#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/session.hpp"
#include "domain/fileops/destination_area.hpp"
#include "domain/stacking/output_plan.hpp"
#include "domain/stacking/output_removal.hpp"
#include "domain/stacking/output_run.hpp"
#include "platform/file_system.hpp"
#include "platform/paths.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

void stop_at(const std::string& point, int occurrence) {
  // The hook is copied for each call, so the count lives outside it.
  auto seen = std::make_shared<int>(0);
  db::fault_points::install([point, occurrence, seen](std::string_view reached) {
    if (reached != point || ++*seen != occurrence) return;
    std::cout << "at " << point << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    _exit(9);
  });
}

int output_stops(int argc, char** argv) {
  paths::set_data_dir(fs::path(argv[2]));
  auto engine = db::create_db_engine(fs::path(argv[2]) / "helper-catalogue.sqlite3");
  db::Session session(engine);
  output_plan::OutputPlan plan;
  plan.area = destination_area::approve(argv[3]);
  plan.root = plan.area->root;
  plan.mode = argv[5];
  plan.layout = std::string(output_plan::LAYOUT_SIGNAL_NIGHT);
  plan.project_id = std::stoll(argv[6]);
  plan.project_name = "M 31";
  plan.stored_plan_id = 7;
  plan.stored_plan_name = "Final";
  for (int i = 9; i < argc; ++i) {
    output_plan::OutputItem item;
    item.frame_id = i;
    item.frame_type = "light";
    item.source = argv[i];
    item.relative_target = fs::path(argv[4]) / item.source.filename();
    item.target = plan.root / item.relative_target;
    item.size_bytes = static_cast<int64_t>(platform::files::status(item.source, true).size);
    item.status = std::string(output_plan::READY);
    plan.items.push_back(item);
  }
  stop_at(argv[7], std::stoi(argv[8]));
  output_run::execute(session, plan);
  std::cout << "ok" << std::endl;
  return 0;
}

int removal_stops(char** argv) {
  paths::set_data_dir(fs::path(argv[2]));
  auto engine = db::create_db_engine(fs::path(argv[2]) / "helper-catalogue.sqlite3");
  db::Session session(engine);
  const output_removal::RemovalPlan plan = output_removal::build_removal_plan(argv[3]);
  stop_at(argv[4], std::stoi(argv[5]));
  output_removal::execute_removal(session, plan);
  std::cout << "ok" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const std::string action = argv[1];
  try {
    if (action == "output-stops" && argc >= 10) return output_stops(argc, argv);
    if (action == "removal-stops") return removal_stops(argv);
  } catch (const std::exception& e) {
    std::cout << "error " << e.what() << std::endl;
    return 1;
  }
  return 2;
}
