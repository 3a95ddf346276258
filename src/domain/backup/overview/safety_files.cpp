/*
 * Puts three questions about paths and mounts to the backup file helper and turns its JSON answers
 * into the plain types the callbacks return.
 */
#include "domain/backup/overview/safety_files.hpp"

#include "domain/backup/helper/io.hpp"
#include "util/error.hpp"

namespace corvane::safety_files {

safety::Options through_helper() {
  safety::Options options;
  options.path_exists = [](const std::string& path) {
    const Json answer = backup_io::file_operation(file_facts::EXISTS, path);
    if (!answer.is_boolean()) throw ValueError("the helper's answer to an existence question is not a truth value");
    return answer.get<bool>();
  };
  options.mounted_volume_id = [](const std::string& mount) -> std::optional<std::string> {
    const Json answer = backup_io::file_operation(file_facts::VOLUME_ID, mount);
    // An answer that is not a string, null included, counts as no known identity and raises
    // nothing, unlike an odd answer to the other two questions.
    if (answer.is_string()) return answer.get<std::string>();
    return std::nullopt;
  };
  options.file_stamp = [](const std::string& path) {
    const Json answer = backup_io::file_operation(file_facts::STAMP, path);
    // Shape and types are checked before an element is read: [1024, 1700000000] becomes that pair,
    // while a float time raises.
    if (!answer.is_array() || answer.size() != 2 || !answer[0].is_number_integer() || !answer[1].is_number_integer()) {
      throw ValueError("the helper's stamp is not a size and a time");
    }
    return std::pair<int64_t, int64_t>(answer[0].get<int64_t>(), answer[1].get<int64_t>());
  };
  return options;
}

}  // namespace corvane::safety_files
