#pragma once
// The to-scale field preview: a project's frame (or each of its fields), the circle a frame
// could sweep while its angle is open, the extremes of a frame that turned, the catalogue
// objects at their size and shape with their names, a compass and a scale bar, north up and
// east left, over a sky cut-out when one is at hand. A field that cannot be drawn shows one
// sentence naming what is missing; nothing is drawn from an assumed sensor. The sky picture is
// asked for only while the widget is visible, from the process-wide cache first; the picture
// on screen stays until a new one arrives. Texts in context "FieldPreview". GUI thread only.

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "domain/projects/field_of_view.hpp"
#include "ui/field/sky_source.hpp"

class QNetworkReply;
class QPainter;
class QTimer;

namespace corvane::ui::field {

class FieldPreview : public QWidget {
  Q_OBJECT
 public:
  static constexpr int MINIMUM_HEIGHT = 360;

  // Object name "fieldPreview"; `show_objects` false leaves the catalogue objects out for good.
  explicit FieldPreview(QWidget* parent = nullptr, bool show_objects = true);
  ~FieldPreview() override;

  // Shows a framing (none: nothing), with `empty_text` for when it cannot be drawn and its own
  // blank reason says nothing. A new sky view forgets the picture and asks for its own.
  void show_field(std::optional<Framing> framing, const QString& empty_text = {});
  // Leaves these object names out; repaints only when the set changes.
  void set_hidden(const std::set<std::string>& names);
  // Picks out one object; repaints only when it changes.
  void set_highlighted(const std::optional<std::string>& name);

  const std::optional<Framing>& framing() const { return framing_; }
  const QString& empty_text() const { return empty_text_; }
  const std::set<std::string>& hidden() const { return hidden_; }
  const std::optional<std::string>& highlighted() const { return highlighted_; }
  bool show_objects() const { return show_objects_; }

  // The sky view of the current framing; none without one.
  std::optional<SkyView> view() const;
  // The interactive viewer at the sky shown, widened to the long side of the current cut-out
  // shape; the viewer's page without a query when there is no view.
  QUrl interactive_url() const;
  bool has_sky_image() const { return !sky_image_.isNull(); }
  // The last attempt to get the picture came back without one.
  bool sky_image_failed() const { return failed_; }
  // Asks again for the cut-out wanted now; the picture on screen stays.
  void retry();
  // A framing with a field size and a centre.
  bool drawable() const;
  // The sentence drawn instead of a field: empty while drawable, else the empty text or
  // "Nothing to draw yet.".
  QString blank_text() const;
  // A picture is held and was taken for the current view (so it is drawn).
  bool picture_drawn() const;
  QSize sizeHint() const override { return {520, 340}; }

  // The address the held picture was fetched under, and that of the request in flight.
  const QString& image_key() const { return image_key_; }
  const QString& wanted_key() const { return wanted_key_; }
  const QImage& sky_image() const { return sky_image_; }
  // The degrees (east-west, north-south) the held picture covers.
  std::pair<double, double> image_sky() const { return image_sky_; }

  // Seams for the acceptance audit, each for the length of one check. `replace_sky_fetch`
  // puts `fetch` in place of every ask for the picture (empty: the real one) and returns the
  // one it replaced. The frame observer sees the angle and the planned flag of every frame just
  // before `_paint_frame` draws it.
  using SkyFetch = std::function<void()>;
  SkyFetch replace_sky_fetch(SkyFetch fetch);
  using FrameObserver = std::function<void(std::optional<double> angle_deg, bool planned)>;
  FrameObserver replace_frame_observer(FrameObserver observer);

  // The cut-out shape for the current widget size, and the address of the current framing's
  // cut-out in it (empty without a sky view).
  QSize _cutout_size() const;
  QString _field_key() const;
  // Asks for the picture (through the audit's replacement when one is set).
  void _ensure_sky_image();

 signals:
  // The state of the sky picture in words.
  void statusChanged(const QString& text);
  // A resize settled: anything derived from the widget's shape (the viewer link) is stale.
  void viewChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  // Draws one frame centred at `centre` with half sizes in degrees; an absent angle is drawn
  // north up. Not established (absent or planned): the dotted circle it could sweep, and a
  // dashed outline. `tick` adds the centre cross.
  void _paint_frame(QPainter& painter, const QPointF& centre, double pixels_per_degree, double half_width_deg,
                    double half_height_deg, std::optional<double> angle_deg, bool tick = true, bool planned = false);

 private:
  void _refresh_for_size();
  void fetch_sky_image();
  void _take_image(const QString& key, const QImage& image);
  void _cancel_request();
  void _image_finished(QNetworkReply* reply);
  void _forget_image();
  void paint_objects(QPainter& painter, const QPointF& centre, double scale, const QRectF& plot);
  void paint_panel_numbers(QPainter& painter, double scale, const QPointF& centre);
  void paint_compass_and_bar(QPainter& painter, const QRectF& plot, double scale);

  bool show_objects_;
  std::optional<Framing> framing_;
  QString empty_text_;
  std::set<std::string> hidden_;
  std::optional<std::string> highlighted_;

  QImage sky_image_;
  QImage scaled_;  // the picture at the size it was last drawn
  std::pair<qint64, QSize> scaled_for_;
  QString image_key_;
  std::optional<SkyView> image_view_;
  std::pair<double, double> image_sky_{0.0, 0.0};
  QString wanted_key_;
  QNetworkReply* reply_ = nullptr;
  bool failed_ = false;
  QString failed_key_;  // the address of the last failed attempt
  QTimer* resize_timer_;
  SkyFetch sky_fetch_;
  FrameObserver frame_observer_;
};

}  // namespace corvane::ui::field
