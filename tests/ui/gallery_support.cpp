/*
 * Measures laid-out widgets and writes pictures of them. `shot` ties the steps together: it
 * settles the layout, runs one of the misfit checks over the widget tree, then renders and saves.
 * The checks return one descriptive line per offending widget, so an empty list means a pass and
 * the lines double as the failure message.
 */
#include "ui/gallery_support.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/kit/page_widgets.hpp"

namespace corvane::test {

const QString GALLERY = QStringLiteral(CORVANE_GALLERY_DIR);

void settle() {
  // Handling events can post new layout requests, so one pass may not be enough; the fixed count
  // keeps a widget that posts them endlessly from hanging the test.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

QStringList clipped_labels(QWidget& root) {
  QStringList out;
  for (QLabel* l : root.findChildren<QLabel*>()) {
    // `isVisibleTo` asks whether the label would show if `root` did, so the check also works on a
    // root that was never shown.
    if (!l->isVisibleTo(&root) || l->width() <= 0 || l->text().isEmpty()) continue;
    if (qobject_cast<ui::kit::ElidedLabel*>(l)) continue;
    // A wrapped label's height depends on its width, so it is asked for the height at its current
    // width. Width is checked only for unwrapped text.
    const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
    if (l->height() < needed || (!l->wordWrap() && l->width() < l->minimumSizeHint().width()))
      out.append(QStringLiteral("%1 (%2×%3)").arg(l->text().left(40)).arg(l->width()).arg(l->height()));
  }
  return out;
}

QStringList clipped_labels_and_buttons(QWidget& root) {
  QStringList out = clipped_labels(root);
  for (QPushButton* b : root.findChildren<QPushButton*>()) {
    if (!b->isVisibleTo(&root) || b->text().isEmpty()) continue;
    const QSize needed = b->sizeHint();
    if (b->width() < needed.width() || b->height() < needed.height())
      out.append(QStringLiteral("button %1 (%2×%3, needs %4×%5)")
                     .arg(b->text().left(40))
                     .arg(b->width())
                     .arg(b->height())
                     .arg(needed.width())
                     .arg(needed.height()));
  }
  return out;
}

QStringList squeezed_wrapped_labels(QWidget& root) {
  QStringList out;
  for (QLabel* l : root.findChildren<QLabel*>()) {
    if (!l->isVisibleTo(&root) || !l->wordWrap() || l->width() <= 0) continue;
    const QRect room = l->contentsRect();
    // The 100000 leaves height practically unlimited, so only width constrains the text. A word
    // that cannot break sticks out: 120 px in 100 px of room returns a width of 120 and is
    // reported.
    const QRect needed = l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, l->text());
    if (l->height() < l->heightForWidth(l->width()) || needed.width() > room.width())
      out.append(QStringLiteral("%1 (%2×%3, needs %4 high, %5 wide)")
                     .arg(l->text().left(40))
                     .arg(l->width())
                     .arg(l->height())
                     .arg(l->heightForWidth(l->width()))
                     .arg(needed.width()));
  }
  return out;
}

QStringList complaints(const WarningCollector& warnings) {
  QStringList out;
  for (const QString& m : warnings.messages())
    if (!m.contains(QLatin1String("propagateSizeHints"))) out.append(m);
  return out;
}

::testing::AssertionResult saved(QWidget& widget, const QString& name) {
  const QString path = GALLERY + "/" + name + ".png";
  // `save` returns false when the file cannot be written, for example because the gallery folder
  // does not exist.
  if (render(widget).save(path)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "could not write " << path.toStdString();
}

::testing::AssertionResult shot(QWidget& widget, const QString& name, Misfits misfits) {
  // Sizes are final only once pending layouts have run, so this must come before measuring.
  settle();
  const QStringList found = misfits(widget);
  // A non-fatal expectation, so the picture is still saved when something is clipped and can be
  // looked at.
  EXPECT_TRUE(found.isEmpty()) << name.toStdString() << ": " << found.join("; ").toStdString();
  return saved(widget, name);
}

}  // namespace corvane::test
