// Any bytes as a sky cut-out answer, as a file in the cut-out cache and as the stored
// hidden-object setting: the decoder returns an image or none, the cache returns an image or
// none (deleting what does not decode) and keeps its folder within its size, and the setting
// reads as a set of names, whatever the bytes.
#include <QCoreApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include "domain/planning/field_preferences.hpp"
#include "platform/paths.hpp"
#include "ui/field/sky_cache.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

const QString KEY = QStringLiteral("http://127.0.0.1:9/hips-image-services/hips2fits?fuzz=1");
constexpr qint64 SMALL_PIXELS = 256 * 256;

qint64 claimed_pixels(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return 0;
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  return size.isValid() ? static_cast<qint64>(size.width()) * size.height() : 0;
}

fs::path& scratch() {
  static fs::path folder;
  return folder;
}

void remove_scratch() {
  std::error_code ignored;
  fs::remove_all(scratch(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  scratch() = fs::temp_directory_path() / ("corvane-fuzz-sky-" + std::to_string(::getpid()));
  fs::create_directories(scratch());
  std::atexit(remove_scratch);
  paths::set_data_dir(scratch());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // A small pixel limit keeps the runs fast; the size check is the same code at any limit.
  if (const auto image = ui::field::sky_cache::decode_cutout(bytes, SMALL_PIXELS)) (void)image->size();

  try {
    const Json value = parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& name : field_preferences::hidden_in(value, 7)) (void)name.size();
    (void)json_text(field_preferences::with_hidden(value, 7, {"NGC 7000", "IC 5070"}));
  } catch (const Error&) {
    // Text that is no JSON is the parser's own normal outcome.
  } catch (const std::exception&) {
  }

  // The same bytes as a cache file left by an earlier run (large pictures aside: decoding them
  // only costs time, and their header was read above).
  if (claimed_pixels(bytes) > SMALL_PIXELS) return 0;
  const fs::path file = ui::field::sky_cache::folder() / ui::field::sky_cache::file_name(KEY);
  {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out != nullptr) {
      if (size != 0) (void)std::fwrite(data, 1, size, out);
      std::fclose(out);
    }
  }
  ui::field::sky_cache::reset();
  if (const auto image = ui::field::sky_cache::image(KEY)) {
    ui::field::sky_cache::store(KEY, bytes, *image);
  }
  ui::field::sky_cache::trim(ui::field::sky_cache::folder(), 1024);

  return 0;
}
