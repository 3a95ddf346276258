#pragma once
// Shared by the gallery tests, which render surfaces to PNG files in the build tree for people to
// look at after a change and check what a machine can: every label has the room its text needs,
// and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/theme_support.hpp"

namespace corvane::test {

// Where the pictures go (the build tree's gallery folder).
extern const QString GALLERY;

// Lets posted layout requests and deferred work run.
void settle();

// Visible labels given less room than their text needs (elided labels are meant to shorten).
QStringList clipped_labels(QWidget& root);

// Visible labels as `clipped_labels`, and visible push buttons given less room than their text
// and padding need.
QStringList clipped_labels_and_buttons(QWidget& root);

// Visible word-wrapped labels given less height than their lines need at their drawn width, or
// less width than their longest word.
QStringList squeezed_wrapped_labels(QWidget& root);

// The toolkit's warnings, without the off-screen platform's own note on size hints.
QStringList complaints(const WarningCollector& warnings);

// Saves `widget` as GALLERY/<name>.png.
::testing::AssertionResult saved(QWidget& widget, const QString& name);

// Settles `widget`, expects `misfits` to find no label in it, and saves it as GALLERY/<name>.png.
using Misfits = QStringList (*)(QWidget&);
::testing::AssertionResult shot(QWidget& widget, const QString& name, Misfits misfits = clipped_labels);

}  // namespace corvane::test
