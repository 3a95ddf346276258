#pragma once
// The rail of the Equipment workspace: every setup, component and filter in groups (setups,
// telescopes, cameras, mounts, accessories, filters), one entry each, identified by its (kind,
// key) pair: the setup id as decimal text, otherwise the representative raw name. The rail reads
// nothing from the catalogue; the page hands it records and listens to `entry_activated`.
// Names from headers are shown as plain text. GUI thread only.

#include <QFrame>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "domain/reference/equipment.hpp"
#include "domain/reference/filters.hpp"

class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::ui::equipment {

using EntryKey = std::pair<QString, QString>;  // (kind, key)

class EquipmentBrowser : public QFrame {
  Q_OBJECT
 public:
  explicit EquipmentBrowser(QWidget* parent = nullptr);

  // Rebuilds the rail; the entry that was current stays current when its pair survives, else
  // the first entry becomes current (and is activated); with no entries nothing is current.
  // Filters keep the places they were first shown at (new ones follow), so that describing one
  // does not move the list under the pointer.
  void set_records(const std::vector<corvane::equipment::SetupUsage>& setups,
                   const std::vector<corvane::equipment::EquipmentUsage>& components,
                   const std::vector<filters::FilterUsage>& filters);
  // Makes the entry current (activating it) and scrolls it into view; false when there is none.
  bool select(const QString& kind, const QString& key);
  std::optional<EntryKey> current() const;

  QTreeWidget* tree() const { return tree_; }

 signals:
  void entry_activated(const QString& kind, const QString& key);

 private:
  struct Entry {
    QString key;
    QString name;
    bool described = false;
    QString details;
    bool mount = false;
  };
  void keep_filter_order(std::vector<Entry>& entries);
  void add_group(const QString& kind, const std::vector<Entry>& entries);
  QWidget* row_widget(const Entry& entry) const;
  QTreeWidgetItem* find(const EntryKey& pair) const;
  void on_current_changed(QTreeWidgetItem* item);

  QTreeWidget* tree_;
  std::optional<EntryKey> current_;
  std::vector<QString> filter_order_;  // filter keys in the order they were first shown
};

}  // namespace corvane::ui::equipment
