#pragma once
// The modal editor of one reusable analysis profile: its name, the overall verdict rule, the
// required window coverage, and per spectral line whether it counts and which window it is
// judged against. It offers the four emission lines of the night model and every line the
// edited profile already stores, so it needs no night. It touches no catalogue: the caller
// stores what an accepted editor describes. Texts in context "AnalysisProfileEditor". GUI
// thread only.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "domain/sky/analysis_options.hpp"
#include "domain/sky/analysis_profiles.hpp"
#include "ui/kit/dialogs.hpp"

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace corvane::ui::settings {

class TimeWindowEditor;

class AnalysisProfileEditor : public kit::FittedDialog {
  Q_OBJECT
 public:
  // Without a profile the editor describes a new one named `suggested_name`.
  explicit AnalysisProfileEditor(const std::optional<analysis_profiles::AnalysisProfile>& profile = std::nullopt,
                                 QWidget* parent = nullptr, const QString& suggested_name = {});

  // The typed name with blanks collapsed and trimmed; ValueError "a profile needs a name".
  std::string profile_name() const;
  // What the form describes, lines in editor order; ValueError "Enter at least one time window
  // for {line}." (translated) for an active line with a clock window but no row, or the
  // options' own refusal when no line is active.
  analysis_options::NightAnalysisOptions options() const;

  // One spectral line of the form.
  struct Line {
    QString key;
    QFrame* card;
    QCheckBox* active;
    QComboBox* mode;  // item data: the stored window mode
    TimeWindowEditor* windows;
  };
  const std::vector<Line>& lines() const { return lines_; }
  // The line of `key`, or null.
  const Line* line(const QString& key) const;

  QLineEdit* name_edit;
  QComboBox* aggregate;  // item data: the stored aggregate
  QSpinBox* coverage;    // percent
  QPushButton* save_button;
  QPushButton* cancel_button;

 private:
  void add_line(QWidget* host, const QString& key, const analysis_options::LineOption& option);
  void show_windows(const Line& line);
  // The time-window refusal of the first active line that needs a row and has none; empty when none.
  QString missing_window() const;
  // Accepts when the form is valid, else warns and stays open.
  void save();

  std::vector<Line> lines_;
};

// The editor's lines: those of the night model and every key of the stored record's "lines"
// object, ordered by the model's line order (other keys after it), then by key.
std::vector<std::string> editor_line_keys(const Json& config);

}  // namespace corvane::ui::settings
