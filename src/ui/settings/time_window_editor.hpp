#pragma once
// The local clock windows of one emission line as a list of "From … to …" rows. An end not
// later than its start continues into the next day, which the row says beside the end. The
// editor never merges, sorts or checks rows against each other: what was typed is what comes
// back. Texts in context "TimeWindowEditor". GUI thread only.

#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

class QLabel;
class QTimeEdit;
class QToolButton;
class QVBoxLayout;

namespace corvane::ui::settings {

// (start, end), each "HH:mm".
using ClockWindow = std::pair<QString, QString>;

class TimeWindowEditor : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* DEFAULT_START = "22:00";
  static constexpr const char* DEFAULT_END = "23:00";

  explicit TimeWindowEditor(const std::vector<ClockWindow>& intervals = {}, QWidget* parent = nullptr);

  // Replaces every row with one row per pair, in order; a time that does not read as "HH:mm"
  // shows 22:00. Emits `changed` once, at the end.
  void set_intervals(const std::vector<ClockWindow>& intervals);
  // Only on an editor without rows: sets `intervals`, or adds one default row when none are given.
  void ensure_intervals(const std::vector<ClockWindow>& intervals = {});
  // Appends a row; emits `changed` unless the rows are being rebuilt.
  void add_interval(const QString& start = QString::fromLatin1(DEFAULT_START),
                    const QString& end = QString::fromLatin1(DEFAULT_END));
  void clear();
  // The rows' pairs, each time as "HH:mm", in row order.
  std::vector<ClockWindow> intervals() const;
  int row_count() const { return static_cast<int>(rows_.size()); }

  // One row's widgets, in row order.
  struct Row {
    QWidget* widget;
    QTimeEdit* start;
    QTimeEdit* end;
    QLabel* next_day;
    QToolButton* remove;
  };
  const std::vector<Row>& rows() const { return rows_; }
  QToolButton* add_button() const { return add_; }

 signals:
  // The value may have changed.
  void changed();

 private:
  void append_row(const QString& start, const QString& end);
  void remove_row(QWidget* row);
  void show_next_day(const Row& row);
  void row_changed(const Row& row);

  QVBoxLayout* list_;
  QToolButton* add_;
  std::vector<Row> rows_;
  bool updating_ = false;
};

}  // namespace corvane::ui::settings
