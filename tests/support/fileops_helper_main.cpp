// A second process for the file-operation tests: stops at a named point and waits there until it
// is killed (or its standard input closes).
//   move-stops <source> <target> <point> [no-native-rename]
//       moves one file; prints "at <point>" when the move reaches the point, "ok" when it ends
//       without reaching it, "error <text>" when it fails. With "no-native-rename" the system's
//       no-replace rename answers EINVAL, as on a file system without it, so the move takes the
//       link fallback.
//   journal-stops <data folder> <point> <occurrence>
//       writes a journaled run's record (header, a plan of two items, an intent, a route and
//       move, a second intent, a failure, the end line) and stops the <occurrence>th time it
//       reaches the point. Prints "flushed <what>" after each line that is on the device and
//       "written <what>" after each line that is only handed to the system, "at <point>" at the
//       point, "ok" at the end.
//   run-stops <data folder> <kind> <point> <occurrence> <root> <id|source|target[|companion…]>…
//       runs the plan of the given moves on the catalogue "corvane.sqlite3" of the data folder
//       and stops the <occurrence>th time it reaches the point ("at <point>"); "ok" when the run
//       ends without reaching it. A point written "eio@<point>", "enospc@<point>" or
//       "refuse@<point>" injects that failure there instead and lets the run go on.
//   reconcile-stops <data folder> <point> <occurrence>
//       runs the start-up pass on the data folder's catalogue, stopping as run-stops does.
//   undo-stops <data folder> <point> <occurrence> <journal>
//       undoes the run of the journal on the data folder's catalogue, stopping as run-stops does.

#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <string>

#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/session.hpp"
#include "domain/fileops/destination_area.hpp"
#include "domain/fileops/durable_run.hpp"
#include "domain/fileops/file_transfer.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/reconcile.hpp"
#include "platform/file_system.hpp"
#include "platform/paths.hpp"

using namespace corvane;

