#pragma once
// The list of the Assistant's data-management tasks: one card per task with what it does and
// what it will do to files, and a "Start" button that names the task. Nothing here touches a
// file. GUI thread only.

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <vector>

#include "ui/kit/page_widgets.hpp"

namespace corvane::ui::assistant {

// One entry of the task list.
struct TaskInfo {
  QString key;  // passed back when the task is chosen
  QString title;
  QString summary;      // what it does and why
  QString glyph;        // one symbol shown beside the title
  QString consequence;  // what it will do to files
  bool operator==(const TaskInfo&) const = default;
};

class TaskCard : public kit::Card {
  Q_OBJECT
 public:
  explicit TaskCard(const TaskInfo& info, QWidget* parent = nullptr);
  const QString& key() const { return key_; }

  QLabel* glyph;
  QLabel* title;
  QLabel* summary;
  QLabel* consequence;
  QPushButton* start;

 signals:
  void chosen(const QString& key);

 private:
  QString key_;
};

// The Assistant's first page: the cards in the given order, then the optional footer (the
// run history), in a frameless scroll area.
class TaskChooser : public QScrollArea {
  Q_OBJECT
 public:
  explicit TaskChooser(const std::vector<TaskInfo>& tasks, QWidget* footer = nullptr, QWidget* parent = nullptr);
  const std::vector<TaskCard*>& cards() const { return cards_; }

 signals:
  void chosen(const QString& key);

 private:
  std::vector<TaskCard*> cards_;
};

}  // namespace corvane::ui::assistant
