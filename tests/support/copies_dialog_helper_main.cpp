// A second process for the crash tests of the Database copies dialog: opens the catalogue of a
// data folder, answers every question of the dialog as a person who goes ahead would (Yes, the
// typed word), and kills itself with SIGKILL the first time the replacement reaches a named point.
//   restore <data folder> <copy file> <point>
//   reset   <data folder> <point>
// Prints "reached <point>" just before it dies, "ok" when the action ends without reaching it.

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>

#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "platform/paths.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/recovery/backup_dialog.hpp"

using namespace corvane;

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string mode = argv[1];
  if (mode != "restore" && mode != "reset") return 2;
  if (mode == "restore" && argc < 5) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  paths::set_data_dir(std::filesystem::path(argv[2]));
  db::init();
  ui::kit::set_dialog_answerer([](QDialog& dialog) {
    if (auto* input = qobject_cast<QInputDialog*>(&dialog)) {
      input->setTextValue(QStringLiteral("RESET"));
      input->accept();
      return true;
    }
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
      QAbstractButton* yes = box->button(QMessageBox::Yes);
      (yes ? yes : box->buttons().value(0))->click();
      return true;
    }
    dialog.reject();
    return true;
  });
  const std::string point = mode == "restore" ? argv[4] : argv[3];
  db::fault_points::install([point](std::string_view reached) {
    if (reached != point) return;
    std::cout << "reached " << point << std::endl;
    std::raise(SIGKILL);
  });
  // The window's shut-down would stop its own work here; this process has none.
  ui::recovery::BackupDialog dialog(nullptr, [] {});
  if (mode == "restore") {
    int row = -1;
    for (size_t i = 0; i < dialog.copies().size(); ++i)
      if (dialog.copies()[i].path == std::filesystem::path(argv[3])) row = static_cast<int>(i);
    if (row < 0) {
      std::cout << "error copy not listed" << std::endl;
      return 1;
    }
    dialog.table->setCurrentIndex(dialog.model->index(row, 0));
    dialog.restore_selected();
  } else {
    dialog.reset_database();
  }
  std::cout << "ok" << std::endl;
  return 0;
}
