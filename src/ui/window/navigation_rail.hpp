#pragma once
// The navigation rail docked on the left of the main window: the offered workspaces in their
// groups and the tour entries, expanded (texts and group headers) or collapsed (icons only).
// Its current item is the window's current workspace. The mode is kept in the settings store
// under "window/navigationExpanded". Texts are translated in context "MainWindow". GUI thread
// only.

#include <QDockWidget>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "ui/window/section.hpp"

class QHBoxLayout;
class QLabel;
class QSettings;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::ui::window {

class NavigationRail : public QDockWidget {
  Q_OBJECT
 public:
  static constexpr const char* EXPANDED_SETTING = "window/navigationExpanded";
  // An item's entry value ("overview", "guide") is in the user role; a group header holds
  // GROUP_MARKER in the role after it.
  static constexpr int ENTRY_ROLE = Qt::UserRole;
  static constexpr int GROUP_ROLE = Qt::UserRole + 1;
  static constexpr const char* GROUP_MARKER = "group";
  static constexpr int ICON_SIZE = 22;

  // Reads the mode from `settings` (kept, not owned); the rail stays empty until `rebuild`.
  NavigationRail(QSettings& settings, std::function<bool(Section)> section_offered,
                 std::function<bool(Extra)> extra_offered, QWidget* parent = nullptr);

  // Refills the rail with what is offered now, in the current mode and theme, keeping the
  // current section when it is still offered. Switches no page: no signal is sent.
  void rebuild();

  bool expanded() const { return expanded_; }
  // Stores and applies a new mode; the same mode does nothing.
  void set_expanded(bool expanded);

  // Makes the section's item current; false when the section has no item (not offered).
  // Selecting the current item again changes nothing.
  bool select(Section section);
  std::optional<Section> current_section() const;

  QTreeWidgetItem* item(Section section) const;
  QTreeWidgetItem* item(Extra extra) const;

  // Section tooltips become "label (count)", or the label alone for 0; absent sections count 0.
  void set_counts(const std::map<Section, int>& counts);

  // Where the entry named `name` (a tour or section value) lies, in `target`'s coordinates;
  // absent for unknown names, entries not offered and empty rectangles.
  std::optional<QRect> entry_rect(const QString& name, const QWidget& target) const;

  QTreeWidget* tree() const { return tree_; }
  QToolButton* toggle_button() const { return toggle_; }
  QLabel* footer_label() const { return footer_label_; }

 signals:
  // The current item changed to a workspace (never for group headers or tours).
  void section_chosen(corvane::ui::window::Section section);
  // A tour entry was clicked.
  void extra_clicked(corvane::ui::window::Extra extra);
  void expanded_changed(bool expanded);

 private:
  void on_current_changed(QTreeWidgetItem* current);
  void on_clicked(QTreeWidgetItem* item);
  void apply_mode();
  QTreeWidgetItem* make_entry(const Entry& entry);
  QString section_tooltip(Section section) const;

  QSettings& settings_;
  std::function<bool(Section)> section_offered_;
  std::function<bool(Extra)> extra_offered_;
  bool expanded_ = true;
  QTreeWidget* tree_;
  QWidget* footer_;
  QHBoxLayout* footer_layout_;
  QLabel* footer_label_;
  QToolButton* toggle_;
  std::map<Section, QTreeWidgetItem*> section_items_;
  std::map<Extra, QTreeWidgetItem*> extra_items_;
};

}  // namespace corvane::ui::window
