/*
 * Finds the word for an object type code by searching a small table built at compile time. The
 * table holds the English source texts, marked with QT_TRANSLATE_NOOP so that Qt's extraction
 * tools collect them, and the lookup translates just the one it finds. The context given there
 * must stay "ObjectTypes" as in the table, or no translation would be found.
 */
#include "ui/nights/object_types.hpp"

#include <QCoreApplication>
#include <array>
#include <utility>

namespace corvane::ui::nights {

namespace {

// Source texts only; translated when asked for.
constexpr std::array<std::pair<const char*, const char*>, 19> TYPES = {{
    {"G", QT_TRANSLATE_NOOP("ObjectTypes", "Galaxy")},
    {"GPair", QT_TRANSLATE_NOOP("ObjectTypes", "Galaxy pair")},
    {"GTrpl", QT_TRANSLATE_NOOP("ObjectTypes", "Galaxy triplet")},
    {"GGroup", QT_TRANSLATE_NOOP("ObjectTypes", "Galaxy group")},
    {"GCl", QT_TRANSLATE_NOOP("ObjectTypes", "Globular cluster")},
    {"OCl", QT_TRANSLATE_NOOP("ObjectTypes", "Open cluster")},
    {"Cl+N", QT_TRANSLATE_NOOP("ObjectTypes", "Cluster with nebula")},
    {"*Ass", QT_TRANSLATE_NOOP("ObjectTypes", "Stellar association")},
    {"**", QT_TRANSLATE_NOOP("ObjectTypes", "Double star")},
    {"*", QT_TRANSLATE_NOOP("ObjectTypes", "Star")},
    {"PN", QT_TRANSLATE_NOOP("ObjectTypes", "Planetary nebula")},
    {"HII", QT_TRANSLATE_NOOP("ObjectTypes", "HII region")},
    {"EmN", QT_TRANSLATE_NOOP("ObjectTypes", "Emission nebula")},
    {"RfN", QT_TRANSLATE_NOOP("ObjectTypes", "Reflection nebula")},
    {"DrkN", QT_TRANSLATE_NOOP("ObjectTypes", "Dark nebula")},
    {"Neb", QT_TRANSLATE_NOOP("ObjectTypes", "Nebula")},
    {"SNR", QT_TRANSLATE_NOOP("ObjectTypes", "Supernova remnant")},
    {"Nova", QT_TRANSLATE_NOOP("ObjectTypes", "Nova")},
    {"Other", QT_TRANSLATE_NOOP("ObjectTypes", "Other")},
}};

}  // namespace

QString type_name(const std::optional<QString>& code) {
  if (!code || code->isEmpty()) return {};
  // Whole codes are compared, so the order of the entries does not matter: "GPair" passes over "G"
  // and "**" passes over "*".
  for (const auto& [key, word] : TYPES) {
    if (*code == QLatin1String(key)) return QCoreApplication::translate("ObjectTypes", word);
  }
  return *code;
}

}  // namespace corvane::ui::nights
