/*
 * Answers three questions about a path as JSON, each operation passing the call's path to a check
 * and wrapping the result: a volume without a derivable identity becomes null, while a failed
 * stamp leaves as an exception.
 */
#include "domain/backup/helper/file_facts.hpp"

#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "domain/volumes/storage_identity.hpp"
#include "platform/file_system.hpp"
#include "util/error.hpp"

namespace corvane::file_facts {

Json exists_operation(const backup_io::OperationCall& call) {
  // With the error code overload a failed query yields false instead of throwing, so a path that
  // cannot be examined answers like an absent one.
  std::error_code error;
  return Json(std::filesystem::exists(std::filesystem::path(call.path), error));
}

Json volume_id_operation(const backup_io::OperationCall& call) {
  const std::optional<std::string> id = mounted_volume_id(call.path);
  return id ? Json(*id) : Json(nullptr);
}

Json stamp_operation(const backup_io::OperationCall& call) {
  const auto [size, mtime_ns] = stamp(call.path);
  return Json::array({size, mtime_ns});
}

std::optional<std::string> mounted_volume_id(const std::string& mount, platform::VolumeFacts& facts) {
  try {
    return storage_identity::volume_info(mount, facts).volume_id;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> mounted_volume_id(const std::string& mount) {
  // Read outside the other overload's try block, so an exception from taking the snapshot reaches
  // the caller instead of becoming an empty result.
  const std::unique_ptr<platform::VolumeFacts> facts = platform::read_volume_facts();
  return mounted_volume_id(mount, *facts);
}

std::pair<int64_t, int64_t> stamp(const std::string& path) {
  // Opened without waiting, before the type is known: a FIFO at the path would otherwise wait
  // for a writer for ever.
  platform::files::Handle handle = platform::files::open_read(path, false);
  // Taken from the open handle, so type, size and time belong to the file being read even if the
  // path is replaced meanwhile.
  const platform::files::Status status = handle.status();
  if (!status.is_regular()) throw ValueError("not a regular raw file");
  // Byte and count are both discarded, so an empty regular file passes with size 0.
  char byte = 0;
  (void)handle.read(&byte, 1);
  return {static_cast<int64_t>(status.size), status.modified_ns};
}

}  // namespace corvane::file_facts
