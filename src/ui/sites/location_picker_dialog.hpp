#pragma once
// The map picker: search a place by name (only on Return or "Search", one search in flight and
// searches at least a second apart), then set the exact point by clicking the map or dragging
// its marker. After acceptance it gives the marker's position and, when a search result was
// chosen, a short place name. Texts in context "LocationPickerDialog". GUI thread only.

#include <QString>
#include <QTimer>
#include <optional>
#include <vector>

#include "ui/kit/dialogs.hpp"
#include "ui/sites/map_network.hpp"

class QLabel;
class QLineEdit;
class QListWidget;
class QNetworkReply;
class QPushButton;
class QToolButton;

namespace corvane::ui::sites {

class MapCanvas;

class LocationPickerDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // The search button comes back this long after an answer.
  static constexpr int SEARCH_PAUSE_MS = 1000;

  // Opens at the position at SITE_ZOOM when both coordinates are given, else at the default view.
  explicit LocationPickerDialog(std::optional<double> latitude = std::nullopt,
                                std::optional<double> longitude = std::nullopt, QWidget* parent = nullptr);
  ~LocationPickerDialog() override;

  // The marker.
  double latitude() const;
  double longitude() const;
  // The chosen result's name, absent until a result is chosen.
  const std::optional<QString>& place_name() const { return place_name_; }

  // Sends the field's text as a search unless it is blank, a search is in flight or the
  // button is still paused.
  void start_search();

  MapCanvas* canvas() const { return canvas_; }
  QLineEdit* search_field() const { return search_field_; }
  QPushButton* search_button() const { return search_button_; }
  QListWidget* results() const { return results_; }
  QLabel* position_label() const { return position_; }
  QLabel* status_label() const { return status_; }
  QToolButton* zoom_out_button() const { return zoom_out_; }
  QToolButton* zoom_in_button() const { return zoom_in_; }
  const std::vector<Place>& places() const { return places_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void search_answered(QNetworkReply* reply);
  void show_places(std::vector<Place> places);
  void choose(int index);
  void show_position();

  MapCanvas* canvas_;
  QLineEdit* search_field_;
  QPushButton* search_button_;
  QListWidget* results_;
  QLabel* position_;
  QLabel* status_;
  QToolButton* zoom_out_;
  QToolButton* zoom_in_;
  QTimer pause_;
  QNetworkReply* search_reply_ = nullptr;
  std::vector<Place> places_;
  std::optional<QString> place_name_;
};

}  // namespace corvane::ui::sites
