// The target field: painting a 1,000 × 700 preview over a picture with 24 fields and 30 objects
// against a bare painter drawing the same image and shapes (target: within 8 ms and twice the
// bare loop); reading a 1,200 × 960 cut-out from the cache folder against a bare decode of the
// file (1.3×); storing into a full cache folder of 2,000 files, trim included (50 ms); and
// opening a 5,000-light project of the generated 100,000-frame catalogue in the panel against
// the bare framing call (150 ms and 1.2×). No request leaves the process: the sky servers
// point at an unused loopback port and every picture is in the cache first.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPolygonF>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/headers/plate_solution.hpp"
#include "domain/headers/sky_offsets.hpp"
#include "domain/projects/field_of_view.hpp"
#include "domain/projects/mosaic.hpp"
#include "domain/reference/catalog.hpp"
#include "generated_archive.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "ui/field/field_drawing.hpp"
#include "ui/field/field_preview.hpp"
#include "ui/field/sky_cache.hpp"
#include "ui/field/sky_source.hpp"
#include "ui/field/target_field.hpp"
#include "ui/theme/theme.hpp"

using namespace corvane;
using namespace corvane::ui::field;
namespace fs = std::filesystem;

namespace {

// Times a drawing, cache or project operation of the target field next to a plainer version of the
// same work, so that the two figures can be compared. `main` points data, settings and the picture
// server at a scratch folder and a loopback address before the application object exists, then
// runs the benchmarks in the order they are registered. That order matters: the decoding
// benchmarks read the file that the cache read stored, and the store benchmark, which fills the
// same folder to its limit, comes after them. The last two share one generated project, built on
// first use.
constexpr QSize PREVIEW(1000, 700);
constexpr int PANELS = 24;
constexpr int OBJECTS = 30;
constexpr int BIG_LIGHTS = 5000;

// Empty until `main` assigns it, which has to happen before the data and settings paths are
// derived from it.
fs::path& scratch() {
  static fs::path folder;
  return folder;
}

QImage sky_picture(const QSize& size) {
  QImage image(size, QImage::Format_RGB32);
  // The fixed seed gives the same noise in every run, so file sizes and decoding times stay
  // comparable. Red and green lie between 10 and 40, blue between 30 and 60; noise also keeps the
  // JPEG from shrinking to almost nothing as a flat colour would.
  std::mt19937 random(3);
  std::uniform_int_distribution<int> noise(10, 40);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) line[x] = qRgb(noise(random), noise(random), noise(random) + 20);
  }
  return image;
}

QByteArray jpeg_of(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes;
}

// A mosaic of 6 × 4 fields of 60′ × 40′ with 30 catalogue ellipses among them.
field_of_view::Framing mosaic_framing() {
  field_of_view::Framing f;
  f.centre = field_figures::Centre{.ra_deg = 83.8, .dec_deg = -5.4, .frames = 2400, .scatter_arcmin = 200};
  f.width_arcmin = 60.0;
  f.height_arcmin = 40.0;
  for (int i = 0; i < PANELS; ++i) {
    // The offsets 2.5 and 1.5 centre a grid of six columns and four rows, so they must change
    // together with PANELS. Columns are 0.9° (54′) apart for fields 60′ wide, rows 0.6° (36′)
    // apart for fields 40′ high, which leaves overlaps of 6′ and 4′ before rotation. Panel 0 lies
    // at east -2.25°, north -0.9°, panel 23 at the opposite corner.
    field_of_view::FieldPanel p{.index = i + 1, .east_deg = (i % 6 - 2.5) * 0.9, .north_deg = (i / 6 - 1.5) * 0.6,
                                .width_arcmin = 60.0, .height_arcmin = 40.0, .rotation_deg = 3.0 * (i % 5),
                                .rotation_known = i % 3 != 0};
    // Every third panel, eight in all, has no known rotation and gets a planned one instead, so
    // both kinds of outline are drawn.
    if (i % 3 == 0) p.planned_rotation_deg = 10.0;
    f.panels.push_back(p);
  }
  for (int i = 0; i < OBJECTS; ++i) {
    field_of_view::FieldObject o;
    o.name = "NGC " + std::to_string(9000 + i);
    o.east_deg = std::sin(i * 1.3) * 2.4;
    o.north_deg = std::cos(i * 0.7) * 1.1;
    // The position is computed from the offsets around the framing's own centre, so both
    // descriptions of an object agree; the bare painter starts from this position to build its
    // ellipses.
    const auto [ra, dec] = sky_offsets::offset_position(83.8, -5.4, o.east_deg, o.north_deg);
    o.ra_deg = ra;
    o.dec_deg = dec;
    // Major axes run from 4′ to 10′ and minor ones from 2′ to 4′, so the minor axis never exceeds
    // the major one.
    o.size_arcmin = 4.0 + i % 7;
    o.minor_arcmin = 2.0 + i % 3;
    o.pa_deg = 15.0 * i;
    o.certain = i % 4 != 0;
    f.objects.push_back(o);
  }
  return f;
}

