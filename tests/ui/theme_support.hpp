#pragma once
// Helpers shared by the theme tests: the application object, pixel reads of rendered widgets and
// a collector for the toolkit's warnings (a sheet the toolkit cannot parse only warns).

#include <QApplication>
#include <QImage>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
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

// The program in `language` ("en" or "de") while alive, as a start in it would have it: the
// language's catalogue over the English one and its locale for names of days and months.
class InLanguage {
 public:
  explicit InLanguage(const char* language);
  ~InLanguage();
  InLanguage(const InLanguage&) = delete;
  InLanguage& operator=(const InLanguage&) = delete;

 private:
  QTranslator translator_;
  bool installed_ = false;
  QLocale previous_;
};

// A data folder of its own for every test; the theme is applied by the test itself.
class ThemeTest : public ProfileTest {
 protected:
  void TearDown() override;
  void apply(const QString& mode) { ui::theme::apply(application(), mode); }
};

}  // namespace corvane::test
