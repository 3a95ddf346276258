#pragma once
// What the Backup manager says without being asked about copies: the hero's ring, headline,
// sentences and figures, the per-project coverage grid with its search, and the card naming the
// jobs that need attention. Figures count copy evidence only once a drive check confirmed it.
// Fills widgets the page owns; GUI thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "domain/backup/overview/workspace.hpp"

class QGridLayout;
class QLineEdit;

namespace corvane::ui::backup {

class BackupManagerPage;

// What coverage counts; the hero's tooltip and the end of the coverage tab's description.
QString coverage_rule();
// The text of a job's warning code; the code itself for an unknown one.
QString warning_text(const std::string& code);
// Codes without repeats, most serious first; unknown codes last, in their order.
std::vector<std::string> ordered_warnings(const std::vector<std::string>& codes);
// The jobs of the snapshot that have a warning, in job order, each with its most serious one.
std::vector<std::pair<std::string, std::string>> warning_names(const backup_workspace::Snapshot& snapshot);
// The text of the warnings card; empty when no job needs attention.
QString warnings_summary(const backup_workspace::Snapshot& snapshot);
// A count with its digits grouped by three and a blank between the groups: "12 345".
QString grouped(int64_t count);

class CoverageView : public QObject {
  Q_OBJECT
 public:
  static constexpr int MAX_CARDS = 24;

  explicit CoverageView(BackupManagerPage* page);

  // Sets the hero, rebuilds the coverage tab and the warnings card from the page's snapshot.
  void apply();
  void show_hero();
  void show_coverage();
  void show_warnings();
  // Refills the grid with the rows whose name contains `text`, both case-folded.
  void filter_coverage(const QString& text);

  // Made anew by every `show_coverage`.
  QLineEdit* search = nullptr;
  QGridLayout* grid = nullptr;

 private:
  BackupManagerPage* page_;
};

}  // namespace corvane::ui::backup