void BM_PaintPreview(benchmark::State& state) {
  FieldPreview preview;
  preview.resize(PREVIEW);
  const field_of_view::Framing framing = mosaic_framing();
  preview.show_field(framing);
  const QImage picture = sky_picture(preview._cutout_size());
  // The key and the picture size come from the preview itself, so they are asked for only after it
  // has its size and its field. The picture is stored before the widget is shown, and the events
  // are then processed so that it can be taken up before the check below.
  sky_cache::store(preview._field_key(), jpeg_of(picture), picture);
  preview.show();
  QCoreApplication::processEvents();
  if (!preview.picture_drawn()) state.SkipWithError("no picture held");
  QImage frame(PREVIEW, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Renders the widget into an image in memory, so the time covers its painting and not a window
    // system's display.
    preview.render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_PaintPreview)->Unit(benchmark::kMillisecond);

// The same image and shapes with a bare painter and every point worked out beforehand: the
// floor of what the drawing costs.
void BM_PaintBare(benchmark::State& state) {
  const field_of_view::Framing framing = mosaic_framing();
  // The 14-pixel margin on each side leaves 972 × 672 of the 1,000 × 700 preview, the same area as
  // `plot` below.
  const QImage picture = sky_picture(cutout_pixels(PREVIEW - QSize(28, 28)));
  const QRectF plot(14, 14, PREVIEW.width() - 28, PREVIEW.height() - 28);
  const auto view = *sky_view(framing);
  // Pixels per degree, set by the shorter side: 672 pixels hold the whole span.
  const double scale = std::min(plot.width(), plot.height()) / view.span_deg;
  // Where offset zero falls on the image. East is drawn to the left and north upwards, so offsets
  // are subtracted in x and y, and a view centred east of the origin moves the origin to the
  // right.
  const QPointF centre = plot.center() + QPointF(view.east_deg * scale, view.north_deg * scale);
  struct Frame {
    QPolygonF outline;
    QPointF middle;
    double sweep;
    bool established;
  };
  std::vector<Frame> frames;
  for (const auto& p : framing.panels) {
    const QPointF middle = centre + QPointF(-p.east_deg * scale, -p.north_deg * scale);
    const auto corners = frame_polygon(middle, scale, *p.half_width_deg(), *p.half_height_deg(), p.preview_rotation_deg());
    // The last length is half the frame's diagonal, the radius its corners sweep at any rotation.
    // Half sides of 0.5° and 0.33° give about 0.6°; the circle is drawn only for frames whose
    // rotation is not known.
    frames.push_back({QPolygonF(QList<QPointF>(corners.begin(), corners.end())), middle,
                      std::hypot(*p.half_width_deg(), *p.half_height_deg()) * scale, p.rotation_known});
  }
  std::vector<std::pair<QPolygonF, bool>> ellipses;
  for (const auto& o : framing.objects) {
    QPolygonF shape;
    // Sizes are held in arcminutes and passed in degrees, hence the division by 60. The centre
    // must be the framing's, or the ellipses would shift against the frames.
    for (const auto& [e, n] : sky_offsets::ellipse_offsets(o.ra_deg, o.dec_deg, *o.size_arcmin / 60, *o.minor_arcmin / 60,
                                                           *o.pa_deg, 83.8, -5.4))
      shape.append(centre + QPointF(-e * scale, -n * scale));
    ellipses.emplace_back(shape, o.certain);
  }
  QFont font;
  font.setPixelSize(12);
  QImage frame(PREVIEW, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(font);
    painter.fillRect(frame.rect(), Qt::black);
    // The picture's height covers the view's span, 672 pixels here, and its width follows from its
    // own proportions. Whatever reaches past the plot is cut off by the clip.
    QRectF target(0, 0, view.span_deg * scale * picture.width() / picture.height(), view.span_deg * scale);
    target.moveCenter(plot.center());
    painter.save();
    painter.setClipRect(plot);
    painter.drawImage(target, picture);
    painter.restore();
    for (const auto& f : frames) {
      painter.setBrush(Qt::NoBrush);
      if (!f.established) {
        painter.setPen(QPen(Qt::gray, 1.0, Qt::DotLine));
        painter.drawEllipse(f.middle, f.sweep, f.sweep);
      }
      painter.setBrush(QColor(118, 165, 245, 38));
      painter.setPen(QPen(QColor(118, 165, 245), 1.6, f.established ? Qt::SolidLine : Qt::DashLine));
      painter.drawPolygon(f.outline);
    }
    painter.setBrush(Qt::NoBrush);
    // All outlines are drawn, but only the first six get a text, each with the same label.
    for (size_t i = 0; i < ellipses.size(); ++i) {
      painter.setPen(QPen(Qt::white, 1.0, ellipses[i].second ? Qt::SolidLine : Qt::DashLine));
      painter.drawPolygon(ellipses[i].first);
      if (i < 6) painter.drawText(ellipses[i].first.boundingRect().topRight(), QStringLiteral("NGC 9000"));
    }
    painter.setPen(QPen(QColor(118, 165, 245), 1.0));
    for (size_t i = 0; i < frames.size(); ++i) {
      QRectF box(0, 0, 24, 18);
      box.moveCenter(frames[i].outline.first() + QPointF(8, 8));
      painter.drawText(box, Qt::AlignCenter, QString::number(i + 1));
    }
    // The compass and the scale bar stand at fixed pixels; they add their lines and texts to the
    // cost without depending on the view's scale.
    painter.drawLine(QPointF(900, 600), QPointF(900, 582));
    painter.drawLine(QPointF(900, 600), QPointF(882, 600));
    painter.drawText(QPointF(897, 578), QStringLiteral("N"));
    painter.drawText(QPointF(870, 604), QStringLiteral("E"));
    painter.drawLine(QPointF(18, 676), QPointF(200, 676));
    painter.drawText(QPointF(18, 670), QStringLiteral("1°"));
    // Ends the painting inside the round, before the pixels are handed on as used.
    painter.end();
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_PaintBare)->Unit(benchmark::kMillisecond);

// Shared by the three benchmarks below. The first stores a picture under this key, the other two
// open the resulting file, so they depend on the first having run in the same process.
const QString CACHE_KEY = QStringLiteral("http://127.0.0.1:9/hips-image-services/hips2fits?bench=read");

void BM_CacheRead(benchmark::State& state) {
  const QImage picture = sky_picture({1200, 960});
  sky_cache::store(CACHE_KEY, jpeg_of(picture), picture);
  for (auto _ : state) {
    sky_cache::reset();  // memory only: every round reads and decodes the file
    auto image = sky_cache::image(CACHE_KEY);
    if (!image) state.SkipWithError("no picture read");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_CacheRead)->Unit(benchmark::kMillisecond);

void BM_DecodeBare(benchmark::State& state) {
  const QString file = QString::fromStdString((sky_cache::folder() / sky_cache::file_name(CACHE_KEY)).string());
  for (auto _ : state) {
    // Opening and reading the file are part of the measured time, as they are for the cache read
    // it is compared with.
    QImageReader reader(file);
    QImage image = reader.read();
    if (image.isNull()) state.SkipWithError("no picture decoded");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_DecodeBare)->Unit(benchmark::kMillisecond);

// The cache's own decoding of the bytes already in memory.
void BM_DecodeCutout(benchmark::State& state) {
  QFile file(QString::fromStdString((sky_cache::folder() / sky_cache::file_name(CACHE_KEY)).string()));
  file.open(QIODevice::ReadOnly);
  // Read once before the loop, which leaves the file access out and measures the decoding alone.
  const QByteArray bytes = file.readAll();
  for (auto _ : state) {
    auto image = sky_cache::decode_cutout(bytes);
    if (!image) state.SkipWithError("no picture decoded");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_DecodeCutout)->Unit(benchmark::kMillisecond);

// Two thousand files filling the folder to its limit; each round stores one more cut-out of
// about the same size, so the trim always has to delete.
void BM_StoreIntoFullFolder(benchmark::State& state) {
  const fs::path folder = sky_cache::folder();
  constexpr int FILES = 2000;
  // An equal share of the folder's limit for each file: 2,000 of them fill it to within the
  // remainder of the division.
  const qint64 each = sky_cache::DISK_BYTES / FILES;
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (int i = 0; i < FILES; ++i) {
    const fs::path file = folder / ("old-" + std::to_string(i) + ".jpg");
    { std::ofstream(file).put('x'); }
    // The stream above is already closed, so its one byte is written. Growing the file afterwards
    // gives it its full size without writing the content.
    fs::resize_file(file, static_cast<uintmax_t>(each));
    // Set last, because writing and resizing would renew the time. The files are one second apart
    // and about a day old, so each has its own age and all are older than the pictures stored in
    // the loop.
    fs::last_write_time(file, old + std::chrono::seconds(i));
  }
  const QImage picture = sky_picture({200, 160});
  QByteArray bytes = jpeg_of(picture);
  // Pads the small JPEG with zero bytes to the size of one old file, so that each store brings in
  // about as much as one file's share.
  bytes.append(QByteArray(static_cast<qsizetype>(each) - bytes.size(), '\0'));
  int n = 0;
  for (auto _ : state) {
    // The counter gives each round of this loop a new key, so a round adds a file and does not
    // replace the one before.
    sky_cache::store(QStringLiteral("http://127.0.0.1:9/x?store=%1").arg(++n), bytes, picture);
  }
  int left = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++left;
  state.counters["files"] = left;
}
BENCHMARK(BM_StoreIntoFullFolder)->Unit(benchmark::kMillisecond);

// The generated archive plus one project of 5,000 plate-solved lights at one pointing.
int64_t big_project() {
  // The initialiser runs once per process, whichever benchmark asks first, and both call this
  // before their loops, so the generation is never timed.
  static int64_t id = [] {
    return db::session_scope(db::init(), [](db::Session& s) {
      bench::fill_archive(s);
      // Takes the volume with the lowest id for the lights below; the archive must have been
      // filled first, as the row is used without a check.
      const auto volume = s.query_one("SELECT id FROM storage_location ORDER BY id LIMIT 1")->integer(0);
      db::EquipmentSetup rig{.name = "Esprit 150", .camera_name = "ASI2600MM", .telescope_name = "Esprit 150",
                             .sensor_width_px = 6248, .sensor_height_px = 4176, .pixel_size_um = 3.76};
      db::insert(s, rig);
      db::Project p{.name = "M 81 deep"};
      db::insert(s, p);
      std::mt19937 random(7);
      // The spread is 0.003°, about 11″, so the 5,000 positions differ a little and still belong
      // to one pointing.
      std::normal_distribution<double> jitter(0.0, 0.003);
      for (int b = 0; b < 50; ++b) {
        // Days run from 10 to 27, which keeps the date at two digits and valid for February; block
        // 18 starts again at the 10th.
        db::ObservingSession block{.project_id = p.id, .session_date = "2025-02-" + std::to_string(10 + b % 18),
                                   .setup_id = rig.id};
        db::insert(s, block);
        // A hundred lights for each of the 50 blocks. BIG_LIGHTS has to stay a multiple of 50, or
        // the count tested in BM_ShowProject would not match.
        for (int i = 0; i < BIG_LIGHTS / 50; ++i) {
          const double angle = 12.0 + b % 3, r = angle * std::numbers::pi / 180.0, step = 2.8e-4;
          Json header = bench::capture_header("M 81", "Ha", "2025-02-10T22:00:00", i);
          header["CTYPE1"] = "RA---TAN";
          // A rotation matrix times 2.8e-4° (about 1″) per pixel, with the first column's sign set
          // so that right ascension grows to the left. Blocks take 12°, 13° and 14° in turn; at
          // 12° CD1_1 is about -2.74e-4 and CD1_2 about 5.8e-5.
          header["CD1_1"] = -step * std::cos(r);
          header["CD1_2"] = step * std::sin(r);
          header["CD2_1"] = step * std::sin(r);
          header["CD2_2"] = step * std::cos(r);
          db::Frame f{.session_id = block.id, .project_id = p.id, .storage_location_id = volume,
                      .relative_path = "big/" + std::to_string(b) + "/" + std::to_string(i) + ".fits",
                      .frame_type = "light", .focal_length_mm = 1050.0, .pixel_size_um = 3.76,
                      .image_width = 6248, .image_height = 4176, .frame_ra_deg = 148.9 + jitter(random),
                      .frame_dec_deg = 69.07 + jitter(random), .raw_header = header};
          db::insert(s, f);
        }
      }
      return p.id;
    });
  }();
  return id;
}

void BM_ShowProject(benchmark::State& state) {
  const int64_t id = big_project();
  TargetFieldPanel panel;
  for (auto _ : state) {
    state.PauseTiming();
    // Clears the project outside the timing, so every measured call goes from no project to the
    // full one.
    panel.show_project(std::nullopt);
    state.ResumeTiming();
    panel.show_project(id);
  }
  // Guards against a fast but meaningless figure: the panel must end with a framing that counts
  // all 5,000 lights.
  if (!panel.framing() || panel.framing()->lights != BIG_LIGHTS) state.SkipWithError("unexpected framing");
}
BENCHMARK(BM_ShowProject)->Unit(benchmark::kMillisecond);

void BM_BareFraming(benchmark::State& state) {
  const int64_t id = big_project();
  for (auto _ : state) {
    // Opening the session and looking up the panel ids are timed together with the framing.
    auto f = db::session_scope(db::init(), [&](db::Session& s) {
      return field_of_view::framing(s, id, mosaic::panel_ids(s, id));
    });
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_BareFraming)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads this when the application object is created, so it must be set before that; no
  // display is needed then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  std::random_device rd;
  scratch() = fs::temp_directory_path() / ("corvane-bench-field-" + std::to_string(rd()));
  fs::create_directories(scratch());
  paths::set_data_dir(scratch() / "data");
  fs::create_directories(scratch() / "data");
  // Chosen before the settings store is first asked for, so the server address below is written to
  // the scratch folder and not to the user's own settings.
  platform::set_settings_file(scratch() / "settings.ini");
  platform::settings_store()->setValue(CUTOUT_SERVER_SETTING, QStringLiteral("http://127.0.0.1:9"));
  // Comes before the benchmark library reads the arguments, because Qt takes its own options out
  // of `argc` and `argv` first.
  QApplication app(argc, argv);
  ui::theme::apply(app, QStringLiteral("dark"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The picture cache and the database are let go before the folder holding their files is
  // deleted; a failed deletion is ignored and does not change the exit code.
  reset_sky_cache();
  db::reset();
  std::error_code ignored;
  fs::remove_all(scratch(), ignored);
  return 0;
}
