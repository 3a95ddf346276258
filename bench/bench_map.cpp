// Repainting the map picker's canvas at its dialog size (850 × 650) when every visible tile is
// already decoded in memory: the cost of one frame while a person pans. The target is a frame
// within 16 ms. No request leaves the process: every visible tile is stored before painting, and
// the tile server points at an unused loopback port.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <filesystem>

#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "ui/sites/map_canvas.hpp"
#include "ui/sites/map_network.hpp"
#include "ui/theme/theme.hpp"

using namespace corvane;
using namespace corvane::ui::sites;

namespace {

QImage tile_image(int column, int row) {
  QImage image(TILE_SIZE, TILE_SIZE, QImage::Format_RGB32);
  image.fill((column + row) % 2 == 0 ? QColor(0xd8, 0xe4, 0xc8) : QColor(0xc8, 0xd8, 0xe4));
  QPainter painter(&image);
  painter.setPen(QColor(0x40, 0x50, 0x60));
  for (int i = 0; i < TILE_SIZE; i += 16) painter.drawLine(i, 0, TILE_SIZE - i, TILE_SIZE);
  return image;
}

// Stores every tile that the canvas would show around its current centre, and one ring more,
// so that panning by less than a tile never finds a gap.
void store_visible(MapCanvas& canvas) {
  const QPointF c = world_pixel(canvas.centre().latitude, canvas.centre().longitude, canvas.zoom());
  const int across = 1 << canvas.zoom();
  const int first_column = static_cast<int>(std::floor((c.x() - canvas.width() / 2.0) / TILE_SIZE)) - 1;
  const int last_column = static_cast<int>(std::floor((c.x() + canvas.width() / 2.0) / TILE_SIZE)) + 1;
  const int first_row = static_cast<int>(std::floor((c.y() - canvas.height() / 2.0) / TILE_SIZE)) - 1;
  const int last_row = static_cast<int>(std::floor((c.y() + canvas.height() / 2.0) / TILE_SIZE)) + 1;
  for (int row = first_row; row <= last_row; ++row)
    for (int column = first_column; column <= last_column; ++column) {
      const int wrapped = ((column % across) + across) % across;
      canvas.store_tile({canvas.zoom(), wrapped, row}, tile_image(wrapped, row));
    }
}

void BM_RepaintStoredTiles(benchmark::State& state) {
  MapCanvas canvas(50.3597, 11.1698, SITE_ZOOM);
  canvas.resize(850, 650);
  store_visible(canvas);
  QImage frame(canvas.size(), QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  for (auto _ : state) {
    // A slightly different position each frame, as while panning, within the stored ring.
    const double shift = (step++ % 64) * 0.00005;
    canvas.set_location(50.3597 + shift, 11.1698 + shift, true, false);
    canvas.render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
  if (canvas.pending_tiles() != 0) state.SkipWithError("a tile was missing and would have been requested");
}
BENCHMARK(BM_RepaintStoredTiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "corvane-bench-map";
  std::filesystem::create_directories(scratch);
  paths::set_data_dir(scratch / "data");
  platform::set_settings_file(scratch / "settings.ini");
  platform::settings_store()->setValue(TILE_SERVER_SETTING, QStringLiteral("http://127.0.0.1:9"));
  QApplication app(argc, argv);
  ui::theme::apply(app, QStringLiteral("dark"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(scratch);
  return 0;
}
