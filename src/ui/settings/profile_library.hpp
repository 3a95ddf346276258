#pragma once
// The "profiles" category of the Settings workspace: the stored analysis profiles in a list,
// the rules of the selected one, and creating, duplicating, editing and deleting them through
// the modal profile editor. Every stored change is one unit of work; a refused write raises to
// the application's error hook with nothing stored. Texts in context "SettingsPage". GUI
// thread only.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "domain/sky/analysis_profiles.hpp"

class QLabel;
class QListWidget;
class QPushButton;

namespace corvane::ui::kit {
class SectionHeader;
class WrappingLabel;
}  // namespace corvane::ui::kit

namespace corvane::ui::settings {

class AnalysisProfileEditor;

// The one-line summary of a stored configuration: "{lines} · {aggregate} · {coverage}% frame
// coverage".
QString profile_rules(const Json& config);

class ProfileLibrary : public QWidget {
  Q_OBJECT
 public:
  // Builds the list and detail; reads nothing until `reload`.
  explicit ProfileLibrary(QWidget* parent = nullptr);

  // Reads the library again and keeps the selected profile when it is still there.
  void reload();
  // Shows the header and the panel exactly while the area is on.
  void set_area_visible(bool on);

  const std::vector<analysis_profiles::AnalysisProfile>& profiles() const { return profiles_; }
  // The selected profile, or none.
  std::optional<analysis_profiles::AnalysisProfile> selected() const;
  // Selects the profile with this id when listed.
  void select(int64_t id);

  // The actions (also reachable through the buttons).
  void create_profile();
  void duplicate_profile();
  void edit_profile();
  void delete_profile();

  kit::SectionHeader* header;
  QWidget* panel;
  QListWidget* list;
  QLabel* title;
  kit::WrappingLabel* rules;
  QPushButton* new_button;
  QPushButton* edit_button;
  QPushButton* duplicate_button;
  QPushButton* delete_button;

 signals:
  // A creation, edit or deletion was stored.
  void changed();

 private:
  void fill(std::optional<int64_t> keep);
  void show_selected();
  // Stores a new profile from an accepted editor; a taken name is reported, nothing stored.
  void store_new(const AnalysisProfileEditor& editor);
  void name_taken();

  std::vector<analysis_profiles::AnalysisProfile> profiles_;
};

}  // namespace corvane::ui::settings
