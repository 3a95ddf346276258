#pragma once
// Shared by the tests of pages with a details panel: what the panel shows.

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QStringList>

#include "ui/kit/details_pane.hpp"

namespace corvane::test {

// The texts the details panel shows, after the event loop removed what it replaced.
inline QStringList panel_texts(const ui::kit::InspectorPane& pane) {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QStringList texts;
  for (const QLabel* label : pane.panel->content()->findChildren<QLabel*>())
    if (label->isVisibleTo(pane.panel)) texts << label->text().remove(QChar(0x200B));
  return texts;
}

}  // namespace corvane::test
