/*
 * Changes process-wide Qt state for a test and puts it back afterwards: the message handler, the
 * translator, the default locale and the active theme. The destructors and TearDown do the
 * restoring, so the scope of each helper decides how long a change lasts.
 */
#include "ui/theme_support.hpp"

#include <gtest/gtest.h>

#include "platform/fs.hpp"

namespace corvane::test {
namespace {

// Shared by all collectors, as a Qt message handler is a plain function without an object. Use one
// collector at a time.
QStringList collected;
QtMessageHandler previous = nullptr;

// Every message is still forwarded, so collecting hides nothing from the test output.
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg) collected.append(message);
  if (previous) previous(type, context, message);
}

}  // namespace

WarningCollector::WarningCollector() {
  collected.clear();
  previous = qInstallMessageHandler(collect);
}

WarningCollector::~WarningCollector() { qInstallMessageHandler(previous); }

const QStringList& WarningCollector::messages() const { return collected; }

void ThemeTest::TearDown() {
  // Later tests start from the default theme, with images in their own data folder.
  ui::theme::activate(QStringLiteral("dark"));
  ProfileTest::TearDown();
}

InLanguage::InLanguage(const char* language) {
  const QString name = QString::fromLatin1(language);
  // English needs no catalogue from here; only its locale is set below.
  if (name != QLatin1String("en")) {
    const auto file = platform::installed_data_dir() / "translations" / ("corvane_" + name.toStdString() + ".qm");
    EXPECT_TRUE(translator_.load(QString::fromStdString(file.string()))) << file;
    installed_ = QCoreApplication::installTranslator(&translator_);
  }
  QLocale::setDefault(QLocale(name == QLatin1String("de") ? QStringLiteral("de_DE") : QStringLiteral("en_US")));
}

InLanguage::~InLanguage() {
  if (installed_) QCoreApplication::removeTranslator(&translator_);
  QLocale::setDefault(previous_);
}

}  // namespace corvane::test
