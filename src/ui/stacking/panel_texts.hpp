#pragma once
// Shared by the two halves of the stacking tab: its translation context and small helpers.

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::ui::stacking {

inline QString tx(const char* text) { return QCoreApplication::translate("StackingPlanPanel", text); }
inline QString tx_n(const char* text, int64_t count) {
  return QCoreApplication::translate("StackingPlanPanel", text, nullptr, static_cast<int>(count));
}
inline QString q(const std::string& text) { return QString::fromStdString(text); }

// The first three files by their place below `root` (as given when outside it), joined by ", ",
// and "… and {n} more files" for the rest.
QString named_files(const std::vector<std::filesystem::path>& files, const std::filesystem::path& root);

// The wait cursor for work done on the interface thread, restored however the work ends.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace corvane::ui::stacking
