// Any bytes as a trash ledger: the checks accept a sound ledger or refuse it with a library
// error, never crash, and what they accept names only the run's own inventory and object paths
// of the repository's form. A purge's saved inventory goes through the inventory checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/repository/trash_ledger.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Json ledger;
  try {
    ledger = parse_json(text);
  } catch (const Error&) {
    return 0;
  }
  for (const bool objects : {false, true}) {
    try {
      backup_trash::check_ledger(ledger, objects);
      const std::string& id = ledger["run_id"].get_ref<const std::string&>();
      if (!backup_repository::is_identifier(id) || ledger["inventory"] != backup_repository::inventory_path(id)) {
        __builtin_trap();
      }
      if (objects) {
        for (const Json& object : ledger["objects"]) {
          const std::string& path = object.get_ref<const std::string&>();
          if (path.size() < 64 || path != backup_repository::object_path(path.substr(path.size() - 64))) __builtin_trap();
        }
      }
    } catch (const Error&) {
    }
  }
  try {
    if (ledger.is_object() && ledger.contains("purge_inventory")) backup_repository::validated_inventory(ledger["purge_inventory"]);
  } catch (const Error&) {
  }
  return 0;
}
