#pragma once
// What the destination-maintenance review dialogs share: the dialog frame, the flat version
// lists, the paging arithmetic and the way stored times and sizes are shown. Names, paths and
// times come from a destination drive and are always shown as plain text. GUI thread only.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace corvane::ui::backup {

inline constexpr int PAGE_SIZE = 30;

// Pages of PAGE_SIZE needed for `count` rows, at least 1.
int page_count(int64_t count);

// A stored time as local date and time. Times read from a drive are not vouched for: a text
// that is no time is shown as it is rather than refusing the whole review.
QString shown_time(const std::string& stamp);
QString shown_bytes(int64_t bytes);
QString shown(const std::string& text);

// Sets title and initial size and returns the dialog's column with margins 24 and `spacing`.
QVBoxLayout* dialog_column(QDialog& dialog, const QString& title, int width, int height, int spacing);

// A flat list (no tree decoration, uniform rows, whole rows selected, read only).
QTreeWidget* flat_list(const QStringList& headings, const QString& accessible_name);

// Gives `column` of `list` its designed `width`, or more where its shown cells need it (a
// longer date format or translation), so nothing the list shows is cut.
void fit_column(QTreeWidget& list, int column, int width);

// A read-only row of `texts`; with `tips`, every cell's tool tip repeats its text.
QTreeWidgetItem* list_row(const QStringList& texts, bool tips);

}  // namespace corvane::ui::backup
