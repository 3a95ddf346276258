#include "platform/build_info.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.hpp"
#include "util/error.hpp"

namespace corvane::build_info {
namespace {

// Characters as a person counts them (code points), not bytes.
size_t code_points(const std::string& text) {
  size_t n = 0;
  for (const unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::optional<std::string> read_text(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw_os_error(errno, path.string());
  }
  std::string out;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw_os_error(err, path.string());
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

[[noreturn]] void invalid() { throw ValueError("invalid bundled build identity"); }

}  // namespace

std::optional<BuildInfo> read(const fs::path& folder) {
  const auto text = read_text(folder / FILE_NAME);
  if (!text) return std::nullopt;
  std::string_view body = *text;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);  // a byte-order mark is not content
  const Json data = parse_json(body);
  if (!data.is_object()) invalid();
  const auto field = [&](const char* name) -> const Json* {
    const auto it = data.find(name);
    return it == data.end() ? nullptr : &*it;
  };
  const Json* format = field("format");
  const Json* commit = field("source_commit");
  const Json* dirty = field("source_dirty");
  const Json* version = field("version");
  if (!format || !format->is_number() || format->get<double>() != 1.0) invalid();
  if (!commit || !commit->is_string() || code_points(commit->get<std::string>()) != 40) invalid();
  if (!dirty || !dirty->is_boolean()) invalid();
  if (!version || !version->is_string()) invalid();
  BuildInfo info;
  info.source_commit = commit->get<std::string>();
  info.source_dirty = dirty->get<bool>();
  info.version = version->get<std::string>();
  if (const Json* tree = field("source_tree")) info.source_tree = *tree;
  if (const Json* built = field("built_at")) info.built_at = *built;
  return info;
}

std::optional<BuildInfo> read() { return read(platform::installed_data_dir()); }

std::string revision(const fs::path& folder) {
  const auto info = read(folder);
  if (!info) return "source checkout";
  return info->source_dirty ? info->source_commit + "+dirty" : info->source_commit;
}

std::string revision() { return revision(platform::installed_data_dir()); }

}  // namespace corvane::build_info
