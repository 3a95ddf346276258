#include "domain/tidying/duplicates.hpp"

#include <algorithm>
#include <unordered_map>

#include "domain/fileops/organizer.hpp"
#include "domain/tidying/duplicate_rule.hpp"
#include "util/text.hpp"

namespace corvane::duplicates {

std::string group_key(int64_t location_id, std::string_view file_hash) {
  return std::to_string(location_id) + "|" + std::string(file_hash);
}

std::vector<DuplicateGroup> groups(db::Session& session) {
  std::unordered_map<int64_t, std::string> volumes;
  session.each("SELECT id, label, volume_id FROM storage_location", {}, [&volumes](const db::Row& row) {
    std::string volume = row.opt_text(1).value_or("");
    if (volume.empty()) volume = row.opt_text(2).value_or("");
    volumes[row.integer(0)] = volume.empty() ? std::string("?") : volume;
  });
  std::vector<DuplicateGroup> out;
  for (const duplicate_rule::Group& group : duplicate_rule::groups(session)) {
    const auto volume = volumes.find(group.location_id);
    int64_t bytes = 0;
    for (size_t i = 1; i < group.copies.size(); ++i) bytes += group.copies[i].size_bytes.value_or(0);
    out.push_back(DuplicateGroup{.key = group_key(group.location_id, group.file_hash),
                                 .location_id = group.location_id,
                                 .volume = volume == volumes.end() ? std::string("?") : volume->second,
                                 .file_hash = group.file_hash,
                                 .kept = group.kept().relative_path,
                                 .copies = static_cast<int64_t>(group.copies.size()),
                                 .files = static_cast<int64_t>(group.copies.size()) - 1,
                                 .bytes = bytes});
  }
  std::stable_sort(out.begin(), out.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    if (const int c = a.volume.compare(b.volume); c != 0) return c < 0;
    return a.kept.compare(b.kept) < 0;
  });
  return out;
}

std::string GroupFolders::claim(const std::string& volume) {
  const std::string base = organizer::sanitise(volume, std::string("volume")).value_or("volume");
  std::string name = base;
  for (int serial = 2; taken_.contains(casefold(name)); ++serial) name = base + "-" + std::to_string(serial);
  taken_.insert(casefold(name));
  return name;
}

}  // namespace corvane::duplicates
