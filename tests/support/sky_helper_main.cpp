// A second process for the sky-measurement tests: measures the sky of a catalogue and stops at
// a named point.
//   measure-stops <catalogue> <point>
// Prints "at <point>" when the run reaches the point and then waits there until it is killed (or
// its standard input closes); prints "ok" when the run ends and was committed without reaching
// it, "error <text>" when it fails.

#include <unistd.h>

#include <iostream>
#include <string>

#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/session.hpp"
#include "domain/calibration/sky_measurement.hpp"

using namespace corvane;

int main(int argc, char** argv) {
  if (argc < 4 || std::string(argv[1]) != "measure-stops") return 2;
  const std::string point = argv[3];
  db::fault_points::install([point](std::string_view reached) {
    if (reached != point) return;
    std::cout << "at " << point << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    _exit(9);
  });
  try {
    auto engine = db::create_db_engine(argv[2]);
    {
      db::Session session(engine);
      sky_measurement::measure_sky(session);
      session.commit();
    }
    engine->dispose();
    std::cout << "ok" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cout << "error " << e.what() << std::endl;
    return 1;
  }
}
