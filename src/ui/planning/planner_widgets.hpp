#pragma once
// Shared by the planner page's files: its translation context, the texts of its values, and the
// labels and scroll areas every part of the page is built from. GUI thread only.

#include <QCoreApplication>
#include <QString>
#include <string>

#include "domain/text/quantities.hpp"
#include "ui/kit/page_widgets.hpp"
#include "util/text.hpp"

class QLabel;
class QScrollArea;
class QWidget;

namespace corvane::ui::planning {

// Every text of the planner page, wherever it is built, is in this context.
inline constexpr const char* PLANNER_CONTEXT = "PlannerPage";
inline const QString DASH = QStringLiteral("\u2013");

inline QString tx(const char* text) { return QCoreApplication::translate(PLANNER_CONTEXT, text); }
inline QString qtext(const std::string& text) { return QString::fromStdString(text); }
inline QString whole(double value) { return qtext(format_fixed(value, 0)); }
inline QString duration(double seconds) { return qtext(quantities::format_duration(seconds)); }

// A label with the style role (and tone) that shows outside text as plain text.
QLabel* styled(const QString& text, const QString& role, const QString& tone = {}, bool wrap = false);
kit::WrappingLabel* wrapping(const QString& text, const QString& role, const QString& tone = {});
// A tab's body in a frameless scroll area that resizes it.
QScrollArea* tab_scroll(QWidget* body, const QString& object_name = {});

}  // namespace corvane::ui::planning
