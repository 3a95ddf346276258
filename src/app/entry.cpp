#include "app/entry.hpp"

#include "app/app.hpp"
#include "app/audit_acceptance.hpp"
#include "app/render.hpp"
#include "app/selfcheck.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <iostream>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/schedule/dispatch.hpp"
#include "platform/fs.hpp"
#include "platform/log_setup.hpp"
#include "platform/paths.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

namespace corvane::app {
namespace {

const log::Logger logger("corvane.main");

bool has(const std::vector<std::string>& args, const std::string& option) {
  return std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), option) != args.end();
}

}  // namespace

std::optional<std::string> argument_after(const std::vector<std::string>& args, const std::string& option) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == option) {
      if (i + 1 < args.size()) return args[i + 1];
      return std::nullopt;
    }
  }
  return std::nullopt;
}

Mode select_mode(const std::vector<std::string>& args) {
  if (has(args, "--audit-acceptance")) return Mode::AuditAcceptance;
  if (has(args, "--backup-file-io")) return Mode::BackupFileIo;
  if (has(args, "--backup-schedule")) return Mode::BackupSchedule;
  if (has(args, "--self-check")) return Mode::SelfCheck;
  if (has(args, "--render")) return Mode::Render;
  return Mode::Windowed;
}

int run_backup_schedule(const std::vector<std::string>& args) {
  const auto profile = argument_after(args, "--profile");
  if (!has(args, "--profile") || !profile || profile->empty()) {
    std::cerr << BACKUP_SCHEDULE_USAGE << std::endl;
    return 2;
  }
  // Nothing is made for a profile that is not there: no folder, no log.
  const std::filesystem::path folder = platform::absolute_lexical(*profile);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::cerr << "corvane --backup-schedule: the profile folder " << folder.string() << " does not exist" << std::endl;
    return 2;
  }
  paths::set_data_dir(folder);
  if (!std::filesystem::is_regular_file(paths::database_path(), ec)) {
    std::cerr << "corvane --backup-schedule: the profile folder " << folder.string() << " holds no catalogue ("
              << paths::database_path().filename().string() << ")" << std::endl;
    return 2;
  }
  // The timer starts this every minute: a start that finds nothing due leaves the log alone, so
  // a day of starts cannot rotate the person's own history out of it. What the pass logs is held
  // and written once an action begins, or when something went wrong.
  logs::hold();
  const std::string started = now_text();
  int code = 0;
  int64_t began = 0;
  try {
    db::init();
    backup_dispatch::Options options;
    options.background = true;
    options.started = [](const std::string&, const std::string&) { logs::configure(); };
    began = backup_dispatch::run_due(options);
    const bool failed = db::session_scope([&](db::Session& s) {
      return s.query_one(
                  "SELECT 1 FROM backup_schedule WHERE background = 1 AND last_state = 'failed' "
                  "AND last_finished_at IS NOT NULL AND last_finished_at >= ? LIMIT 1",
                  {started})
          .has_value();
    });
    code = failed ? 1 : 0;
  } catch (const db::CatalogueBusy&) {
    logger.info("catalogue in use; scheduled dispatch deferred");
    code = 0;
  } catch (...) {
    logger.error("scheduled backup dispatcher failed", std::current_exception());
    code = 1;
  }
  db::reset();
  if (began > 0 || code != 0 || logs::held_warning()) {
    logs::configure();
  } else {
    logs::drop_held();
  }
  return code;
}

int dispatch(const std::vector<std::string>& args) {
  switch (select_mode(args)) {
    // The audit sets up its own log inside its isolated profile, so nothing is configured first.
    case Mode::AuditAcceptance: {
      const auto at = std::find(args.begin() + 1, args.end(), std::string("--audit-acceptance"));
      return audit_acceptance::main(std::vector<std::string>(at + 1, args.end()));
    }
    // The helper answers its parent before anything else is set up: no log, no catalogue.
    case Mode::BackupFileIo: return backup_io::worker_main();
    case Mode::BackupSchedule: return run_backup_schedule(args);
    case Mode::SelfCheck: {
      logs::configure();
      const auto report_file = argument_after(args, "--self-check");
      return selfcheck::main(report_file ? std::optional<std::filesystem::path>(*report_file) : std::nullopt);
    }
    case Mode::Render: {
      logs::configure();
      if (!argument_after(args, "--render")) {
        std::cout << "--render needs a file to write to" << std::endl;
        return 2;
      }
      const auto at = std::find(args.begin() + 1, args.end(), std::string("--render"));
      const auto after = [&](std::ptrdiff_t n) -> std::optional<std::string> {
        if (args.end() - at <= n) return std::nullopt;
        return *(at + n);
      };
      return render::render(*after(1), after(2), after(3));
    }
    case Mode::Windowed:
      logs::configure();
      return run(args);
  }
  return 1;
}

}  // namespace corvane::app
