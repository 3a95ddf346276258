/*
 * Fills a rail with a tree of equipment entries grouped under headings and reports which one is
 * chosen. set_records turns setups, components and filters into common entries, rebuilds the tree
 * and then restores the earlier choice or falls back to the first entry. Each tree item carries
 * its kind and key as data, and find uses that pair to locate an entry again after a rebuild.
 * Choices made by the user, by select and by set_records all end in on_current_changed, which
 * stores the pair and emits entry_activated.
 */
#include "ui/equipment/equipment_browser.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "ui/equipment/equipment_texts.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/text.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::equipment {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("EquipmentBrowser", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr int KIND_ROLE = Qt::UserRole;
constexpr int KEY_ROLE = Qt::UserRole + 1;

QLabel* caption(const QString& text, const QString& role, const QString& tone = {}) {
  auto* label = new QLabel(text);
  // Plain text keeps Qt from interpreting markup-like characters in the text as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setProperty("role", role);
  if (!tone.isEmpty()) label->setProperty("tone", tone);
  return label;
}

}  // namespace

EquipmentBrowser::EquipmentBrowser(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("equipmentBrowser"));
  setProperty("component", "browser-rail");
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD);
  column->setSpacing(theme::SPACE_MD);
  column->addWidget(caption(tx("Equipment"), QStringLiteral("lead")));

  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("equipmentTree"));
  tree_->setAccessibleName(tx("Equipment"));
  tree_->setProperty("component", "browser-tree");
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setIndentation(14);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree_->setColumnCount(1);
  column->addWidget(tree_, 1);
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem*) { on_current_changed(item); });
}

void EquipmentBrowser::set_records(const std::vector<corvane::equipment::SetupUsage>& setups,
                                   const std::vector<corvane::equipment::EquipmentUsage>& components,
                                   const std::vector<filters::FilterUsage>& filters) {
  std::map<QString, std::vector<Entry>> groups;
  for (const auto& setup : setups) {
    // The key is the id rather than the name, so a renamed setup is still found as the remembered
    // entry.
    groups[text_of(SETUP)].push_back(
        {QString::number(setup.setup_id), q(setup.name), true, details_line(setup), false});
  }
  for (const auto& component : components) {
    groups[q(component.kind)].push_back({q(component.raw_name), q(component.display_name()), component.resolved(),
                                         details_line(component), component.is_mount()});
  }
  // operator[] creates this group even when there are no filters; the emptiness test further down
  // keeps it from getting a heading. The reference stays valid because map insertions do not move
  // elements.
  std::vector<Entry>& filter_entries = groups[text_of(FILTER)];
  for (const auto& filter : filters) {
    filter_entries.push_back({q(filter.raw_name), filter_name(filter), filter.assigned(), details_line(filter), false});
  }
  keep_filter_order(filter_entries);

  // Copied before current_ is reset below, since it is the only record of the choice once the tree
  // items are deleted.
  const std::optional<EntryKey> remembered = current_;
  {
    // Clearing the tree changes its current item, which would otherwise run on_current_changed in
    // the middle of the rebuild. The block ends with this scope, so the final selection below is
    // announced normally.
    const QSignalBlocker quiet(tree_);
    tree_->clear();
    // GROUP_ORDER sets the order of the headings, not the map's sorting; a kind that is not in it
    // is not shown.
    for (std::string_view kind : GROUP_ORDER) {
      const auto found = groups.find(text_of(kind));
      if (found != groups.end() && !found->second.empty()) add_group(found->first, found->second);
    }
  }
  // If no entry is left to select, the page has no current entry and entry_activated is not
  // emitted.
  current_.reset();
  QTreeWidgetItem* target = remembered ? find(*remembered) : nullptr;
  if (!target) {
    for (int i = 0; i < tree_->topLevelItemCount() && !target; ++i) {
      if (tree_->topLevelItem(i)->childCount() > 0) target = tree_->topLevelItem(i)->child(0);
    }
  }
  if (target) {
    // Goes through currentItemChanged, so entry_activated is emitted after a refill even when the
    // same entry is restored, and listeners get to show the new data.
    tree_->setCurrentItem(target);
  }
}

// Keeps filters in the place where they were first seen, however the incoming order changes. With
// "A", "B" remembered and "B", "C", "A" coming in, the places are 1, 2 and 0, so the result is
// "A", "B", "C", and "C" is appended to the memory. Keys are never removed here, so a filter that
// disappears and returns gets its old place back.
void EquipmentBrowser::keep_filter_order(std::vector<Entry>& entries) {
  std::map<QString, std::size_t> place;
  for (std::size_t i = 0; i < filter_order_.size(); ++i) place.emplace(filter_order_[i], i);
  const std::size_t unknown = filter_order_.size();
  // All new keys share the place after the last known one; the stable sort leaves them in their
  // incoming order.
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    const auto at = [&](const Entry& e) {
      const auto found = place.find(e.key);
      return found == place.end() ? unknown : found->second;
    };
    return at(a) < at(b);
  });
  for (const Entry& entry : entries)
    if (!place.contains(entry.key)) filter_order_.push_back(entry.key);
}

