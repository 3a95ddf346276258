// A second process for the Assistant's crash tests.
//   tidy-stops <data folder> <archive root> <point> [<reach>]
//       runs the tidy task of the Assistant offscreen on the catalogue of the data folder: plans
//       every frame into the archive root and moves them. Prints "at <point>" when the run
//       reaches the point for the <reach>th time (default 1) and waits there to be killed; prints "ok" or "error <title>" when
//       the run ends.
//   duplicates-stops <data folder> <destination> <point> [<reach>]
//       the same with the duplicates task: every duplicate group moved into the destination.

#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QObject>
#include <QTimer>
#include <iostream>
#include <memory>
#include <set>
#include <string>

#include "db/fault_points.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "ui/assistant/task_duplicates.hpp"
#include "ui/assistant/task_organise.hpp"
#include "ui/kit/page_widgets.hpp"

using namespace corvane;

namespace {

int run_duplicates(QApplication& app, ui::kit::WorkReporter& work, const QString& destination) {
  ui::assistant::DuplicatesTask task(&work);
  task.reload();
  QObject::connect(&work, &ui::kit::WorkReporter::failed, &app, [&](const QString& title, const QString& text) {
    std::cout << "error " << title.toStdString() << ": " << text.toStdString() << std::endl;
    app.exit(1);
  });
  QObject::connect(&work, &ui::kit::WorkReporter::finished, &app, [&task] {
    if (task.has_plan() && !task.moving()) task.start_move();
  });
  QObject::connect(&task, &ui::assistant::DuplicatesTask::changed, &app, [&app] {
    std::cout << "ok" << std::endl;
    app.exit(0);
  });
  QTimer::singleShot(0, &task, [&task, destination] {
    std::set<std::string> every;
    for (const auto& group : task.groups()) every.insert(group.key);
    task.select(every);
    task.go_to(1);
    task.root_field()->setText(destination);
    task.start_planning();
  });
  const int code = QApplication::exec();
  task.shutdown();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc < 5 || (mode != "tidy-stops" && mode != "duplicates-stops")) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  paths::set_data_dir(std::filesystem::path(argv[2]));
  // The tasks remember their folders; a test run must never write the person's own settings.
  platform::set_settings_file(std::filesystem::path(argv[2]) / "helper-settings.ini");
  const std::string point = argv[4];
  const int wanted = argc > 5 ? std::stoi(argv[5]) : 1;
  db::fault_points::install([point, wanted, seen = std::make_shared<int>(0)](std::string_view reached) {
    if (reached != point || ++*seen != wanted) return;
    std::cout << "at " << point << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    _exit(9);
  });

  ui::kit::WorkReporter work;
  if (mode == "duplicates-stops") return run_duplicates(app, work, QString::fromUtf8(argv[3]));
  ui::assistant::OrganiseTask task(&work);
  task.root_field()->setText(QString::fromUtf8(argv[3]));
  QObject::connect(&work, &ui::kit::WorkReporter::failed, &app, [&](const QString& title, const QString& text) {
    std::cout << "error " << title.toStdString() << ": " << text.toStdString() << std::endl;
    app.exit(1);
  });
  QObject::connect(&work, &ui::kit::WorkReporter::finished, &app, [&task] {
    // The plan arrived: carry it out.
    if (task.plan() && !task.moving()) {
      task.go_to(3);
      task.start_move();
    }
  });
  QObject::connect(&task, &ui::assistant::OrganiseTask::changed, &app, [&app] {
    std::cout << "ok" << std::endl;
    app.exit(0);
  });
  QTimer::singleShot(0, &task, [&task] {
    task.go_to(1);
    task.start_planning();
  });
  const int code = QApplication::exec();
  task.shutdown();
  return code;
}
