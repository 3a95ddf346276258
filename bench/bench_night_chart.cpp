// The night chart at the planner's size (1,100 × 606: five lanes) over a modelled night with 600
// recorded subframes, half of them judged: one full repaint, one hover move (hit test and
// repaint), and for reference a bare QPainter loop drawing the same polylines and rectangles
// without text. Targets: a repaint and a hover move within 8 ms each and within 2× the bare
// loop; `set_result` of the same night on the review panel within 30 ms. Offscreen, dark theme.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <array>
#include <filesystem>

#include "domain/assessment/hindsight.hpp"
#include "domain/sky/night.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "ui/planning/night_chart.hpp"
#include "ui/planning/night_review.hpp"
#include "ui/theme/palette.hpp"
#include "ui/theme/theme.hpp"

using namespace corvane;
using namespace corvane::ui::planning;

namespace {

constexpr int WIDTH = 1100;
constexpr int FRAMES = 600;
constexpr std::array<const char*, 5> LINES = {"Ha", "OIII", "SII", "Hb", "RGB"};

// NGC 7000 from Munich on 2025-09-20 with one filter per line and 600 one-minute subframes
// taken in turn through the five filters from the start of astronomical night.
retrospect::NightRetrospect busy_night() {
  static const retrospect::NightRetrospect night = [] {
    retrospect::NightRetrospect r;
    r.session_id = 1;
    r.night = "2025-09-20";
    r.project_name = "NGC 7000";
    r.site_name = "Munich";
    r.timezone = "Europe/Berlin";
    r.computed_night = night::compute_night(48.14, 11.58, "2025-09-20", "Europe/Berlin");
    r.target = night::compute_target(*r.computed_night, 314.7, 44.3);
    r.sky = night::compute_sky(*r.computed_night, *r.target, 21.3);
    const int64_t start = r.computed_night->night_begin_ms.value_or(r.computed_night->astro_midnight_ms);
    for (int i = 0; i < FRAMES; ++i) {
      const char* line = LINES[static_cast<size_t>(i) % LINES.size()];
      retrospect::FrameRetrospect f;
      f.frame_id = i + 1;
      f.file_name = "light_" + std::to_string(i + 1) + ".fits";
      f.filter_name = std::string(line);
      f.start_ms = start + int64_t{i} * 62'000;
      f.end_ms = f.start_ms + 60'000;
      f.exposure_seconds = 60.0;
      if (i % 2 == 0) {
        f.status = i % 3 == 0 ? "excluded" : "included";
        f.source = "talix_window";
        f.line_verdicts.push_back({.line = line, .usable = i % 3 != 0});
      }
      r.frames.push_back(f);
    }
    for (const char* key : LINES) {
      retrospect::LineRetrospect l;
      l.filter_name = key;
      l.line = key;
      l.bandwidth_nm = 7.0;
      const night::EvalFilter band =
          std::string_view(key) == "RGB" ? night::broadband_filter() : night::line_filter(key, 7.0);
      l.window = night::worthwhile_segments(*r.sky, band);
      l.model_window = l.window;
      l.window_minutes = night::duration_minutes(l.window);
      l.captured_frames = FRAMES / 5;
      l.frames = FRAMES / 10;
      l.usable_frames = FRAMES / 20;
      l.seconds_total = 60.0 * static_cast<double>(l.frames);
      l.seconds_usable = 60.0 * static_cast<double>(l.usable_frames);
      l.exposed_minutes = static_cast<double>(FRAMES / 5);
      l.inside_minutes = l.exposed_minutes;
      l.sky_source = "modelled";
      r.lines.push_back(l);
    }
    r.light_frames = FRAMES;
    r.exposure_seconds = 60.0 * FRAMES;
    r.assessed_frames = FRAMES / 2;
    return r;
  }();
  return night;
}

struct Chart {
  Chart() : image(WIDTH, 606, QImage::Format_ARGB32_Premultiplied) {
    const retrospect::NightRetrospect& r = busy_night();
    chart.show_night(r.computed_night, r.target, r.sky, review_bands(r), 20.0, r.timezone);
    chart.resize(WIDTH, chart.content_height());
    chart.render(&image);  // the first paint remembers the hit regions
  }
  NightChart chart;
  QImage image;
};

void BM_ChartRepaint(benchmark::State& state) {
  Chart c;
  for (auto _ : state) {
    // The chart keeps its picture between paints; a theme switch drops it, as here.
    QEvent restyled(QEvent::StyleChange);
    QCoreApplication::sendEvent(&c.chart, &restyled);
    c.chart.render(&c.image);
    benchmark::DoNotOptimize(c.image.constBits());
  }
  state.counters["hits"] = static_cast<double>(c.chart.hit_regions().size());
}
BENCHMARK(BM_ChartRepaint)->Unit(benchmark::kMillisecond);

void BM_ChartHoverMove(benchmark::State& state) {
  Chart c;
  std::vector<QPointF> points;
  for (const FrameHit& hit : c.chart.hit_regions()) points.push_back(hit.rect.center());
  size_t i = 0;
  for (auto _ : state) {
    const QPointF at = points[i++ % points.size()];
    QMouseEvent move(QEvent::MouseMove, at, c.chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&c.chart, &move);
    c.chart.render(&c.image);
    benchmark::DoNotOptimize(c.image.constBits());
  }
  if (!c.chart.hovered_frame()) state.SkipWithError("the pointer found no subframe");
}
BENCHMARK(BM_ChartHoverMove)->Unit(benchmark::kMillisecond);

// The same three polylines (the Moon with its gradient pen) and the same rectangles (plot
// areas, lane fills, window bars and subframes with fill and outline), no text, no layout.
void BM_BarePainterLoop(benchmark::State& state) {
  Chart c;
  const retrospect::NightRetrospect& r = busy_night();
  const night::NightResult& n = *r.computed_night;
  const auto x = [&](int64_t t) { return time_x(t, n, WIDTH); };
  QPolygonF moon, target, sky;
  QLinearGradient gradient(x(n.times.front()), 0, x(n.times.back()), 0);
  for (size_t i = 0; i < n.times.size(); ++i) {
    moon << QPointF(x(n.times[i]), altitude_y(n.moon_altitude[i], 94));
    target << QPointF(x(n.times[i]), altitude_y(r.target->altitude[i], 94));
    sky << QPointF(x(r.sky->samples[i].t), magnitude_y(r.sky->samples[i].magnitude, 260));
    QColor stop = ui::theme::MOON;
    stop.setAlpha(moon_alpha(n.moon_altitude[i], n.moon_illumination));
    gradient.setColorAt(static_cast<double>(i) / static_cast<double>(n.times.size() - 1), stop);
  }
  const std::vector<ChartBand> bands = review_bands(r);
  for (auto _ : state) {
    QPainter p(&c.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(c.image.rect(), ui::theme::BACKGROUND);
    p.fillRect(QRectF(188, 94, WIDTH - 200, 144), ui::theme::SURFACE);
    p.fillRect(QRectF(188, 260, WIDTH - 200, 104), ui::theme::SURFACE);
    p.setPen(QPen(QBrush(gradient), 1.5, Qt::DashLine));
    p.drawPolyline(moon);
    p.setPen(QPen(ui::theme::TARGET, 2));
    p.drawPolyline(target);
    p.setPen(QPen(ui::theme::GOOD, 2.2));
    p.drawPolyline(sky);
    for (size_t b = 0; b < bands.size(); ++b) {
      const double top = lane_top(b);
      p.fillRect(QRectF(188, top, WIDTH - 200, 38), ui::theme::SURFACE);
      for (const night::Interval& s : bands[b].segments) p.fillRect(segment_rect(x(s.start), x(s.end), top), Qt::red);
      p.setBrush(ui::theme::EXPOSED);
      p.setPen(QPen(ui::theme::EXPOSED_EDGE, 1));
      for (const auto& f : bands[b].frames) p.drawRect(subframe_rect(x(f.start_ms), x(f.end_ms), top));
    }
    p.end();
    benchmark::DoNotOptimize(c.image.constBits());
  }
}
BENCHMARK(BM_BarePainterLoop)->Unit(benchmark::kMillisecond);

void BM_PanelSetResult(benchmark::State& state) {
  NightReviewPanel panel;
  panel.resize(WIDTH + 48, 1400);
  const retrospect::NightRetrospect& r = busy_night();
  for (auto _ : state) {
    panel.set_result(r, 20.0);
    state.PauseTiming();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PanelSetResult)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "corvane-bench-night-chart";
  std::filesystem::create_directories(scratch);
  paths::set_data_dir(scratch / "data");
  platform::set_settings_file(scratch / "settings.ini");
  QApplication app(argc, argv);
  ui::theme::apply(app, QStringLiteral("dark"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(scratch);
  return 0;
}
