#pragma once
// The "projects" category of the Settings workspace: every project with its two visibility
// flags, which a person changes here. A hidden project leaves the project list but keeps
// counting towards the capture figures until it is left out as well. Each toggle is one unit of
// work, then the list is read again. Texts in context "SettingsPage". GUI thread only.

#include <QString>
#include <QWidget>

namespace corvane::ui::kit {
class Record;
class RecordTableModel;
class RecordTableView;
class TableStack;
class WrappingLabel;
}  // namespace corvane::ui::kit

namespace corvane::ui::settings {

// The sentence under the table: empty without projects.
QString visibility_caption(int total, int hidden, int uncounted);

class ProjectVisibilityList : public QWidget {
  Q_OBJECT
 public:
  // Builds the table; reads nothing until `reload`.
  explicit ProjectVisibilityList(QWidget* parent = nullptr);
  // Reads every project in one unit of work and refills the table and the caption.
  void reload();

  static constexpr int HIDDEN_COLUMN = 4;
  static constexpr int COUNTED_COLUMN = 5;

  kit::RecordTableModel* model;
  kit::RecordTableView* table;
  kit::TableStack* table_stack;
  kit::WrappingLabel* caption;

 signals:
  // A flag was written (also when the project had gone meanwhile).
  void changed();

 private:
  void toggled(int column, const kit::Record& record, bool checked);
};

}  // namespace corvane::ui::settings
