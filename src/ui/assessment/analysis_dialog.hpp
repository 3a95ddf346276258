#pragma once
// The modal dialog that configures how the lights of one night are judged: which lines count,
// one or all, the required window coverage, and per line the modelled window, a restriction of
// it or a manual one, with a live preview per line. A stored analysis profile can be applied as
// a starting point; library edits made here are staged and stored together on acceptance in one
// unit of work. It writes no verdict and no night configuration: its opener reads `options`,
// `scope` and `record`; the Nights tab of a project opens it. The library is read once at construction; a
// refused read or write raises to the application's error hook. Texts in context
// "AnalysisConfigDialog". GUI thread only.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/assessment/hindsight.hpp"
#include "domain/sky/analysis_options.hpp"
#include "domain/sky/analysis_profiles.hpp"
#include "domain/sky/night.hpp"
#include "ui/kit/dialogs.hpp"
#include "util/json.hpp"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace corvane::db {
class Engine;
}
namespace corvane::ui::settings {
class TimeWindowEditor;
}

namespace corvane::ui::assessment {

class AnalysisConfigDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // The library is read from and stored to `engine`, the process-wide catalogue when none.
  AnalysisConfigDialog(retrospect::NightRetrospect result, analysis_options::NightAnalysisOptions options,
                       std::optional<night::WindowSettings> window_settings = std::nullopt, QWidget* parent = nullptr,
                       int project_session_count = 1, std::shared_ptr<db::Engine> engine = nullptr);

  // The accepted options; RuntimeError "the dialog has not been accepted" before.
  const analysis_options::NightAnalysisOptions& options() const;
  // "night" or "project".
  std::string scope() const;
  // The durable configuration: the selected profile's stored record merged with the accepted
  // options under their name (lines of the profile this night lacks survive). Fails as `options`.
  Json record() const;
  // "empty", "clean" or "modified".
  const std::string& profile_state() const { return profile_state_; }

  // One line card.
  struct LineControls {
    std::string key;
    const retrospect::LineRetrospect* record;  // the first record of the key in the retrospect
    QFrame* card;
    QCheckBox* active;
    QLabel* preview_label;
    QLabel* model_text;
    QProgressBar* bar;
    QComboBox* mode;  // item data: the stored window mode
    settings::TimeWindowEditor* editor;
  };
  const std::vector<LineControls>& lines() const { return lines_; }

  // A staged library edit.
  struct ProfileMutation {
    std::string action;  // "create", "update", "rename" or "delete"
    int64_t profile_id;  // negative: a profile created in this dialog
    std::optional<std::string> name;
    std::optional<analysis_options::NightAnalysisOptions> options;
    bool operator==(const ProfileMutation&) const = default;
  };
  const std::vector<ProfileMutation>& staged() const { return staged_; }
  const std::vector<analysis_profiles::AnalysisProfile>& library() const { return library_; }
  std::optional<int64_t> selected_profile() const { return selected_; }

  // The library actions; their buttons are built hidden.
  void save_as_new();
  void update_profile();
  void rename_profile();
  void delete_profile();

  QLabel* title;
  QComboBox* scope_choice;    // item data: "night" or "project"
  QComboBox* profile_choice;  // item data: the profile id, none for "No profile"
  QLabel* profile_caption;
  QLineEdit* name_edit;
  QComboBox* aggregate;  // item data: the stored aggregate
  QSpinBox* coverage;    // percent
  QLabel* summary;
  QPushButton* save_button;
  QPushButton* cancel_button;
  QPushButton* save_as_new_button;
  QPushButton* update_button;
  QPushButton* rename_button;
  QPushButton* delete_button;

 private:
  void build_line(QWidget* host, const retrospect::LineRetrospect& record);
  void refresh_line(const LineControls& line);
  // The options the controls describe; absent (with a warning when `show_errors`) when invalid.
  std::optional<analysis_options::NightAnalysisOptions> candidate(bool show_errors);
  void update_preview();
  void update_state();
  void render_chooser(std::optional<int64_t> select);
  void choose_profile(int index);
  void apply(const analysis_options::NightAnalysisOptions& options);
  analysis_profiles::AnalysisProfile* snapshot(int64_t id);
  // The cleaned name, or absent after telling why it cannot be used.
  std::optional<std::string> checked_name(const QString& typed, std::optional<int64_t> exclude);
  std::optional<QString> ask_name(const QString& title, const QString& prefill);
  bool store_staged();
  void save();

  template <class F>
  auto in_session(F&& fn);

  std::shared_ptr<db::Engine> engine_;
  retrospect::NightRetrospect result_;
  analysis_options::NightAnalysisOptions start_;
  std::optional<night::WindowSettings> window_settings_;
  std::set<std::string> line_keys_;
  std::vector<LineControls> lines_;
  std::vector<analysis_profiles::AnalysisProfile> library_;
  std::optional<int64_t> selected_;
  std::optional<analysis_profiles::Signature> applied_;
  std::vector<ProfileMutation> staged_;
  int64_t next_temporary_id_ = -1;
  bool applying_ = false;
  std::optional<analysis_options::NightAnalysisOptions> accepted_;
  std::string profile_state_ = "empty";
};

}  // namespace corvane::ui::assessment
