/*
 * Lets the user find a position by searching for a place or by pointing at a map. The canvas alone
 * holds the coordinates: the dialog's getters read from it, and its locationChanged signal
 * refreshes the label. A search runs from start_search() through the network reply to
 * search_answered(), show_places() and choose(), which moves the canvas to the first hit. The
 * enabled state of the search button acts as the gate between searches; it closes when a request
 * starts and opens again a pause after the answer.
 */
#include "ui/sites/location_picker_dialog.hpp"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/sites/map_canvas.hpp"
#include "ui/theme/palette.hpp"
#include "util/error.hpp"

namespace corvane::ui::sites {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("LocationPickerDialog", text); }

constexpr int CANVAS_MIN_WIDTH = 640;
constexpr int CANVAS_MIN_HEIGHT = 390;
constexpr int RESULT_ROWS = 5;

}  // namespace

LocationPickerDialog::LocationPickerDialog(std::optional<double> latitude, std::optional<double> longitude,
                                           QWidget* parent)
    : kit::FittedDialog(parent) {
  setWindowTitle(tx("Choose location on map"));
  resize(850, 650);
  // Both coordinates are needed. With only one of them, the map opens at the default centre and
  // zoom, as it does with none.
  const bool given = latitude.has_value() && longitude.has_value();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG);
  layout->setSpacing(theme::SPACE_SM);

  auto* search_row = new QHBoxLayout;
  search_row->setSpacing(theme::SPACE_SM);
  search_field_ = new QLineEdit(this);
  search_field_->setPlaceholderText(tx("Town, address or place"));
  // Return belongs to the search here, never to the dialog's default button.
  search_field_->installEventFilter(this);
  search_button_ = new QPushButton(tx("Search"), this);
  // Push buttons in a dialog are auto-default unless told otherwise, and Return pressed elsewhere
  // could then start a search.
  search_button_->setAutoDefault(false);
  search_row->addWidget(search_field_, 1);
  search_row->addWidget(search_button_);
  layout->addLayout(search_row);

  results_ = new QListWidget(this);
  results_->setVisible(false);
  layout->addWidget(results_);

  canvas_ = new MapCanvas(given ? *latitude : DEFAULT_LATITUDE, given ? *longitude : DEFAULT_LONGITUDE,
                          given ? SITE_ZOOM : DEFAULT_ZOOM, this);
  canvas_->setMinimumSize(CANVAS_MIN_WIDTH, CANVAS_MIN_HEIGHT);
  layout->addWidget(canvas_, 1);

  auto* map_row = new QHBoxLayout;
  map_row->setSpacing(theme::SPACE_SM);
  zoom_out_ = new QToolButton(this);
  zoom_out_->setText(QStringLiteral("\u2212"));
  zoom_out_->setToolTip(tx("Zoom out"));
  zoom_in_ = new QToolButton(this);
  zoom_in_->setText(QStringLiteral("+"));
  zoom_in_->setToolTip(tx("Zoom in"));
  position_ = new QLabel(this);
  position_->setTextFormat(Qt::PlainText);
  auto* attribution = new QLabel(this);
  attribution->setTextFormat(Qt::RichText);
  attribution->setText(
      QStringLiteral("<a href=\"%1\">%2</a>")
          .arg(QString::fromLatin1(ATTRIBUTION_URL), tx("© OpenStreetMap contributors").toHtmlEscaped()));
  attribution->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  attribution->setOpenExternalLinks(true);
  attribution->setObjectName(QStringLiteral("mapAttribution"));
  map_row->addWidget(zoom_out_);
  map_row->addWidget(zoom_in_);
  map_row->addWidget(position_);
  map_row->addStretch(1);
  map_row->addWidget(attribution);
  layout->addLayout(map_row);

  status_ = new QLabel(
      tx("Search and map tiles use OpenStreetMap online. Click the map or drag the marker to refine the position."),
      this);
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  // A disabled label is drawn in the palette's disabled colours but still takes new text.
  status_->setEnabled(false);
  layout->addWidget(status_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);

  pause_.setSingleShot(true);
  pause_.setInterval(SEARCH_PAUSE_MS);
  connect(&pause_, &QTimer::timeout, this, [this] { search_button_->setEnabled(true); });
  connect(search_button_, &QPushButton::clicked, this, &LocationPickerDialog::start_search);
  connect(results_, &QListWidget::currentRowChanged, this, &LocationPickerDialog::choose);
  connect(zoom_out_, &QToolButton::clicked, canvas_, &MapCanvas::zoom_out);
  connect(zoom_in_, &QToolButton::clicked, canvas_, &MapCanvas::zoom_in);
  connect(canvas_, &MapCanvas::locationChanged, this, &LocationPickerDialog::show_position);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The signal reports only later moves, so the starting position has to be written once by hand.
  show_position();
}

