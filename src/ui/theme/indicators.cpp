/*
 * Paints the style sheet's indicator images to PNG files and returns their paths. Both public path
 * functions find the folder, then let ensure build each name from kind and colour and write
 * whichever sizes are missing. Failures are logged and never thrown on from the folder step, so a
 * path can come back without a file behind it. The colours are those of the palette at the time of
 * the call, so the paths must be requested again after a theme switch.
 */
#include "ui/theme/indicators.hpp"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QSaveFile>
#include <filesystem>

#include "platform/paths.hpp"
#include "ui/theme/palette.hpp"
#include "util/log.hpp"

namespace corvane::ui::theme {
namespace {

namespace fs = std::filesystem;

const log::Logger logger("corvane.ui.theme");

// Both the drawing grid and the pixel size at scale 1; scale 2 gives 28 pixels.
constexpr int BASE_SIZE = 14;

// These names become part of the file names, so changing one leaves the existing images unused and
// creates new ones.
const char* kind_name(Indicator kind) {
  switch (kind) {
    case Indicator::ArrowUp:
      return "arrow-up";
    case Indicator::ArrowDown:
      return "arrow-down";
    case Indicator::CheckMark:
      return "check-mark";
    case Indicator::RadioMark:
      return "radio-mark";
  }
  return "";
}

QString path_text(const fs::path& p) { return QDir::fromNativeSeparators(QString::fromStdU16String(p.u16string())); }

// The "ui" folder, created when missing; not usable when it cannot be made (logged).
struct Folder {
  fs::path path;
  bool usable = false;
};

// The two failures differ for ensure: without a data folder the path stays empty and so does the
// result, while a folder that cannot be created still yields a path.
Folder ui_folder() {
  Folder folder;
  try {
    folder.path = paths::subfolder("ui", false);
  } catch (const std::exception& e) {
    logger.warning(std::string("no data folder for indicator images: ") + e.what());
    return folder;
  }
  std::error_code ec;
  fs::create_directories(folder.path, ec);
  if (ec) {
    logger.warning("cannot create the indicator image folder " + folder.path.string() + ": " + ec.message());
    return folder;
  }
  folder.usable = true;
  return folder;
}

// Written through a temporary file so that an interrupted write never leaves a truncated image
// behind under the final name, which would then be kept for good.
void write_image(const fs::path& path, Indicator kind, const QColor& colour, int scale) {
  QImage image(BASE_SIZE * scale, BASE_SIZE * scale, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is saved, so all drawing has reached the
    // image by then.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(scale, scale);
    paint_indicator(painter, kind, colour);
  }
  QSaveFile file(path_text(path));
  // The steps run in order and stop at the first failure. The final name appears with the commit;
  // without it the temporary file is discarded.
  if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
    logger.warning("cannot write indicator image " + path.string() + ": " + file.errorString().toStdString());
  }
}

QString ensure(const Folder& folder, Indicator kind, const QColor& colour) {
  // The colour text starts with "#", which is cut off: "#0f1319" gives "check-mark-0f1319".
  const std::string stem = std::string(kind_name(kind)) + "-" + hex(colour).mid(1).toStdString();
  const fs::path single = folder.path / (stem + ".png");
  if (folder.usable) {
    const fs::path twin = folder.path / (stem + "@2x.png");
    for (const auto& [path, scale] : {std::pair{single, 1}, std::pair{twin, 2}}) {
      std::error_code ec;
      // Each size is checked separately, so a missing twin is added beside an existing single
      // image. The check looks at the name alone: after a change to a drawing, files already on
      // disk keep the old shape.
      if (!fs::exists(path, ec)) write_image(path, kind, colour, scale);
    }
  }
  return folder.path.empty() ? QString() : path_text(single);
}

}  // namespace

void paint_indicator(QPainter& painter, Indicator kind, const QColor& colour) {
  painter.save();
  switch (kind) {
    case Indicator::ArrowUp:
    case Indicator::ArrowDown: {
      const bool up = kind == Indicator::ArrowUp;
      // Heights grow downwards, so the arrow pointing up has its tip at 4.5 and its base at 9.5.
      const qreal base = up ? 9.5 : 4.5;
      const qreal tip = up ? 4.5 : 9.5;
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      painter.drawPolygon(QPolygonF({QPointF(3.5, base), QPointF(10.5, base), QPointF(7.0, tip)}));
      break;
    }
    case Indicator::CheckMark: {
      painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
      painter.setBrush(Qt::NoBrush);
      const QPointF points[] = {QPointF(3.0, 7.6), QPointF(6.1, 10.6), QPointF(11.4, 3.6)};
      painter.drawPolyline(points, 3);
      break;
    }
    case Indicator::RadioMark:
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      painter.drawEllipse(QPointF(7.0, 7.0), 3.5, 3.5);
      break;
  }
  painter.restore();
}

std::pair<QString, QString> stepper_arrows() {
  const Folder folder = ui_folder();
  QString up = ensure(folder, Indicator::ArrowUp, TEXT_MUTED);
  QString down = ensure(folder, Indicator::ArrowDown, TEXT_MUTED);
  return {std::move(up), std::move(down)};
}

std::pair<QString, QString> indicator_marks() {
  const Folder folder = ui_folder();
  QString check = ensure(folder, Indicator::CheckMark, MARK_ON_ACCENT);
  QString radio = ensure(folder, Indicator::RadioMark, MARK_ON_ACCENT);
  return {std::move(check), std::move(radio)};
}

}  // namespace corvane::ui::theme
