// Any bytes as a version's file journal, verification record or copied operation log (the first
// byte picks which): the purge's checks accept the text or refuse it with a library error, never
// crash, and a journal they accept lists only entries of the version's record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "domain/backup/maintenance/cleanup_checks.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

using namespace corvane;

namespace {

const Json& record() {
  static const Json value = parse_json(
      R"({"entries": [{"object": ".corvane-backup/objects/e3/e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", )"
      R"("digest": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "size": 0}]})");
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  static constexpr std::string_view NAMES[] = {"completed.jsonl", "verification.json", "organise-20240101-000000.jsonl"};
  const size_t pick = data[0] % 3;
  try {
    backup_cleanup::check_own_text(NAMES[pick], pick == 2, text, record());
    if (pick == 0) {
      for (const Json& line : backup_cleanup::journal_lines(text)) {
        if (line["object"] != record()["entries"][0]["object"]) __builtin_trap();
      }
    }
  } catch (const Error&) {
  }
  return 0;
}
