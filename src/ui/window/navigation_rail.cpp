/*
 * Shows the offered workspaces and tours as tree items, either with texts under group headers or
 * as bare icons. A rebuild discards all items and makes them anew from the two callbacks that say
 * what is offered, filling the maps that later lookups by section or tour use. Each entry carries
 * its value in ENTRY_ROLE, and the tree's signals are translated from that value into
 * section_chosen or extra_clicked. Until the first rebuild the maps are empty, so select returns
 * false and entry_rect gives nothing.
 */
#include "ui/window/navigation_rail.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QSettings>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/theme/icons.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::window {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("MainWindow", text); }

// The tree paints the indentation left of a child row with the row's item look, so a selected
// entry would show a second, narrow marker there; each row is painted from its own edge only.
class RailTree : public QTreeWidget {
 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The depth is the number of ancestors: 0 for a group header or a collapsed entry, 1 for an
    // entry under a header. With an indentation of 12, a row at depth 1 is clipped to start 12
    // pixels further right.
    int depth = 0;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) ++depth;
    // The save and restore keep this row's clip from narrowing the rows painted after it with the
    // same painter.
    painter->save();
    if (depth > 0) painter->setClipRect(option.rect.adjusted(indentation() * depth, 0, 0, 0), Qt::IntersectClip);
    QTreeWidget::drawRow(painter, option, index);
    painter->restore();
  }
};

}  // namespace

NavigationRail::NavigationRail(QSettings& settings, std::function<bool(Section)> section_offered,
                               std::function<bool(Extra)> extra_offered, QWidget* parent)
    : QDockWidget(tx("Navigation"), parent),
      settings_(settings),
      section_offered_(std::move(section_offered)),
      extra_offered_(std::move(extra_offered)) {
  expanded_ = settings_.value(EXPANDED_SETTING, true).toBool();

  tree_ = new RailTree;
  tree_->setObjectName(QStringLiteral("mainNavigation"));
  tree_->setAccessibleName(tx("Navigation"));
  tree_->setColumnCount(1);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(false);
  tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree_->setUniformRowHeights(true);
  tree_->setIndentation(0);
  tree_->setIconSize(QSize(ICON_SIZE, ICON_SIZE));
  // Sections follow the current item, so keyboard moves and select() switch workspaces as a click
  // does. Tours listen to clicks instead: moving onto one with the keys does not start it, and
  // clicking it again while it is current still does.
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { on_current_changed(current); });
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { on_clicked(item); });

  auto* shell = new QWidget;
  shell->setObjectName(QStringLiteral("navigationShell"));
  auto* shell_layout = new QVBoxLayout(shell);
  shell_layout->setContentsMargins(0, 0, 0, 0);
  shell_layout->setSpacing(0);
  shell_layout->addWidget(tree_, 1);

  footer_ = new QWidget;
  footer_->setObjectName(QStringLiteral("navigationFooter"));
  footer_->setProperty("component", QStringLiteral("navigation-footer"));
  footer_->setAttribute(Qt::WA_StyledBackground, true);
  footer_layout_ = new QHBoxLayout(footer_);
  footer_layout_->setSpacing(theme::SPACE_SM);
  footer_label_ = new QLabel(tx("Navigation"));
  footer_label_->setObjectName(QStringLiteral("navigationFooterLabel"));
  footer_label_->setProperty("role", QStringLiteral("label"));
  footer_layout_->addWidget(footer_label_);
  footer_layout_->addStretch(1);
  toggle_ = new QToolButton;
  toggle_->setObjectName(QStringLiteral("navigationToggle"));
  toggle_->setFixedSize(theme::SPACE_XXL, theme::SPACE_XXL);
  connect(toggle_, &QToolButton::clicked, this, [this] { set_expanded(!expanded_); });
  footer_layout_->addWidget(toggle_);
  shell_layout->addWidget(footer_);

  // QMainWindow saves and restores dock state by object name, so a changed name no longer matches
  // a stored layout.
  setObjectName(QStringLiteral("navigation"));
  setAllowedAreas(Qt::LeftDockWidgetArea);
  setFeatures(QDockWidget::NoDockWidgetFeatures);
  // An empty widget takes the place of the dock's title bar; with no dock features set, the rail
  // cannot be closed, moved or floated.
  setTitleBarWidget(new QWidget);
  setWidget(shell);
  // Needs the footer's layout, label and toggle, so it comes after they are built. The tree's own
  // widths are left to rebuild.
  apply_mode();
}

