/*
 * Holds the lists of setups, components and filters and lets the user change them. reload() fills
 * the lists from the database and hands them to the rail; its entry_activated signal leads to
 * show_entry(), which looks the entry up in those lists and fills the dossier. Edits of a selected
 * entry follow one pattern: find the record, copy it, ask in a dialog, write within a session
 * scope, then call refresh_and_notify(). Each reload replaces the lists, so a pointer from one of
 * the selected_ methods must not be used after it.
 */
#include "ui/equipment/equipment_page.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "db/session.hpp"
#include "db/sqlite.hpp"
#include "domain/reference/frame_census.hpp"
#include "ui/equipment/equipment_browser.hpp"
#include "ui/equipment/equipment_detail.hpp"
#include "ui/equipment/equipment_dialogs.hpp"
#include "ui/equipment/equipment_texts.hpp"
#include "ui/equipment/filter_dialog.hpp"
#include "ui/equipment/setup_dialog.hpp"
#include "ui/guide/tours.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::ui::equipment {
namespace {

namespace eq = corvane::equipment;

QString tx(const char* text) { return QCoreApplication::translate("EquipmentPage", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }
std::string s(const QString& text) { return text.toStdString(); }

// Keeps an absent value absent: a missing note reaches save_alias() as nullopt and not as empty
// text.
std::optional<std::string> s(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return text->toStdString();
}

// The one hidden table over everything the rail lists.
std::vector<kit::Column> model_columns() {
  // Here and in the lambdas below, whatever is neither a setup nor a component is taken for a
  // filter. A fourth record type added in reload() would need a branch in each of them.
  const auto kind = [](const kit::Record& r) -> kit::Value {
    if (r.get_if<eq::SetupUsage>()) return text_of(SETUP);
    if (const auto* c = r.get_if<eq::EquipmentUsage>()) return c->kind;
    return text_of(FILTER);
  };
  const auto key = [](const kit::Record& r) -> kit::Value {
    // Setup id 7 becomes the text “7”, the form that show_entry() and selected_setup() compare
    // with.
    if (const auto* setup = r.get_if<eq::SetupUsage>()) return QString::number(setup->setup_id);
    if (const auto* c = r.get_if<eq::EquipmentUsage>()) return c->raw_name;
    return r.as<filters::FilterUsage>().raw_name;
  };
  const auto name = [](const kit::Record& r) -> kit::Value {
    if (const auto* setup = r.get_if<eq::SetupUsage>()) return setup->name;
    if (const auto* c = r.get_if<eq::EquipmentUsage>()) return c->display_name();
    return filter_name(r.as<filters::FilterUsage>());
  };
  const auto details = [](const kit::Record& r) -> kit::Value {
    if (const auto* setup = r.get_if<eq::SetupUsage>()) return details_line(*setup);
    if (const auto* c = r.get_if<eq::EquipmentUsage>()) return details_line(*c);
    return details_line(r.as<filters::FilterUsage>());
  };
  return {{.heading = QStringLiteral("Kind"), .value = kind},
          {.heading = QStringLiteral("Key"), .value = key},
          {.heading = QStringLiteral("Name"), .value = name},
          {.heading = QStringLiteral("Details"), .value = details}};
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A component's or filter's spellings: its list, or its own raw name when it has none.
std::vector<std::string> spellings_of(const std::vector<std::string>& raw_names, const std::string& raw_name) {
  return raw_names.empty() ? std::vector<std::string>{raw_name} : raw_names;
}

}  // namespace

EquipmentPage::EquipmentPage(QWidget* parent) : PageOf(parent) {
  // Starts without records. The constructor reads nothing from the database, so the rail stays
  // empty and the dossier shows its empty state until reload() runs.
  model_ = new kit::RecordTableModel(model_columns(), {}, {}, {}, this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG);
  layout->setSpacing(theme::SPACE_MD);
  layout->addWidget(new kit::PageHeader(
      tx("Equipment"), tx("Build named imaging setups and keep their cameras, telescopes and filters tidy."), this,
      tx("Capture planning")));

  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName(QStringLiteral("equipmentWorkspace"));
  splitter_->setProperty("component", "split-workspace");
  splitter_->setChildrenCollapsible(false);
  browser_ = new EquipmentBrowser(splitter_);
  browser_->setMinimumWidth(theme::LIST_RAIL_MIN);
  browser_->setMaximumWidth(theme::LIST_RAIL_MAX);
  detail_ = new EquipmentDetail(splitter_);
  splitter_->addWidget(browser_);
  splitter_->addWidget(detail_);
  // When the window grows, the rail keeps its width and the dossier takes the extra space. The
  // sizes below are only the starting division.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({360, 1050});
  layout->addWidget(splitter_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(theme::SPACE_SM);
  add_setup_ = new QPushButton(tx("Add setup…"), this);
  add_setup_->setProperty("component", "primary-action");
  add_setup_->setProperty(guide::ANCHOR_PROPERTY, QStringLiteral("equipment.setup"));
  add_component_ = new QPushButton(tx("Add component…"), this);
  add_filter_ = new QPushButton(tx("Add filter…"), this);
  add_filter_->setToolTip(tx("A filter no header names, for sessions whose header says nothing or the wrong thing."));
  buttons->addWidget(add_setup_);
  buttons->addWidget(add_component_);
  buttons->addWidget(add_filter_);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  connect(add_setup_, &QPushButton::clicked, this, &EquipmentPage::add_setup);
  connect(add_component_, &QPushButton::clicked, this, &EquipmentPage::add_component);
  connect(add_filter_, &QPushButton::clicked, this, &EquipmentPage::add_filter);
  // Has to be in place before the first set_records() call on the rail, because the entry that
  // becomes current there is announced through this signal.
  connect(browser_, &EquipmentBrowser::entry_activated, this, &EquipmentPage::show_entry);
  connect(detail_, &EquipmentDetail::edit_setup, this, &EquipmentPage::edit_setup);
  connect(detail_, &EquipmentDetail::delete_setup, this, &EquipmentPage::delete_setup);
  connect(detail_, &EquipmentDetail::confirm_name, this, &EquipmentPage::confirm_name);
  connect(detail_, &EquipmentDetail::forget_name, this, &EquipmentPage::forget_name);
  connect(detail_, &EquipmentDetail::describe_filter, this, &EquipmentPage::describe_filter);
  connect(detail_, &EquipmentDetail::merge_component, this, &EquipmentPage::merge_component);
  connect(detail_, &EquipmentDetail::merge_filter, this, &EquipmentPage::merge_filter);
}

void EquipmentPage::reload() {
  db::session_scope([this](db::Session& db) {
    setups_ = eq::setups(db);
    // One pass over the frames for every list below.
    const frame_census::FrameCensus census = frame_census::take(db);
    // The order follows the data: components_ is built from spellings_, camera_facts_ from
    // components_, and filters_ from filter_spellings_. Swapping a list with its source would
    // build it from the records of the previous reload.
    spellings_ = eq::usage(db, census);
    components_ = eq::inventory_usage(census, spellings_);
    camera_facts_ = eq::camera_header_inventory(census, components_);
    filter_spellings_ = filters::filter_usage(db, census);
    filters_ = filters::filter_inventory(census, filter_spellings_);
  });
  std::vector<kit::Record> records = kit::records(setups_);
  records.insert(records.end(), components_.begin(), components_.end());
  records.insert(records.end(), filters_.begin(), filters_.end());
  model_->set_records(std::move(records));
  // Comes after every list is filled and the session scope has ended. The rail can activate an
  // entry during this call, and show_entry() then searches the lists and may open a scope of its
  // own.
  browser_->set_records(setups_, components_, filters_);
  // With no entries the rail activates nothing, so without this line the dossier of an entry that
  // has just gone would stay on view.
  if (!browser_->current()) detail_->clear();
}

void EquipmentPage::show_entry(const QString& kind, const QString& key) {
  if (kind == text_of(SETUP)) {
    const auto found = std::find_if(setups_.begin(), setups_.end(),
                                    [&](const eq::SetupUsage& setup) { return QString::number(setup.setup_id) == key; });
    // A key that is not in the list empties the dossier instead of leaving the previous entry on
    // view. The filter and component branches do the same.
    if (found == setups_.end()) return detail_->clear();
    return detail_->show_setup(*found);
  }
  if (kind == text_of(FILTER)) {
    const auto found = std::find_if(filters_.begin(), filters_.end(),
                                    [&](const filters::FilterUsage& filter) { return q(filter.raw_name) == key; });
    if (found == filters_.end()) return detail_->clear();
    const std::vector<std::string> names = spellings_of(found->raw_names, found->raw_name);
    std::vector<filters::FilterUsage> spellings;
    // filters_ has one record per filter, filter_spellings_ one per spelling. A filter whose
    // raw_names are “Ha” and “H-alpha” collects the records of both; one with an empty list
    // collects the record of its own raw name.
    for (const auto& spelling : filter_spellings_) {
      if (contains(names, spelling.raw_name)) spellings.push_back(spelling);
    }
    return detail_->show_filter(*found, spellings);
  }
  const auto found = std::find_if(components_.begin(), components_.end(), [&](const eq::EquipmentUsage& component) {
    // Both halves of the pair have to match, because the same header text can occur under two
    // kinds, for instance as a telescope and as a mount.
    return q(component.kind) == kind && q(component.raw_name) == key;
  });
  if (found == components_.end()) return detail_->clear();
  const eq::EquipmentUsage& component = *found;
  eq::Suggestion suggestion;
  // Only an unresolved component costs a query. For a resolved one the default suggestion is
  // passed on, and the dossier does not read it.
  if (!component.resolved()) {
    suggestion = db::session_scope(
        [&](db::Session& db) { return eq::suggest(db, component.kind, component.raw_name); });
  }
  std::optional<eq::CameraHeaderValues> facts;
  if (component.kind == eq::INSTRUMENT) {
    // The facts are filed under the display name, not the raw name. A camera without an entry gets
    // empty values, which the dossier turns into a line saying that no details were found; other
    // kinds pass nullopt and get no such section.
    const auto fact = camera_facts_.find(component.display_name());
    facts = fact != camera_facts_.end() ? fact->second : eq::CameraHeaderValues{};
  }
  const std::vector<std::string> names = spellings_of(component.raw_names, component.raw_name);
  std::vector<eq::EquipmentUsage> spellings;
  for (const auto& spelling : spellings_) {
    // A name without frames, such as one entered through add_component(), is no header spelling
    // and is left out. If nothing else remains, the dossier says that the name occurs in no frame
    // header.
    if (spelling.kind == component.kind && spelling.frames > 0 && contains(names, spelling.raw_name))
      spellings.push_back(spelling);
  }
  std::vector<eq::SetupUsage> using_it;
  for (const auto& setup : setups_) {
    // A setup refers to its parts by name, so the display name is what links them. A match in
    // either field is enough, and a setup with the name in both is still added once.
    if (setup.camera_name == component.display_name() || setup.telescope_name == component.display_name())
      using_it.push_back(setup);
  }
  detail_->show_component(component, spellings, using_it, suggestion, facts);
}

// The pointer leads into setups_ and holds only until the next reload. It is null when nothing is
// current, when the current entry is of another kind, or when its id is not in the list.
const eq::SetupUsage* EquipmentPage::selected_setup() const {
  const auto current = browser_->current();
  if (!current || current->first != text_of(SETUP)) return nullptr;
  for (const auto& setup : setups_) {
    if (QString::number(setup.setup_id) == current->second) return &setup;
  }
  return nullptr;
}

const eq::EquipmentUsage* EquipmentPage::selected_component() const {
  const auto current = browser_->current();
  if (!current) return nullptr;
  // The kind is compared for each record rather than once at the top, since components come in
  // several kinds.
  for (const auto& component : components_) {
    if (q(component.kind) == current->first && q(component.raw_name) == current->second) return &component;
  }
  return nullptr;
}

const filters::FilterUsage* EquipmentPage::selected_filter() const {
  const auto current = browser_->current();
  if (!current || current->first != text_of(FILTER)) return nullptr;
  for (const auto& filter : filters_) {
    if (q(filter.raw_name) == current->second) return &filter;
  }
  return nullptr;
}

QStringList EquipmentPage::component_choices(std::string_view kind) const {
  std::set<std::string> seen;
  std::vector<std::string> names;
  for (const auto& component : components_) {
    const std::string& name = component.display_name();
    // Skips empty names and takes each display name once, so two components shown under the same
    // name give one choice. The comparison is exact: “Cam a” and “Cam A” both stay.
    if (component.kind == kind && !name.empty() && seen.insert(name).second) names.push_back(name);
  }
  // Sorting by the casefolded form puts “alpha” before “Zeta”, where plain byte order would put
  // capitals first. Names that differ only in case compare as equal, and the stable sort leaves
  // them in the order of components_.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return casefold(a) < casefold(b); });
  QStringList out;
  for (const auto& name : names) out << q(name);
  return out;
}

// Reloads before it emits, so that whoever reacts to changed() finds this page with its new lists.
// It ends the life of pointers into the old ones; callers therefore work on copies and select an
// entry only afterwards.
void EquipmentPage::refresh_and_notify() {
  reload();
  emit changed();
}

// Setups ---------------------------------------------------------------------------------------

bool EquipmentPage::store_setup(const SetupDialog& dialog, std::optional<int64_t> setup_id) {
  // Serves adding and editing alike: without a `setup_id` a new setup is stored, with one the
  // existing setup is meant. Returns true only after the setup was saved and the page reloaded.
  const eq::SetupInput input{.name = s(dialog.name()),
                             .camera_name = s(dialog.camera()),
                             .telescope_name = s(dialog.telescope()),
                             .color = s(dialog.color()),
                             .sensor_width_px = dialog.sensor_width_px(),
                             .sensor_height_px = dialog.sensor_height_px(),
                             .pixel_size_um = dialog.pixel_size_um(),
                             .focal_reducer = dialog.focal_reducer(),
                             .setup_id = setup_id};
  QString refusal;
  std::optional<int64_t> stored;
  // `stored` stays empty when one of these two refusals is thrown, and that is the test for
  // failure below. Other exceptions are not caught here and go on to the caller.
  try {
    stored = db::session_scope([&](db::Session& db) { return eq::save_setup(db, input).id; });
  } catch (const ValueError& refused) {
    refusal = q(refused.message());
  } catch (const db::IntegrityError& refused) {
    refusal = q(refused.message());
  }
  if (!stored) {
    // The name may have been taken since the list was read; say so in the person's words.
    const auto now = db::session_scope([](db::Session& db) { return eq::setups(db); });
    const bool taken = std::any_of(now.begin(), now.end(), [&](const eq::SetupUsage& other) {
      // The setup being edited must not count as its own rival. For a new one the id falls back to
      // 0, so every stored setup with another id is compared.
      return other.name == input.name && other.setup_id != setup_id.value_or(0);
    });
    kit::show_message(this, QMessageBox::Information, tx("Setup not saved"),
                      taken ? tx("A setup with this name already exists.") : refusal);
    return false;
  }
  refresh_and_notify();
  // Uses the id that came back from saving, since a new setup had none before.
  browser_->select(text_of(SETUP), QString::number(*stored));
  return true;
}

void EquipmentPage::add_setup() {
  QStringList taken;
  for (const auto& setup : setups_) taken << q(setup.name);
  SetupDialog dialog(component_choices(eq::INSTRUMENT), component_choices(eq::TELESCOPE), std::nullopt, this,
                     camera_facts_, taken);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  store_setup(dialog, std::nullopt);
}

void EquipmentPage::edit_setup() {
  const eq::SetupUsage* selected = selected_setup();
  if (!selected) return;
  // A copy, because the dialog runs an event loop in which a reload could replace setups_ and
  // leave `selected` dangling. The id is needed again after the dialog closes.
  const eq::SetupUsage setup = *selected;
  QStringList taken;
  for (const auto& other : setups_) {
    // The setup's own name is not handed over as taken; otherwise leaving the name unchanged would
    // look like a clash.
    if (other.setup_id != setup.setup_id) taken << q(other.name);
  }
  SetupDialog dialog(component_choices(eq::INSTRUMENT), component_choices(eq::TELESCOPE), setup, this, camera_facts_,
                     taken);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  store_setup(dialog, setup.setup_id);
}

void EquipmentPage::delete_setup() {
  const eq::SetupUsage* selected = selected_setup();
  if (!selected) return;
  // The id is copied now because it is used after the message box has run its event loop;
  // `selected` itself is read only before that.
  const int64_t id = selected->setup_id;
  QMessageBox box(QMessageBox::Question, tx("Delete setup?"),
                  window::fill(tx("Delete {name}? Existing sessions keep their raw camera and telescope information but "
                                  "lose this setup assignment."),
                               {{QStringLiteral("name"), q(selected->name)}}),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setTextFormat(Qt::PlainText);
  // Enter alone answers No, and any answer but the Yes button leaves the setup as it is.
  box.setDefaultButton(QMessageBox::No);
  if (kit::exec_message_box(box) != box.button(QMessageBox::Yes)) return;
  db::session_scope([id](db::Session& db) { eq::delete_setup(db, id); });
  refresh_and_notify();
}

// Components -----------------------------------------------------------------------------------

void EquipmentPage::confirm_name() {
  const eq::EquipmentUsage* selected = selected_component();
  // Repeats the condition under which the dossier offers the button: a merged component has
  // several spellings, and the alias below is saved for a single raw name.
  if (!selected || selected->merged()) return;
  const eq::EquipmentUsage component = *selected;
  // Asked again rather than kept from show_entry(), so the dialog argues from what the database
  // holds now.
  const eq::Suggestion suggestion =
      db::session_scope([&](db::Session& db) { return eq::suggest(db, component.kind, component.raw_name); });
  EquipmentDialog dialog(component, suggestion, this);
  if (kit::exec_dialog(dialog) != QDialog::Accepted || dialog.name().isEmpty()) return;
  db::session_scope([&](db::Session& db) {
    // The alias is filed under the kind and the raw name; the dialog supplies the name to show and
    // the optional note. The header spelling itself is only the key and is not changed.
    eq::save_alias(db, component.kind, component.raw_name, s(dialog.name()), s(dialog.note()));
  });
  refresh_and_notify();
}

void EquipmentPage::forget_name() {
  const eq::EquipmentUsage* selected = selected_component();
  if (!selected || !selected->resolved()) return;
  const eq::EquipmentUsage component = *selected;
  // Removes the alias by the same kind and raw name under which confirm_name() saves it.
  db::session_scope([&](db::Session& db) { eq::delete_alias(db, component.kind, component.raw_name); });
  refresh_and_notify();
}

void EquipmentPage::add_component() {
  NewEquipmentDialog dialog(this);
  if (kit::exec_dialog(dialog) != QDialog::Accepted || dialog.name().isEmpty()) return;
  const std::string kind = s(dialog.kind());
  const std::string name = s(dialog.name());
  // With no header spelling to start from, the name serves as both sides of the alias: “Scope A”
  // is filed under “Scope A”. That is why the rail can be asked for the same text as the key
  // below.
  db::session_scope([&](db::Session& db) { eq::save_alias(db, kind, name, name); });
  refresh_and_notify();
  browser_->select(q(kind), q(name));
}

std::optional<int> EquipmentPage::choose_target(const QString& title, const QString& source, const QStringList& items) {
  QInputDialog chooser(this);
  chooser.setWindowTitle(title);
  chooser.setLabelText(window::fill(tx("Merge “{source}” into:"), {{QStringLiteral("source"), source}}));
  chooser.setComboBoxItems(items);
  chooser.setComboBoxEditable(false);
  // Reads the first item, so `items` must not be empty. Both callers return beforehand when they
  // have no candidates.
  chooser.setTextValue(items.front());
  if (kit::exec_dialog(chooser) != QDialog::Accepted) return std::nullopt;
  // The chosen text is turned into its position in `items`, which the callers use as an index into
  // their candidates. The two lists must therefore be built in the same order.
  const qsizetype index = items.indexOf(chooser.textValue());
  if (index < 0) return std::nullopt;
  return static_cast<int>(index);
}

bool EquipmentPage::confirm_merge(const QString& source, const QString& target) {
  QMessageBox box(QMessageBox::Question, tx("Merge components?"),
                  window::fill(tx("Merge “{source}” into “{target}”? Header values stay unchanged; CORVANE will treat "
                                  "both as one component."),
                               {{QStringLiteral("source"), source}, {QStringLiteral("target"), target}}),
                  QMessageBox::Yes | QMessageBox::No, this);
  // The names can come from headers, so they are shown as written and not read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  return kit::exec_message_box(box) == box.button(QMessageBox::Yes);
}

void EquipmentPage::merge_component() {
  const eq::EquipmentUsage* selected = selected_component();
  if (!selected) return;
  const eq::EquipmentUsage source = *selected;
  std::vector<eq::EquipmentUsage> candidates;
  for (const auto& component : components_) {
    // Only components of the same kind qualify, so a camera cannot be merged into a telescope. The
    // source itself is left out by its raw name.
    if (component.kind == source.kind && component.raw_name != source.raw_name) candidates.push_back(component);
  }
  if (candidates.empty()) {
    kit::show_message(this, QMessageBox::Information, tx("Merge component"),
                      tx("There is no other component of this type to merge into."));
    return;
  }
  QStringList items;
  for (const auto& candidate : candidates) items << q(candidate.display_name());
  const auto chosen = choose_target(tx("Merge component"), q(source.display_name()), items);
  if (!chosen) return;
  // Copied like the source, since the confirmation runs another event loop and the raw name is
  // needed after the reload.
  const eq::EquipmentUsage target = candidates[static_cast<size_t>(*chosen)];
  if (!confirm_merge(q(source.display_name()), q(target.display_name()))) return;
  db::session_scope([&](db::Session& db) {
    // Components are merged by display name, whereas merge_filter() passes raw names. Swapping the
    // two arguments would reverse the direction of the merge.
    eq::merge_components(db, source.kind, source.display_name(), target.display_name());
  });
  refresh_and_notify();
  // The source may no longer have an entry of its own, so the target is made current explicitly.
  browser_->select(q(target.kind), q(target.raw_name));
}

// Filters --------------------------------------------------------------------------------------

void EquipmentPage::add_filter() {
  QStringList taken;
  // Goes through the spellings and not filters_, so names that were merged into another filter
  // count as taken too. An empty raw name is no name that could clash.
  for (const auto& spelling : filter_spellings_) {
    if (!spelling.raw_name.empty()) taken << q(spelling.raw_name);
  }
  FilterDialog dialog(filters::FilterUsage{}, this, true, taken);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  const std::string name = s(dialog.filter_name());
  const filters::Description values = dialog.result_values();
  db::FilterDefinition created;
  // The list of taken names is only as new as the last reload, so the database can still refuse a
  // duplicate. The message then replaces the reload, and the page stays as it was.
  try {
    created = db::session_scope([&](db::Session& db) { return filters::create_filter(db, name, values); });
  } catch (const filters::FilterExists&) {
    kit::show_message(this, QMessageBox::Information, tx("New filter"), tx("A filter with this name already exists."));
    return;
  }
  refresh_and_notify();
  // Takes the key from the stored definition rather than from the typed name, so the selection
  // follows what was really saved.
  browser_->select(text_of(FILTER), q(created.raw_name));
}

void EquipmentPage::describe_filter() {
  const filters::FilterUsage* selected = selected_filter();
  if (!selected) return;
  // Copied because the raw name is the key for saving after the dialog has closed.
  const filters::FilterUsage filter = *selected;
  FilterDialog dialog(filter, this);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  const filters::Description values = dialog.result_values();
  db::session_scope([&](db::Session& db) { filters::save_definition(db, filter.raw_name, values); });
  refresh_and_notify();
}

void EquipmentPage::merge_filter() {
  const filters::FilterUsage* selected = selected_filter();
  if (!selected) return;
  const filters::FilterUsage source = *selected;
  std::vector<filters::FilterUsage> candidates;
  for (const auto& filter : filters_) {
    // Filters have no kinds to keep apart, so every filter but the source is a candidate.
    if (filter.raw_name != source.raw_name) candidates.push_back(filter);
  }
  if (candidates.empty()) {
    kit::show_message(this, QMessageBox::Information, tx("Merge filter"), tx("There is no other filter to merge into."));
    return;
  }
  QStringList items;
  for (const auto& candidate : candidates) items << filter_name(candidate);
  const auto chosen = choose_target(tx("Merge filter"), filter_name(source), items);
  if (!chosen) return;
  const filters::FilterUsage target = candidates[static_cast<size_t>(*chosen)];
  if (!confirm_merge(filter_name(source), filter_name(target))) return;
  db::session_scope([&](db::Session& db) { filters::merge_filters(db, source.raw_name, target.raw_name); });
  refresh_and_notify();
  browser_->select(text_of(FILTER), q(target.raw_name));
}

void add_equipment_workspace(window::Workspaces& workspaces) {
  // Registers a factory rather than a page: the page is made when the lambda is called, with the
  // parent it is given, and that parent owns it.
  workspaces.add(window::Section::FILTERS,
                 [](const window::PageContext&, QWidget* parent) -> window::Page* { return new EquipmentPage(parent); });
}

}  // namespace corvane::ui::equipment
