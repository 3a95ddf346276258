/*
 * Gives the catalogue refusals their translated texts. The lookup runs while the error object is
 * being built, so the text keeps the language installed at that moment.
 */
#include "db/errors.hpp"

#include <QCoreApplication>

namespace corvane::db {
namespace {
std::string tr(const char* context, const char* text) {
  return QCoreApplication::translate(context, text).toStdString();
}
}  // namespace

CatalogueBusy::CatalogueBusy()
    : Error(tr("CatalogueOwnership",
               "The catalogue is in use. Close the other CORVANE window or wait for the running operation to "
               "finish, then try again.")) {}

// Passes its own text through the protected constructor of CatalogueBusy, so code that catches
// CatalogueBusy also catches this refusal and kind() tells them apart.
CatalogueUnsafe::CatalogueUnsafe()
    : CatalogueBusy(tr("CatalogueOwnership",
                       "This catalogue has hard-linked file names. Use a separate catalogue copy so that its "
                       "database and recovery files have one safe location.")) {}

CatalogueUpgradeBlocked::CatalogueUpgradeBlocked()
    : Error(tr("CatalogueRecovery",
               "The catalogue could not be safely upgraded. Its original data has been kept. Check the log and "
               "free disk space, or choose a compatible catalogue copy.")) {}

}  // namespace corvane::db
