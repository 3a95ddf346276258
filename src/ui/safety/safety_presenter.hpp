#pragma once
// Every text the Storage and copies page shows about a safety overview: state words and chip
// tones, column headings, cells and sort facts of each row, a project's evidence line, details
// and next step, and the two standing explanations. It reads neither the catalogue nor the disk,
// and the same record always gives the same item in the same language.
//
// Texts in context "SafetyPresenter"; counted nouns from the shared "Plurals" texts. Names,
// labels and mounts are returned as they are: whoever shows them shows them as plain text.

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "domain/backup/overview/safety.hpp"
#include "ui/kit/record_table_model.hpp"

namespace corvane::ui::safety {

using corvane::safety::ProjectSafety;
using corvane::safety::VolumeSafety;

// One row of either collection, built once per overview.
struct SafetyItem {
  std::variant<VolumeSafety, ProjectSafety> record;
  int64_t key = 0;  // location id (negative for a backup volume) or project id
  QString name;
  QString state;
  QString tone;  // "neutral", "good", "warning" or "danger"
  QString evidence;  // empty for a volume
  QString context;   // the line under the state on a card
  QStringList cells;
  std::vector<kit::Value> sort_values;  // numbers, case-folded texts or absent, per column
  bool operator==(const SafetyItem&) const = default;

  const VolumeSafety* volume() const { return std::get_if<VolumeSafety>(&record); }
  const ProjectSafety* project() const { return std::get_if<ProjectSafety>(&record); }
};

class SafetyPresenter : public QObject {
  Q_OBJECT
 public:
  explicit SafetyPresenter(QObject* parent = nullptr);

  std::pair<QString, QString> volume_state(const VolumeSafety& row) const;
  std::pair<QString, QString> project_state(const ProjectSafety& row) const;
  // The integer in the default locale's number format, with group separators.
  QString number(int64_t value) const;
  QString last_scanned(const VolumeSafety& row) const;
  QString free_space(const VolumeSafety& row) const;
  QStringList volume_columns() const;
  QStringList project_columns() const;
  SafetyItem volume(const VolumeSafety& row) const;
  SafetyItem project(const ProjectSafety& row) const;
  QString evidence_explanation() const;
  QString counting_explanation() const;
  // Six (label, value) pairs of a project item; empty for a volume item.
  std::vector<std::pair<QString, QString>> project_details(const SafetyItem& item) const;
  QString next_step(const ProjectSafety& row) const;
};

}  // namespace corvane::ui::safety