LocationPickerDialog::~LocationPickerDialog() {
  // A search still in flight must not report into a dialog that is being taken apart.
  if (search_reply_ != nullptr) QObject::disconnect(search_reply_, nullptr, this, nullptr);
}

double LocationPickerDialog::latitude() const { return canvas_->latitude(); }

double LocationPickerDialog::longitude() const { return canvas_->longitude(); }

// Return is consumed even when start_search() declines, for example on an empty field or during
// the pause. Otherwise it would travel on and could accept the dialog.
bool LocationPickerDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_field_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      start_search();
      return true;
    }
  }
  return kit::FittedDialog::eventFilter(watched, event);
}

void LocationPickerDialog::start_search() {
  const QString text = search_field_->text().trimmed();
  // Return reaches this method without going through the button, so the button's state is checked
  // here too. It stays disabled during the pause, when search_reply_ is already null.
  if (text.isEmpty() || search_reply_ != nullptr || !search_button_->isEnabled()) return;
  search_button_->setEnabled(false);
  status_->setText(tx("Searching…"));
  QNetworkReply* reply = canvas_->network()->get(map_request(search_url(search_server(), text, accept_language())));
  limit_reply(reply, MAX_SEARCH_BYTES);
  search_reply_ = reply;
  connect(reply, &QNetworkReply::finished, this, [this, reply] { search_answered(reply); });
}

void LocationPickerDialog::search_answered(QNetworkReply* reply) {
  // This runs inside the reply's own finished signal, so the reply may not be deleted directly. It
  // stays readable until control returns to the event loop.
  reply->deleteLater();
  search_reply_ = nullptr;
  // Started before the outcome is examined, so a failed search also gets its button back after the
  // pause.
  pause_.start();
  // Tested before the network error, so a reply that is both too large and in error is reported as
  // unreadable and not as a connection problem. The failure exits here leave the earlier results
  // in the list.
  if (oversized(reply)) {
    status_->setText(tx("The place search returned an unreadable response."));
    return;
  }
  if (reply->error() != QNetworkReply::NoError) {
    status_->setText(tx("Place search failed. Check the internet connection and try again."));
    return;
  }
  std::vector<Place> places;
  try {
    places = decode_places(reply->readAll());
  } catch (const ValueError&) {
    status_->setText(tx("The place search returned an unreadable response."));
    return;
  }
  show_places(std::move(places));
}

void LocationPickerDialog::show_places(std::vector<Place> places) {
  places_ = std::move(places);
  {
    // clear() and setCurrentRow() would both emit currentRowChanged and move the map in the middle
    // of the rebuild. With the list silenced, choose(0) at the end makes the move once.
    const QSignalBlocker quiet(results_);
    results_->clear();
    for (const Place& place : places_) results_->addItem(place.label);
    if (!places_.empty()) results_->setCurrentRow(0);
  }
  // As tall as its rows, five at most; more scroll.
  const int rows = std::min(static_cast<int>(places_.size()), RESULT_ROWS);
  // Eight places at 20 px a row with a 1 px frame give 5 * 20 + 2 = 102 px; three give 62 px. An
  // empty list has no row 0 to measure, hence the check.
  if (rows > 0) results_->setFixedHeight(results_->sizeHintForRow(0) * rows + 2 * results_->frameWidth());
  results_->setVisible(!places_.empty());
  if (places_.empty()) {
    status_->setText(tx("No matching place found."));
    return;
  }
  status_->setText(tx("Choose a result, then move the marker to the exact observing position."));
  choose(0);
}

void LocationPickerDialog::choose(int index) {
  // The list reports row -1 when it has no current item. List rows and places_ share one order, so
  // the row serves directly as the index.
  if (index < 0 || index >= static_cast<int>(places_.size())) return;
  const Place& place = places_[static_cast<size_t>(index)];
  place_name_ = sites::place_name(place.label);
  canvas_->set_location(place.latitude, place.longitude, true);
}

void LocationPickerDialog::show_position() {
  // QString::number() ignores the user's locale, so the decimal separator is a point: 52.5 is
  // shown as 52.500000°.
  position_->setText(QString::number(canvas_->latitude(), 'f', 6) + QStringLiteral("°, ") +
                     QString::number(canvas_->longitude(), 'f', 6) + QStringLiteral("°"));
}

}  // namespace corvane::ui::sites
