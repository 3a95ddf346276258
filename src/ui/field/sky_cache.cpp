#include "ui/field/sky_cache.hpp"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <system_error>
#include <tuple>
#include <utility>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "ui/field/sky_source.hpp"
#include "util/text.hpp"

namespace corvane::ui::field::sky_cache {
namespace {

namespace fs = std::filesystem;

// Least recently used first.
std::vector<std::pair<QString, QImage>>& memory() {
  static std::vector<std::pair<QString, QImage>> entries;
  return entries;
}

bool& folder_cleared() {
  static bool cleared = false;
  return cleared;
}

void remember(const QString& key, const QImage& image) {
  auto& entries = memory();
  std::erase_if(entries, [&](const auto& entry) { return entry.first == key; });
  entries.emplace_back(key, image);
  while (entries.size() > static_cast<size_t>(MEMORY_ENTRIES)) entries.erase(entries.begin());
}

std::string digest(const QString& key) {
  const QByteArray bytes = key.toUtf8();
  return sha256_hex(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// Removes every subfolder with its content, and links to folders as links; files stay.
void clear_subfolders(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code status_error;
    const fs::file_status own = it->symlink_status(status_error);
    if (status_error) continue;
    if (fs::is_directory(own) || (fs::is_symlink(own) && fs::is_directory(fs::status(it->path(), status_error))))
      doomed.push_back(it->path());
  }
  for (const fs::path& path : doomed) {
    std::error_code ignored;
    // remove_all never follows links: a link goes as a link.
    fs::remove_all(path, ignored);
  }
}

// The file's bytes; none when it is no regular file or cannot be read. A file longer than any
// answer is read only that far, so it fails to decode and goes.
std::optional<QByteArray> read_bytes(const fs::path& file) {
  std::error_code ec;
  // Only regular files: a pipe or device under a cache name must not block the reader.
  if (!fs::is_regular_file(fs::status(file, ec)) || ec) return std::nullopt;
  const auto length = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = in.read(std::min<qint64>(static_cast<qint64>(length), MAX_REPLY_BYTES + 1));
  if (in.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

bool write_bytes(const fs::path& part, const QByteArray& data) {
  platform::remove_quietly(part);
  QFile out(QString::fromStdString(part.string()));
  // A new file only: a link left under the ".part" name is never written through.
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  const bool written = out.write(data) == data.size();
  out.close();
  return written && out.error() == QFileDevice::NoError;
}

}  // namespace

std::optional<QImage> decode_cutout(const QByteArray& bytes, qint64 max_pixels) {
  if (bytes.isEmpty() || bytes.size() > MAX_REPLY_BYTES) return std::nullopt;
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  reader.setAllocationLimit(ALLOCATION_LIMIT_MB);
  const QByteArray format = reader.format();
  if (format != "png" && format != "jpeg") return std::nullopt;
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty() || size.width() > MAX_EDGE || size.height() > MAX_EDGE ||
      static_cast<qint64>(size.width()) * size.height() > max_pixels)
    return std::nullopt;
  QImage image = reader.read();
  if (image.isNull() || image.size() != size) return std::nullopt;
  return image;
}

fs::path folder() {
  const fs::path dir = paths::subfolder(DIRECTORY);
  if (!folder_cleared()) {
    folder_cleared() = true;
    clear_subfolders(dir);
  }
  return dir;
}

std::string file_name(const QString& key) { return digest(key) + SUFFIX; }

std::optional<QImage> image(const QString& key) {
  auto& entries = memory();
  const auto hit = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == key; });
  if (hit != entries.end()) {
    const QImage found = hit->second;
    remember(key, found);
    return found;
  }
  fs::path file;
  try {
    file = folder() / file_name(key);
  } catch (const std::exception&) {
    return std::nullopt;  // no folder: nothing cached
  }
  const auto bytes = read_bytes(file);
  if (!bytes) return std::nullopt;
  const auto decoded = decode_cutout(*bytes);
  if (!decoded) {
    platform::remove_quietly(file);
    return std::nullopt;
  }
  remember(key, *decoded);
  std::error_code ignored;
  fs::last_write_time(file, fs::file_time_type::clock::now(), ignored);
  return decoded;
}

void store(const QString& key, const QByteArray& data, const QImage& image) {
  remember(key, image);
  fs::path dir;
  try {
    dir = folder();
  } catch (const std::exception&) {
    return;
  }
  const std::string name = digest(key);
  const fs::path part = dir / (name + PART_SUFFIX);
  std::error_code ec;
  // Not synced: a cut-out lost to a power failure is fetched again, and a torn file does not
  // decode and is deleted on its next read.
  if (!write_bytes(part, data) || (fs::rename(part, dir / (name + SUFFIX), ec), ec)) {
    platform::remove_quietly(part);
    return;
  }
  trim(dir);
}

void reset() {
  memory().clear();
  folder_cleared() = false;
}

std::vector<QString> memory_keys() {
  std::vector<QString> keys;
  for (const auto& entry : memory()) keys.push_back(entry.first);
  return keys;
}

void trim(const fs::path& dir, qint64 limit) {
  struct Entry {
    fs::file_time_type modified;
    qint64 size;
    fs::path path;
  };
  std::vector<Entry> files;
  qint64 total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
    if (ec) return;
    if (!ends_with(it->path().filename().string(), SUFFIX)) continue;
    const fs::file_status status = it->status(ec);
    if (ec) return;
    if (!fs::is_regular_file(status)) continue;
    const auto modified = it->last_write_time(ec);
    if (ec) return;
    const auto size = static_cast<qint64>(it->file_size(ec));
    if (ec) return;
    files.push_back({modified, size, it->path()});
    total += size;
  }
  if (ec || total <= limit) return;
  std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.modified, a.size, a.path) < std::tie(b.modified, b.size, b.path);
  });
  for (const Entry& file : files) {
    std::error_code refused;
    fs::remove(file.path, refused);
    if (refused) continue;  // passed over; its size still counts
    total -= file.size;
    if (total <= limit) return;
  }
}

}  // namespace corvane::ui::field::sky_cache
