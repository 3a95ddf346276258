#include "db/catalogue_recovery.hpp"

#include <QCoreApplication>
#include <algorithm>

#include "util/text.hpp"

namespace corvane::db::catalogue_recovery {

std::string recovery_required_text() {
  return QCoreApplication::translate("CatalogueRecovery",
                                     "A catalogue restore was interrupted. Choose a prepared recovery copy or another "
                                     "compatible catalogue copy. CORVANE has stopped before opening the catalogue.")
      .toStdString();
}

std::vector<fs::path> pending(const fs::path& catalogue) {
  std::vector<fs::path> out;
  const std::string prefix = "." + catalogue.filename().string() + ".";
  const std::string suffix = ".restore-pending";
  std::error_code ec;
  fs::directory_iterator it(catalogue.parent_path(), ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 32 + suffix.size()) continue;
    if (!starts_with(name, prefix) || !ends_with(name, suffix)) continue;
    const std::string hex = name.substr(prefix.size(), 32);
    if (!std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
      continue;
    }
    out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void require_clean(const fs::path& catalogue) {
  if (!pending(catalogue).empty()) throw CatalogueRecoveryRequired(recovery_required_text());
}

}  // namespace corvane::db::catalogue_recovery
