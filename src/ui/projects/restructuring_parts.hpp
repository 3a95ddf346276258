#pragma once
// What the three restructuring dialogs (merge or mosaic, rename, separate) share: the confirm
// action whose blocking reason can be read back, the night tables with their optional tick,
// the "From target" text, the mode choices with their captions, and the joining of a plan's
// keys into words. Texts are translated in the context each caller names. GUI thread only.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/projects/project_merge.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"

class QBoxLayout;
class QDialog;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;

// Nested, so these short names cannot meet those of the workspace's other parts.
namespace corvane::ui::projects::restructuring {

// Figures of a restructuring dialog are joined by a middle dot with two blanks on each side.
inline const QString FIGURES_SEPARATOR = QStringLiteral("  \u00b7  ");

// The confirm button of a restructuring dialog with the words of the plan's blockers beside
// it. The acceptance audit and the dossier read `button` and `reason()`.
class ConfirmAction : public kit::BlockedAction {
  Q_OBJECT
 public:
  explicit ConfirmAction(QPushButton* button, QWidget* parent = nullptr);
  // The words beside the button; empty while it is enabled.
  QString reason() const;
  QLabel* reason_label() const;
};

// One night of a night table and whether its tick is on (always false in a table without ticks).
struct NightRow {
  project_merge::SessionMove night;
  bool ticked = false;
  bool operator==(const NightRow&) const = default;
};

// A night's pointing offset from the target as the "From target" column shows it: "-" when
// unknown, whole arcminutes and "′" below 60 (12.4 → "12′", 59.6 → "60′"), degrees with one
// decimal and "°" from 60 on (90 → "1.5°").
QString from_target_text(std::optional<double> arcmin);

// "Night", "Filter", "Camera", "Lights", "Integration" and, with `from_target`, "From target",
// over NightRow records, headings translated in `context`. A model built with `ticked_row` as
// its check test carries the ticks in the first column.
std::vector<kit::Column> night_columns(const char* context, bool from_target);

// The standard night table over `model`: no selection, no sorting (rows keep the night list's
// order), the camera column taking the spare width, at least 140 pixels tall.
kit::RecordTableView* night_table(kit::RecordTableModel* model, const char* context, const QString& empty_text);

// Night rows from a night list, each ticked when `ticked` says so.
std::vector<kit::Record> night_records(const std::vector<project_merge::SessionMove>& nights,
                                       const std::function<bool(int64_t session_id)>& ticked = {});

// A radio button for `mode` (kept in the dynamic property `property`) and its word-wrapped
// caption, indented 24 pixels with 8 pixels below, appended to `block`.
struct ModeChoice {
  QRadioButton* button = nullptr;
  QLabel* caption = nullptr;
};
ModeChoice add_mode_choice(QVBoxLayout* block, const QString& title, const QString& caption, const char* property,
                           const QString& mode);

// A word-wrapped caption taking the spare width, with the quiet buttons "All" and "None"
// (texts as given) aligned to the top beside it.
struct TickHeading {
  QWidget* row = nullptr;
  QLabel* caption = nullptr;
  QPushButton* all = nullptr;
  QPushButton* none = nullptr;
};
TickHeading tick_heading(const QString& caption, const QString& all, const QString& none);

// The quiet card holding the summary (strong), the figures and the notes (caption).
struct Outcome {
  kit::Card* card = nullptr;
  QLabel* summary = nullptr;
  QLabel* figures = nullptr;
  QLabel* notes = nullptr;
  // The figures joined by FIGURES_SEPARATOR; figures and notes are hidden while empty.
  void show(const QString& summary_text, const QStringList& figure_texts, const QString& note_text) const;
};
Outcome outcome_card();

// The footer of `outer`: the confirm button (`confirm_text`, the default button) with the
// blockers' words, taking the spare width, then Cancel. Confirm accepts `dialog`, Cancel rejects.
struct Footer {
  ConfirmAction* confirm = nullptr;
  QPushButton* cancel = nullptr;
};
Footer add_footer(QDialog* dialog, QBoxLayout* outer, const QString& confirm_text, const QString& cancel_text);

// A plan's keys and the untranslated texts they stand for.
using KeyTexts = std::span<const std::pair<std::string_view, const char*>>;
// The untranslated text of `key`; null for a key the table does not hold.
const char* text_for(KeyTexts table, const std::string& key);

// Everything of a dialog above its buttons: a frameless area that scrolls vertically once the
// dialog is smaller than its content, so the buttons and the blockers' words beside them stay
// in view. `column` receives the area's vertical layout (no margins, spacing 12).
QScrollArea* scrolling_column(QWidget* parent, QVBoxLayout*& column);

// The texts of `keys` in order, keys without a text (an empty one) dropped, joined by `separator`.
QString joined_texts(const std::vector<std::string>& keys, const std::function<QString(const std::string&)>& text,
                     const QString& separator);

// Texts of the plan joined by ", " (header names, goal labels), for the placeholders of notes.
QString listed(const std::vector<std::string>& texts);

// The check test of a ticking night table.
bool ticked_row(const kit::Record& record);
// The session id of a night table's record.
int64_t row_session(const kit::Record& record);

}  // namespace corvane::ui::projects::restructuring
