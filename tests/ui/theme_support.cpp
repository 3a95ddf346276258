#include "ui/theme_support.hpp"

namespace corvane::test {
namespace {

QStringList collected;
QtMessageHandler previous = nullptr;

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

}  // namespace corvane::test
