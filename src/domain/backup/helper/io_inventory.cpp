/*
 * Boils a stored inventory down to its digest, id and entry objects, and rebuilds that answer as a
 * typed result for the caller. The two functions meet only in one JSON object, passed through
 * `file_operation`, so its member names must change on both sides together. A refused text travels
 * as a member of the answer and becomes a ValueError again in the caller.
 */
#include "domain/backup/helper/io_inventory.hpp"

#include "domain/backup/helper/file_operations.hpp"
#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/helper/io.hpp"
#include "util/error.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace corvane::backup_io {
namespace {

constexpr const char* NO_ANSWER = "the backup file helper sent no inventory for inventory_objects";

// The reference points into `found`, so it holds only while that answer lives.
const std::string& text_member(const Json& found, const char* name) {
  const auto it = found.find(name);
  if (it == found.end() || !it->is_string()) throw ValueError(NO_ANSWER);
  return it->get_ref<const std::string&>();
}

}  // namespace

Json inventory_objects_operation(const OperationCall& call) {
  // Stays outside the try, so a failed read remains an error and never turns into a refusal.
  const Json read = read_text_operation(call);
  const std::string& text = read.get_ref<const std::string&>();
  Json out = Json::object();
  // Taken before parsing, so running and refused answers carry it too.
  out["digest"] = sha256_hex(text);
  try {
    Json value = parse_json(text);
    if (!value.is_object()) throw ValueError(backup_repository::UNSUPPORTED);
    if (record_json::member(value, "status") == "running") {
      out["running"] = true;
      return out;
    }
    // The unchecked member accesses below rely on this validation.
    value = backup_repository::validated_inventory(std::move(value));
    Json objects = Json::array();
    for (Json& entry : value["entries"]) objects.push_back(std::move(entry["object"]));
    out["id"] = std::move(value["id"]);
    out["objects"] = std::move(objects);
  } catch (const ValueError& e) {
    // The reader's refusal, raised by the parent as the reader raises it.
    out["refused"] = e.message();
  }
  return out;
}

InventoryObjects inventory_objects(const std::filesystem::path& path) {
  const Json found = file_operation("inventory_objects", path);
  if (!found.is_object()) throw ValueError(NO_ANSWER);
  if (found.contains("refused")) throw ValueError(text_member(found, "refused"));
  InventoryObjects out;
  out.digest = text_member(found, "digest");
  // The key's presence decides; such an answer has no id or objects to read.
  if (found.contains("running")) {
    out.running = true;
    return out;
  }
  out.id = text_member(found, "id");
  const auto objects = found.find("objects");
  if (objects == found.end() || !objects->is_array()) throw ValueError(NO_ANSWER);
  out.objects.reserve(objects->size());
  for (const Json& object : *objects) {
    if (!object.is_string()) throw ValueError(NO_ANSWER);
    out.objects.push_back(object.get<std::string>());
  }
  return out;
}

}  // namespace corvane::backup_io
