#pragma once
// A version's inventory read, hashed and checked by the file helper in one step ("inventory_objects"),
// so a review over many versions never sends an inventory's text through the pipe and parses it
// only once.

#include <filesystem>
#include <string>
#include <vector>

#include "domain/backup/helper/io_wire.hpp"

namespace corvane::backup_io {

// What a review needs of an inventory: the SHA-256 of its text and, unless the version is still
// `running` (its entries are then in its journal, which the caller reads), its id and the object
// of each entry in order.
struct InventoryObjects {
  std::string digest;
  bool running = false;
  std::string id;
  std::vector<std::string> objects;
};

// Through the current session, or in the calling thread without one. A text the inventory reader
// refuses raises that reader's ValueError; a file that cannot be read, its OSError kind.
InventoryObjects inventory_objects(const std::filesystem::path& path);

// The operation as the helper answers it: {"digest"} and then {"id", "objects"},
// {"running": true}, or {"refused": text} for a text the inventory reader refuses.
Json inventory_objects_operation(const OperationCall& call);

}  // namespace corvane::backup_io