void EquipmentBrowser::add_group(const QString& kind, const std::vector<Entry>& entries) {
  const QString group = group_label(kind);
  auto* heading = new QTreeWidgetItem(tree_, {QStringLiteral("%1 (%2)").arg(group).arg(entries.size())});
  // Without the selectable flag a heading cannot be selected as if it were an entry.
  heading->setFlags(Qt::ItemIsEnabled);
  heading->setExpanded(true);
  for (const Entry& entry : entries) {
    auto* item = new QTreeWidgetItem(heading);
    // The untranslated kind is stored, not the label of the heading, because find compares it with
    // the kind passed to select.
    item->setData(0, KIND_ROLE, kind);
    item->setData(0, KEY_ROLE, entry.key);
    // The item has no text of its own, as a widget draws the row, so assistive technology needs
    // this one.
    item->setData(0, Qt::AccessibleTextRole, entry.name + QStringLiteral(", ") + group);
    item->setToolTip(0, kit::plain_tooltip(entry.details));
    QWidget* row = row_widget(entry);
    // An item does not take its height from a widget placed on it, so the hint is measured from
    // the finished row. setItemWidget then hands the row to the tree, which deletes it with the
    // item.
    item->setSizeHint(0, kit::tree_row_hint(row));
    tree_->setItemWidget(item, 0, row);
  }
}

QWidget* EquipmentBrowser::row_widget(const Entry& entry) const {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("equipmentBrowserRow"));
  row->setProperty("component", "browser-row");
  row->setAccessibleName(entry.name);
  // Clicks pass through the row to the tree beneath; otherwise the widget would receive them and
  // the item would not be selected.
  row->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(theme::SPACE_SM, theme::SPACE_XS, theme::SPACE_SM, theme::SPACE_XS);
  column->setSpacing(theme::SPACE_HAIR);

  auto* first = new QHBoxLayout;
  first->setSpacing(theme::SPACE_SM);
  // A filled dot marks a described entry: always for setups, for components when resolved and for
  // filters when assigned.
  first->addWidget(caption(entry.described ? QStringLiteral("●") : QStringLiteral("○"), QStringLiteral("caption"),
                           entry.described ? QStringLiteral("good") : QStringLiteral("muted")));
  auto* name = new kit::ElidedLabel(entry.name);
  name->setProperty("role", "strong");
  first->addWidget(name, 1);
  if (entry.mount) first->addWidget(caption(tx("mount?"), QStringLiteral("caption"), QStringLiteral("warning")));
  column->addLayout(first);

  auto* details = new kit::ElidedLabel(entry.details);
  details->setProperty("role", "caption");
  column->addWidget(details);
  return row;
}

// Both parts must match, since a key is not unique across kinds: a setup with id 7 and a filter
// named "7" share the key "7". Headings are never returned.
QTreeWidgetItem* EquipmentBrowser::find(const EntryKey& pair) const {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* group = tree_->topLevelItem(i);
    for (int j = 0; j < group->childCount(); ++j) {
      QTreeWidgetItem* item = group->child(j);
      if (item->data(0, KIND_ROLE).toString() == pair.first && item->data(0, KEY_ROLE).toString() == pair.second)
        return item;
    }
  }
  return nullptr;
}

// Returns false and leaves the selection alone when the pair is not in the tree. Otherwise
// entry_activated is emitted in both branches; setting an item that is already current would raise
// no change signal, hence the direct call.
bool EquipmentBrowser::select(const QString& kind, const QString& key) {
  QTreeWidgetItem* item = find({kind, key});
  if (!item) return false;
  if (tree_->currentItem() == item) {
    on_current_changed(item);  // already current: shown again all the same
  } else {
    tree_->setCurrentItem(item);
  }
  tree_->scrollToItem(item);
  return true;
}

std::optional<EntryKey> EquipmentBrowser::current() const { return current_; }

void EquipmentBrowser::on_current_changed(QTreeWidgetItem* item) {
  // The item is null when the tree loses its current item. In both cases current_ keeps the last
  // real entry.
  if (!item || !item->parent()) return;  // a heading never becomes an entry
  // Stored before the signal goes out, so a listener that calls current() already gets the new
  // entry.
  current_ = EntryKey{item->data(0, KIND_ROLE).toString(), item->data(0, KEY_ROLE).toString()};
  emit entry_activated(current_->first, current_->second);
}

}  // namespace corvane::ui::equipment