void NavigationRail::rebuild() {
  // Must be read before clear(), which deletes the items it is read from.
  const std::optional<Section> current = current_section();
  // Clearing and refilling moves the current item several times; with the tree's signals blocked
  // until the method returns, none of this reaches on_current_changed and no workspace is
  // switched.
  const QSignalBlocker blocker(tree_);
  tree_->clear();
  // The maps hold plain pointers to items that clear() has just deleted, so they are emptied
  // before anything can look one up.
  section_items_.clear();
  extra_items_.clear();
  tree_->setMinimumWidth(expanded_ ? theme::NAV_RAIL_MIN : theme::NAV_RAIL_COLLAPSED);
  tree_->setMaximumWidth(expanded_ ? theme::NAV_TREE_MAX : theme::NAV_RAIL_COLLAPSED);
  tree_->setIndentation(expanded_ ? theme::NAV_INDENT : 0);

  for (const RailGroup& group : rail_groups()) {
    std::vector<Entry> offered;
    for (const Entry& entry : group.entries) {
      const bool on = std::visit(
          [this](auto value) {
            // An entry is either a Section or an Extra, and each callback takes only its own type;
            // the compile-time branch drops the call that would not fit.
            if constexpr (std::is_same_v<decltype(value), Section>) return section_offered_(value);
            else return extra_offered_(value);
          },
          entry);
      if (on) offered.push_back(entry);
    }
    // A group with nothing on offer is left out whole, so no header stands without entries.
    if (offered.empty()) continue;
    QTreeWidgetItem* header = nullptr;
    // Collapsed, there are no headers and the entries become top-level items, which matches the
    // zero indentation set above.
    if (expanded_) {
      header = new QTreeWidgetItem(tree_);
      header->setText(0, tx(group.label).toUpper());
      header->setData(0, GROUP_ROLE, QString::fromLatin1(GROUP_MARKER));
      // Enabled but not selectable, so a header keeps its normal look without ever being marked as
      // chosen.
      header->setFlags(Qt::ItemIsEnabled);
      header->setForeground(0, theme::TEXT_MUTED);
      QFont font = tree_->font();
      font.setBold(true);
      font.setPixelSize(theme::FONT_LABEL);
      header->setFont(0, font);
    }
    for (const Entry& entry : offered) {
      QTreeWidgetItem* item = make_entry(entry);
      // Adding the item hands its ownership to the header or the tree; the maps only refer to it.
      if (header) header->addChild(item);
      else tree_->addTopLevelItem(item);
    }
    if (header) header->setExpanded(true);
  }

  // When the earlier section is no longer offered, nothing is current. As signals are still
  // blocked, the rail's owner hears nothing of it and has to choose another section itself.
  if (current && section_items_.contains(*current)) tree_->setCurrentItem(section_items_.at(*current));
  else tree_->setCurrentItem(nullptr);
}

