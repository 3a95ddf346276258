#pragma once
// The Equipment workspace (section "filters"): setups, the components the headers name and the
// filters in one rail beside one dossier, and every action a person takes on them. Each action
// is one short catalogue session on the GUI thread; after every successful write the page
// reloads and emits `changed`, so the other pages show the confirmed names too. A cancelled
// dialog writes nothing and emits nothing. A write refused because the catalogue is busy or
// owned elsewhere escapes to the application's handler after its session rolled back, and the
// page stays as it was. The page keeps only the lists it last read. GUI thread only.

#include <QString>
#include <QStringList>
#include <string_view>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/reference/equipment.hpp"
#include "domain/reference/filters.hpp"
#include "ui/window/page.hpp"

class QPushButton;
class QSplitter;

namespace corvane::ui::kit {
class RecordTableModel;
}

namespace corvane::ui::equipment {

class EquipmentBrowser;
class EquipmentDetail;
class SetupDialog;

class EquipmentPage : public window::PageOf<EquipmentPage> {
  Q_OBJECT
 public:
  explicit EquipmentPage(QWidget* parent = nullptr);

  // Reads setups, spellings, components, camera facts, filter spellings and filters, and hands
  // them to the rail, which re-shows its selected entry (or the dossier is cleared).
  void reload() override;

  // Setups, then components, then filters, as last read; shown nowhere, offered for inspection.
  kit::RecordTableModel* model() const { return model_; }
  EquipmentBrowser* browser() const { return browser_; }
  EquipmentDetail* detail() const { return detail_; }
  QSplitter* splitter() const { return splitter_; }
  QPushButton* add_setup_button() const { return add_setup_; }
  QPushButton* add_component_button() const { return add_component_; }
  QPushButton* add_filter_button() const { return add_filter_; }

  // The actions, as the buttons of the page and of the dossier run them.
  void add_setup();
  void edit_setup();
  void delete_setup();
  void confirm_name();
  void forget_name();
  void add_component();
  void merge_component();
  void add_filter();
  void describe_filter();
  void merge_filter();

 private:
  void show_entry(const QString& kind, const QString& key);
  // The loaded records of the rail's current entry, when it is one of that sort.
  const corvane::equipment::SetupUsage* selected_setup() const;
  const corvane::equipment::EquipmentUsage* selected_component() const;
  const filters::FilterUsage* selected_filter() const;
  QStringList component_choices(std::string_view kind) const;
  // Stores the dialog's answers; false (after telling the person) when the catalogue refused.
  bool store_setup(const SetupDialog& dialog, std::optional<int64_t> setup_id);
  void refresh_and_notify();
  // A list chooser "Merge “{source}” into:"; the chosen index, absent when cancelled.
  std::optional<int> choose_target(const QString& title, const QString& source, const QStringList& items);
  bool confirm_merge(const QString& source, const QString& target);

  std::vector<corvane::equipment::SetupUsage> setups_;
  std::vector<corvane::equipment::EquipmentUsage> spellings_;
  std::vector<corvane::equipment::EquipmentUsage> components_;
  std::map<std::string, corvane::equipment::CameraHeaderValues> camera_facts_;
  std::vector<filters::FilterUsage> filter_spellings_;
  std::vector<filters::FilterUsage> filters_;

  kit::RecordTableModel* model_;
  EquipmentBrowser* browser_;
  EquipmentDetail* detail_;
  QSplitter* splitter_;
  QPushButton* add_setup_;
  QPushButton* add_component_;
  QPushButton* add_filter_;
};

// Registers the Equipment workspace as the section "filters".
void add_equipment_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::equipment
