// A second process for the "Measure frames" crash tests: measures the frames of a catalogue and
// stops at a named point.
//   measure-stops <catalogue> <point> <occurrence>
// Batches close with every fourth frame. Prints "at <point>" when the run reaches the point for
// the given time and then waits there until it is killed (or its standard input closes); prints
// "ok" when the run ends without reaching it, "error <text>" when it fails.

#include <unistd.h>

#include <iostream>
#include <string>

#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/ownership.hpp"
#include "domain/calibration/measure_frames.hpp"

using namespace corvane;

int main(int argc, char** argv) {
  if (argc < 5 || std::string(argv[1]) != "measure-stops") return 2;
  const std::string point = argv[3];
  const int occurrence = std::stoi(argv[4]);
  int reached = 0;
  db::fault_points::install([&](std::string_view at) {
    if (at != point || ++reached != occurrence) return;
    std::cout << "at " << point << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    _exit(9);
  });
  try {
    auto engine = db::create_db_engine(argv[2]);
    {
      const auto activity = db::ownership::task_activity(engine->path());
      double now = 0.0;
      measure_frames::run(engine, {.workers = 2, .batch_seconds = 2.0, .clock = [&] { return now += 0.5; }});
    }
    engine->dispose();
    std::cout << "ok" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cout << "error " << e.what() << std::endl;
    return 1;
  }
}
