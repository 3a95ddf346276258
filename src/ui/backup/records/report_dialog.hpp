#pragma once
// The report of one finished (or interrupted) backup session, recovery or recovery test, shown
// offline from its report map: the outcome as a chip and, where something went wrong, what to do
// next; the measured tasks, the diagnostics and the reported files with a filter; and the export
// as HTML or JSON, which the owner carries out. Every value of the report is plain text. GUI
// thread only; the dialog keeps the report unchanged for its lifetime and touches no drive.

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTabWidget>
#include <QTreeWidget>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/backup/records/reports.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/states.hpp"
#include "util/json.hpp"

namespace corvane::ui::backup {

// The advice keys in the order the version cards list them.
inline constexpr std::string_view ADVICE_KEYS[] = {"timeout",     "space",      "permission", "integrity",
                                                   "interrupted", "incomplete", "stopped",    "failed"};

// The advice text of `key` in the installed language; none for no key or an unknown one.
std::optional<QString> report_advice(const std::optional<std::string>& key);

// A stored timestamp as local date and time with seconds; "—" when empty or null, the stored
// text itself when it cannot be read.
QString local_time(const Json& value);

class BackupReportDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  static constexpr int MAX_ROWS = 500;

  explicit BackupReportDialog(Json report, QWidget* parent = nullptr);

  // State texts by stored state.
  static std::map<std::string, QString> states();
  // Every advice key with its text.
  static std::map<std::string, QString> advice();

  const Json& report() const { return report_; }
  bool recovery() const { return recovery_; }
  bool test() const { return test_; }

  // Fills the file list from the reported files matching the filter (run on every filter change).
  void populate();
  // The texts the export uses for its headings and values.
  backup_reports::Labels export_labels() const;
  // Asks for a destination ("html" or "json") and, when one was chosen, emits export_requested.
  void choose_export(const QString& suffix);

  QLabel* headline;
  kit::StatusChip* chip;
  QLabel* destination;
  QLabel* hint = nullptr;  // absent when there is nothing to advise
  QTabWidget* tabs;
  QWidget* session;
  QPlainTextEdit* diagnostics;
  QLineEdit* filter;
  QTreeWidget* files;
  QLabel* files_caption;
  QPushButton* export_html;
  QPushButton* export_json;
  QPushButton* close_button;

 signals:
  // Asks the owner to write `report` to `filename` with `labels`; the dialog writes nothing.
  void export_requested(const corvane::Json& report, const corvane::backup_reports::Labels& labels,
                        const QString& filename);

 private:
  QString title_text() const;
  std::optional<QString> hint_text() const;
  QString diagnostics_text() const;
  const std::vector<std::string>& folded();

  Json report_;
  bool recovery_ = false;
  bool test_ = false;
  std::vector<std::string> folded_;  // case-folded "relative" per reported file, made on first use
  bool folded_ready_ = false;
};

}  // namespace corvane::ui::backup
