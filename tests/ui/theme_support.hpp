#pragma once
// Helpers shared by the theme tests: the application object, pixel reads of rendered widgets and
// a collector for the toolkit's warnings (a sheet the toolkit cannot parse only warns).

#include <QApplication>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include "support/profile.hpp"
#include "ui/theme/palette.hpp"
#include "ui/theme/theme.hpp"

namespace corvane::test {

inline QApplication& application() { return static_cast<QApplication&>(*QCoreApplication::instance()); }

// Opaque colour of one pixel of `image` (alpha dropped).
inline QColor rgb_at(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)).toRgb(); }

inline QImage render(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// Collects toolkit warnings while alive.
class WarningCollector {
 public:
  WarningCollector();
  ~WarningCollector();
  WarningCollector(const WarningCollector&) = delete;
  WarningCollector& operator=(const WarningCollector&) = delete;
  const QStringList& messages() const;
};

// A data folder of its own for every test; the theme is applied by the test itself.
class ThemeTest : public ProfileTest {
 protected:
  void TearDown() override;
  void apply(const QString& mode) { ui::theme::apply(application(), mode); }
};

}  // namespace corvane::test
