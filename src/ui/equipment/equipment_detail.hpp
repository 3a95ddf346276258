#pragma once
// The dossier of the Equipment workspace: one selected setup, component or filter on its own
// surface with the actions that belong to it, or the empty state. Reads nothing from the
// catalogue: the page hands it records and acts on its signals. Each call rebuilds the surface
// from scratch. Names from headers are shown as plain text. GUI thread only.

#include <QScrollArea>
#include <optional>
#include <utility>
#include <vector>

#include "domain/reference/equipment.hpp"
#include "domain/reference/filters.hpp"

class QVBoxLayout;

namespace corvane::ui::equipment {

class EquipmentDetail : public QScrollArea {
  Q_OBJECT
 public:
  explicit EquipmentDetail(QWidget* parent = nullptr);

  // The empty state; nothing happens when it shows already.
  void clear();
  void show_setup(const corvane::equipment::SetupUsage& setup);
  // `spellings` are the header spellings filed under the component, `setups` those using it,
  // `camera_header` the camera facts (cameras only).
  void show_component(const corvane::equipment::EquipmentUsage& usage,
                      const std::vector<corvane::equipment::EquipmentUsage>& spellings,
                      const std::vector<corvane::equipment::SetupUsage>& setups,
                      const corvane::equipment::Suggestion& suggestion,
                      const std::optional<corvane::equipment::CameraHeaderValues>& camera_header = std::nullopt);
  void show_filter(const filters::FilterUsage& usage, const std::vector<filters::FilterUsage>& spellings);

  bool showing_empty_state() const { return empty_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void edit_setup();
  void delete_setup();
  void confirm_name();
  void forget_name();
  void describe_filter();
  void merge_component();
  void merge_filter();

 private:
  struct Button {
    QString text;
    void (EquipmentDetail::*signal)();
  };
  // Removes and disposes of every widget of the surface shown before.
  void reset();
  void heading(const QString& name, const QString& group, const QString& state, bool described);
  void buttons(const std::vector<Button>& buttons);
  void section(const QString& text, const QString& description = {});
  void figures(const std::vector<std::pair<QString, QString>>& figures);
  void rows(const std::vector<std::pair<QString, QString>>& rows);
  // With `emphasis`, only the name equal to it is in body text, the others in caption text.
  void listing(const std::vector<std::pair<QString, QString>>& pairs, const QString& empty_text,
               const std::optional<QString>& emphasis = std::nullopt);
  // Ends the surface with a stretch. Its wrapped labels ask their layout again whenever their
  // width changes, so a heading's description does not keep the height it had before it was
  // laid out.
  void finish();

  QWidget* body_;
  QVBoxLayout* column_;
  bool empty_ = false;
};

}  // namespace corvane::ui::equipment