// Makes an item that belongs to no tree yet and records it in the map for its kind; the caller
// must add it to the tree. Without texts in collapsed mode, the tooltip is what names the entry.
QTreeWidgetItem* NavigationRail::make_entry(const Entry& entry) {
  auto* item = new QTreeWidgetItem;
  item->setTextAlignment(0, expanded_ ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
  if (const auto* section = std::get_if<Section>(&entry)) {
    item->setText(0, expanded_ ? label(*section) : QString());
    item->setData(0, ENTRY_ROLE, value(*section));
    item->setToolTip(0, section_tooltip(*section));
    item->setIcon(0, icons::navigation_icon(icon_kind(*section)));
    section_items_[*section] = item;
  } else {
    const Extra extra = std::get<Extra>(entry);
    item->setText(0, expanded_ ? label(extra) : QString());
    item->setData(0, ENTRY_ROLE, value(extra));
    item->setToolTip(0, tooltip(extra));
    item->setIcon(0, icons::navigation_icon(icon_kind(extra)));
    // A tour is an action rather than a place, so it can be clicked but not selected.
    item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    extra_items_[extra] = item;
  }
  return item;
}

QString NavigationRail::section_tooltip(Section section) const {
  // Only the first SHORTCUT_SECTIONS positions have a Ctrl+number key. A section at position 3
  // within that limit gets its label followed by "(Ctrl+3)"; one beyond it gets the label alone.
  if (position(section) > SHORTCUT_SECTIONS) return label(section);
  return label(section) + QStringLiteral("  (Ctrl+%1)").arg(position(section));
}

void NavigationRail::set_expanded(bool expanded) {
  if (expanded == expanded_) return;
  // Set before the calls below, since rebuild and apply_mode both read it. The signal goes last,
  // when the rail already has its new shape.
  expanded_ = expanded;
  settings_.setValue(EXPANDED_SETTING, expanded_);
  rebuild();
  apply_mode();
  emit expanded_changed(expanded_);
}

void NavigationRail::apply_mode() {
  setMinimumWidth(expanded_ ? theme::NAV_RAIL_MIN : theme::NAV_RAIL_COLLAPSED);
  setMaximumWidth(expanded_ ? theme::NAV_DOCK_MAX : theme::NAV_DOCK_COLLAPSED_MAX);
  const int side = expanded_ ? theme::SPACE_MD : theme::SPACE_LG;
  footer_layout_->setContentsMargins(side, theme::SPACE_SM, side, theme::SPACE_SM);
  footer_label_->setVisible(expanded_);
  toggle_->setText(expanded_ ? QStringLiteral("‹") : QStringLiteral("›"));
  toggle_->setToolTip(expanded_ ? tx("Collapse navigation") : tx("Expand navigation"));
  toggle_->setAccessibleName(toggle_->toolTip());
}

// Changing the current item sends section_chosen before this returns, so receivers have already
// run when the caller goes on. True with no signal means the section was current already.
bool NavigationRail::select(Section section) {
  QTreeWidgetItem* target = item(section);
  if (!target) return false;
  if (tree_->currentItem() != target) tree_->setCurrentItem(target);
  return true;
}

std::optional<Section> NavigationRail::current_section() const {
  const QTreeWidgetItem* current = tree_->currentItem();
  if (!current) return std::nullopt;
  return section_from_value(current->data(0, ENTRY_ROLE).toString());
}

QTreeWidgetItem* NavigationRail::item(Section section) const {
  const auto found = section_items_.find(section);
  return found == section_items_.end() ? nullptr : found->second;
}

QTreeWidgetItem* NavigationRail::item(Extra extra) const {
  const auto found = extra_items_.find(extra);
  return found == extra_items_.end() ? nullptr : found->second;
}

void NavigationRail::set_counts(const std::map<Section, int>& counts) {
  for (const auto& [section, item] : section_items_) {
    const auto found = counts.find(section);
    const int count = found == counts.end() ? 0 : found->second;
    // A count of 12 gives "label (12)"; zero, or a section missing from the map, gives the bare
    // label.
    item->setToolTip(0, count > 0 ? QStringLiteral("%1 (%2)").arg(label(section)).arg(count) : label(section));
  }
}

std::optional<QRect> NavigationRail::entry_rect(const QString& name, const QWidget& target) const {
  QTreeWidgetItem* entry = nullptr;
  // The name is tried as a tour first, and as a section only when no tour has it.
  if (const auto extra = extra_from_value(name)) entry = item(*extra);
  else if (const auto section = section_from_value(name)) entry = item(*section);
  if (!entry) return std::nullopt;
  // The tree may put off its layout after a rebuild; doing it now gives the rectangle of the items
  // as they are.
  tree_->doItemsLayout();
  const QRect rect = tree_->visualItemRect(entry);
  if (rect.isEmpty()) return std::nullopt;
  // The rectangle is in viewport coordinates, and mapTo requires the target to be an ancestor of
  // the viewport, such as the main window.
  return QRect(tree_->viewport()->mapTo(&target, rect.topLeft()), rect.size());
}

void NavigationRail::on_current_changed(QTreeWidgetItem* current) {
  // There is no current item when the selection is cleared, and then no section is announced.
  if (!current) return;
  if (const auto section = section_from_value(current->data(0, ENTRY_ROLE).toString())) emit section_chosen(*section);
}

void NavigationRail::on_clicked(QTreeWidgetItem* item) {
  if (!item) return;
  if (const auto extra = extra_from_value(item->data(0, ENTRY_ROLE).toString())) emit extra_clicked(*extra);
}

}  // namespace corvane::ui::window
