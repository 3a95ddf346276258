#pragma once
// Refusals of the catalogue store. Texts are translated when the error is made, in the
// contexts the interface shows them from.

#include "util/error.hpp"

namespace corvane::db {

// Another process, thread or maintenance step owns the catalogue; raised at once, never waited.
class CatalogueBusy : public Error {
 public:
  CatalogueBusy();
  std::string kind() const override { return "CatalogueBusy"; }

 protected:
  explicit CatalogueBusy(std::string text) : Error(std::move(text)) {}
};

// The catalogue file has more than one hard link and is refused wherever it is opened.
class CatalogueUnsafe : public CatalogueBusy {
 public:
  CatalogueUnsafe();
  std::string kind() const override { return "CatalogueUnsafe"; }
};

// A schema upgrade was refused or rolled back; the catalogue's data is untouched.
class CatalogueUpgradeBlocked : public Error {
 public:
  CatalogueUpgradeBlocked();
  std::string kind() const override { return "CatalogueUpgradeBlocked"; }
};

// A restore was interrupted; the catalogue stays closed until it is resolved.
class CatalogueRecoveryRequired : public Error {
 public:
  explicit CatalogueRecoveryRequired(std::string text) : Error(std::move(text)) {}
  std::string kind() const override { return "CatalogueRecoveryRequired"; }
};

// A named lock file is held by another operation.
class BackupBusy : public Error {
 public:
  BackupBusy() : Error("Another backup operation is already running.") {}
  std::string kind() const override { return "BackupBusy"; }
};

}  // namespace corvane::db
