#pragma once
// Small images the style sheet points at (spin-box arrows, check and radio marks), painted in the
// active palette into the data folder's "ui" folder. A file is named after its kind and the six
// hex digits of its colour ("check-mark-0f1319.png") with a 28-pixel "@2x" twin; a file that
// already exists is never rewritten and nothing is ever deleted, so the images of both themes
// live side by side. GUI thread only.

#include <QString>
#include <utility>

class QColor;
class QPainter;

namespace corvane::ui::theme {

// Writes arrow-up and arrow-down in TEXT_MUTED where missing; returns the absolute paths of the
// two 14-pixel files with forward slashes, whether written now or earlier. A folder or file that
// cannot be written is logged and its path returned all the same (the images are cosmetic).
std::pair<QString, QString> stepper_arrows();
// The same for check-mark and radio-mark in MARK_ON_ACCENT.
std::pair<QString, QString> indicator_marks();

enum class Indicator { ArrowUp, ArrowDown, CheckMark, RadioMark };
// Draws one indicator on the 14-unit grid (scale the painter for larger images).
void paint_indicator(QPainter& painter, Indicator kind, const QColor& colour);

}  // namespace corvane::ui::theme