namespace {

// "<point>": stops there until killed. "eio@<point>", "enospc@<point>": from that point on every
// file-system call fails with that error (a dying or full drive) and the work goes on.
// "refuse@<point>": from then on the catalogue refuses every change of a frame.
void stop_at(const std::string& where, int occurrence, db::Session* session = nullptr) {
  std::string point = where;
  std::string mode;
  if (const size_t at = where.find('@'); at != std::string::npos) {
    mode = where.substr(0, at);
    point = where.substr(at + 1);
  }
  // The hook is copied at every point reached, so the count lives outside it.
  auto seen = std::make_shared<int>(0);
  db::fault_points::install([point, mode, occurrence, seen, session](std::string_view reached) {
    if (reached != point || ++*seen != occurrence) return;
    std::cout << "at " << point << std::endl;
    if (mode == "eio" || mode == "enospc") {
      const int error = mode == "eio" ? EIO : ENOSPC;
      platform::files::install_seam({[error](platform::files::Call, const std::filesystem::path&) { return error; }});
      return;
    }
    if (mode == "refuse" && session) {
      session->exec("CREATE TEMP TRIGGER IF NOT EXISTS refuse_frames BEFORE UPDATE ON frame "
                    "BEGIN SELECT RAISE(ABORT, 'the catalogue refuses this change'); END");
      return;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    _exit(9);
  });
}

int move_stops(int argc, char** argv) {
  if (argc >= 6 && std::string(argv[5]) == "no-native-rename") {
    platform::files::install_seam(
        {[](platform::files::Call call, const std::filesystem::path&) { return call == platform::files::Call::rename ? EINVAL : 0; }});
  }
  stop_at(argv[4], 1);
  file_transfer::move(argv[2], argv[3]);
  std::cout << "ok" << std::endl;
  return 0;
}

manifest::Intent intent_of(int64_t op, int64_t item, const std::string& name) {
  manifest::Intent intent;
  intent.op = op;
  intent.item = item;
  intent.role = std::string(manifest::ROLE_PRIMARY);
  intent.frame_id = item;
  intent.source = "/capture/night/" + name;
  intent.target = "/archive/organised/" + name;
  intent.identity = file_transfer::Identity{1000 + static_cast<uint64_t>(op), 4096};
  intent.size = 4096;
  intent.digest = std::string(64, 'a');
  intent.route = "/capture/night";
  intent.at = "2025-01-01T12:00:00.000001+00:00";
  intent.device = 64769;
  return intent;
}

int journal_stops(char** argv) {
  paths::set_data_dir(std::filesystem::path(argv[2]));
  stop_at(argv[3], std::stoi(argv[4]));
  manifest::Manifest run = manifest::Manifest::create(
      "/archive/organised", {.kind = "organise", .metadata = {{"plan", "0123456789abcdef"}, {"items", 2}}, .evidence = true, .journal = true});
  std::cout << "flushed header" << std::endl;
  run.record_plan({{1, 1, "/capture/night/a.fits", "/archive/organised/a.fits", {{"/capture/night/a.txt", "/archive/organised/a.txt"}}},
                   {2, 2, "/capture/night/b.fits", "/archive/organised/b.fits", {}}});
  std::cout << "flushed plan" << std::endl;
  run.intend(intent_of(run.next_op(), 1, "a.fits"));
  std::cout << "flushed intent 1" << std::endl;
  const manifest::MoveRecord move{1, "/capture/night/a.fits", "/archive/organised/a.fits", "rename", std::nullopt, 4096,
                                  "2025-01-01T12:00:01+00:00", 1, 1};
  run.record_move(move, manifest::route_record(move.source, move.target, "/capture/night",
                                               file_transfer::Transfer{std::nullopt, file_transfer::Identity{1001, 4096}, std::nullopt}));
  std::cout << "written move 1" << std::endl;
  run.intend(intent_of(run.next_op(), 2, "b.fits"));
  std::cout << "flushed intent 2" << std::endl;
  run.record_failure({2, "/capture/night/b.fits", "/archive/organised/b.fits", "FileExistsError: [Errno 17] File exists",
                      "2025-01-01T12:00:02+00:00", 2, 2, std::string(manifest::FAILED_NOT_MOVED)});
  std::cout << "written failure 2" << std::endl;
  run.finish(1, 1, 0);
  std::cout << "flushed end" << std::endl;
  std::cout << "ok" << std::endl;
  return 0;
}

int run_stops(int argc, char** argv) {
  const std::filesystem::path data(argv[2]);
  paths::set_data_dir(data);
  organizer::OrganisePlan plan;
  plan.root = argv[6];
  plan.area = destination_area::approve(plan.root);
  for (int i = 7; i < argc; ++i) {
    std::vector<std::string> parts;
    std::string rest = argv[i];
    for (size_t bar = rest.find('|'); bar != std::string::npos; bar = rest.find('|')) {
      parts.push_back(rest.substr(0, bar));
      rest.erase(0, bar + 1);
    }
    parts.push_back(rest);
    organizer::PlannedMove move;
    move.frame_id = std::stoll(parts.at(0));
    move.source = parts.at(1);
    move.target = parts.at(2);
    for (size_t c = 3; c < parts.size(); ++c) move.companions.emplace_back(parts[c]);
    plan.moves.push_back(std::move(move));
  }
  auto engine = db::create_db_engine(data / "corvane.sqlite3");
  db::Session session(engine);
  stop_at(argv[4], std::stoi(argv[5]), &session);
  durable_run::execute_plan(session, plan, {}, argv[3]);
  std::cout << "ok" << std::endl;
  return 0;
}

int reconcile_stops(char** argv) {
  const std::filesystem::path data(argv[2]);
  paths::set_data_dir(data);
  auto engine = db::create_db_engine(data / "corvane.sqlite3");
  db::Session session(engine);
  stop_at(argv[3], std::stoi(argv[4]), &session);
  reconcile::run(session);
  session.commit();
  std::cout << "ok" << std::endl;
  return 0;
}

int undo_stops(char** argv) {
  const std::filesystem::path data(argv[2]);
  paths::set_data_dir(data);
  auto engine = db::create_db_engine(data / "corvane.sqlite3");
  db::Session session(engine);
  const manifest::Manifest run = manifest::Manifest::open(argv[5]);
  stop_at(argv[3], std::stoi(argv[4]), &session);
  durable_run::undo(session, run);
  std::cout << "ok" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string action = argv[1];
  try {
    if (action == "move-stops") return move_stops(argc, argv);
    if (action == "journal-stops") return journal_stops(argv);
    if (action == "run-stops" && argc >= 7) return run_stops(argc, argv);
    if (action == "undo-stops" && argc >= 6) return undo_stops(argv);
    if (action == "reconcile-stops") return reconcile_stops(argv);
  } catch (const std::exception& e) {
    std::cout << "error " << e.what() << std::endl;
    return 1;
  }
  return 2;
}
