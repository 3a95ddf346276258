/*
 * Lists the stored analysis profiles beside a summary of the selected one, and lets the user
 * create, edit, duplicate and delete them. An action opens a modal dialog, writes in a database
 * session, then refills the list and emits changed. List items carry only the profile id, which is
 * looked up in profiles_, the copy of the last reading. Both are replaced together in fill, which
 * also refreshes the detail side. The constructor reads no profiles, so the list stays empty until
 * reload is called.
 */
#include "ui/settings/profile_library.hpp"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "db/session.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/settings/analysis_profile_editor.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace corvane::ui::settings {

namespace ap = corvane::analysis_profiles;

namespace {

QString tr_(const char* text) { return QCoreApplication::translate("SettingsPage", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr int PANEL_MAX_WIDTH = 760;
// Items are matched to profiles by id, because names can be edited and rows shift when the list is
// filled again.
constexpr int ID_ROLE = Qt::UserRole;

}  // namespace

// Sums up a stored record in one line without validating it. With "Ha" enabled, "OIII" disabled,
// the aggregate "any_line" and a coverage of 0.8, the English text is "Ha · any active line · 80%
// frame coverage".
QString profile_rules(const Json& config) {
  // Stands in for a config that is no object, so the lookups below need no further check. It is
  // static because record is a reference and must refer to something that outlives this statement.
  static const Json EMPTY = Json::object();
  const Json& record = config.is_object() ? config : EMPTY;
  QStringList active;
  if (const auto lines = record.find("lines"); lines != record.end() && lines->is_object()) {
    for (const auto& [key, entry] : lines->items()) {
      const auto enabled = entry.is_object() ? entry.find("enabled") : entry.end();
      // A line counts as active unless its entry says otherwise: a missing "enabled", or an entry
      // that is no object, leaves it in the list. The type is tested first, so the iterator is
      // read only when it came from an object.
      if (!entry.is_object() || enabled == entry.end() || truthy(*enabled)) active << q(key);
    }
  }
  const QString lines = active.isEmpty() ? tr_("No active lines") : active.join(QStringLiteral(", "));
  const auto aggregate = record.find("aggregate");
  const bool any = aggregate != record.end() && aggregate->is_string() && aggregate->get<std::string>() == "any_line";
  // A missing or non-numeric coverage reads as the full 100 percent.
  double coverage = 1.0;
  if (const auto stored = record.find("min_coverage"); stored != record.end() && stored->is_number())
    coverage = stored->get<double>();
  return window::fill(tr_("{lines} · {aggregate} · {coverage}% frame coverage"),
                      {{QStringLiteral("lines"), lines},
                       {QStringLiteral("aggregate"), any ? tr_("any active line") : tr_("every active line")},
                       {QStringLiteral("coverage"), q(format_fixed(round_half_even(coverage * 100.0), 0))}});
}

ProfileLibrary::ProfileLibrary(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, theme::SPACE_LG, theme::SPACE_LG);
  column->setSpacing(theme::SPACE_LG);
  header = new kit::SectionHeader(
      tr_("Reusable analysis profiles"), this,
      tr_("An analysis profile is a named set of rules for a night: which spectral lines count, whether TALIX or a "
          "manual time window is used, and how much of each exposure must lie inside that window. Applying a "
          "profile copies its rules, so later edits do not change earlier assessments."));
  column->addWidget(header);

  auto* frame = new QFrame(this);
  panel = frame;
  frame->setObjectName(QStringLiteral("settingsProfilePanel"));
  frame->setMinimumHeight(380);
  frame->setMaximumWidth(PANEL_MAX_WIDTH);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(theme::SPACE_MD);
  list = new QListWidget(frame);
  list->setObjectName(QStringLiteral("analysisProfileList"));
  list->setMinimumWidth(210);
  list->setAccessibleName(tr_("Analysis profiles"));
  row->addWidget(list, 1);

  auto* detail = new QFrame(frame);
  detail->setObjectName(QStringLiteral("settingsProfileDetail"));
  auto* body = new QVBoxLayout(detail);
  body->setContentsMargins(theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG);
  body->setSpacing(theme::SPACE_SM);
  title = new QLabel(detail);
  title->setObjectName(QStringLiteral("analysisConfigTitle"));
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  body->addWidget(title);
  auto* intro = new kit::WrappingLabel(tr_("Select a profile to see its active spectral lines, decision rule and "
                                           "required window coverage."),
                                       detail);
  intro->setProperty("role", "muted");
  body->addWidget(intro);
  rules = new kit::WrappingLabel({}, detail);
  rules->setObjectName(QStringLiteral("settingsProfileRules"));
  body->addWidget(rules);
  body->addStretch(1);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(theme::SPACE_SM);
  new_button = new QPushButton(tr_("New profile…"), detail);
  new_button->setProperty("component", "primary-action");
  actions->addWidget(new_button);
  actions->addStretch(1);
  edit_button = new QPushButton(tr_("Edit…"), detail);
  duplicate_button = new QPushButton(tr_("Duplicate…"), detail);
  delete_button = new QPushButton(tr_("Delete"), detail);
  for (QPushButton* button : {edit_button, duplicate_button, delete_button}) actions->addWidget(button);
  body->addLayout(actions);
  row->addWidget(detail, 3);
  column->addWidget(frame);
  column->addStretch(1);

  connect(list, &QListWidget::currentRowChanged, this, [this] { show_selected(); });
  connect(list, &QListWidget::itemDoubleClicked, this, [this] { edit_profile(); });
  connect(new_button, &QPushButton::clicked, this, &ProfileLibrary::create_profile);
  connect(edit_button, &QPushButton::clicked, this, &ProfileLibrary::edit_profile);
  connect(duplicate_button, &QPushButton::clicked, this, &ProfileLibrary::duplicate_profile);
  connect(delete_button, &QPushButton::clicked, this, &ProfileLibrary::delete_profile);
  // Puts the detail side into its empty state and disables the buttons that need a profile, since
  // no row change has fired yet.
  show_selected();
}

// Hides the two parts and not the widget itself, whose own visibility remains with its owner.
void ProfileLibrary::set_area_visible(bool on) {
  header->setVisible(on);
  panel->setVisible(on);
}

// The selection is read before fill replaces the list and profiles_, since afterwards the old
// current item is gone.
void ProfileLibrary::reload() {
  const auto current = selected();
  fill(current ? std::optional<int64_t>(current->id) : std::nullopt);
}

// Returns a copy, so an action can keep using its profile while a dialog is open, even if the list
// is filled again meanwhile. Empty when no row is current or its id is not in profiles_.
std::optional<ap::AnalysisProfile> ProfileLibrary::selected() const {
  const QListWidgetItem* item = list->currentItem();
  if (!item) return std::nullopt;
  const int64_t id = item->data(ID_ROLE).toLongLong();
  const auto found = std::ranges::find(profiles_, id, &ap::AnalysisProfile::id);
  if (found == profiles_.end()) return std::nullopt;
  return *found;
}

// An unknown id changes nothing, which fill relies on for its fallback to the first row.
void ProfileLibrary::select(int64_t id) {
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->data(ID_ROLE).toLongLong() == id) {
      list->setCurrentRow(row);
      return;
    }
  }
}

// Replaces list and selection from the database. With the ids 4, 7 and 9 in that order, keeping 7
// selects the second row, while keeping a deleted 5 leaves the first row selected.
void ProfileLibrary::fill(std::optional<int64_t> keep) {
  // Read into a local first: if the session throws, the old list and profiles_ still stand and
  // still match.
  std::vector<ap::AnalysisProfile> read = db::session_scope([](db::Session& session) { return ap::profiles(session); });
  profiles_ = std::move(read);
  {
    // Clearing and adding rows moves the current row, and each move would run show_selected on a
    // half-filled list. The block ends before the single call below, which makes up for the muted
    // signals.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const ap::AnalysisProfile& profile : profiles_) {
      auto* item = new QListWidgetItem(q(profile.name), list);
      item->setData(ID_ROLE, QVariant::fromValue<qlonglong>(profile.id));
    }
    // The first row is the fallback and has to be chosen before the wanted id, or it would
    // override it.
    if (!profiles_.empty()) list->setCurrentRow(0);
    if (keep) select(*keep);
  }
  show_selected();
}

void ProfileLibrary::show_selected() {
  const auto profile = selected();
  for (QPushButton* button : {edit_button, duplicate_button, delete_button}) button->setEnabled(profile.has_value());
  if (!profile) {
    title->setText(tr_("No analysis profiles yet"));
    rules->setText(tr_("Create a profile for rules you want to reuse across projects."));
    return;
  }
  title->setText(q(profile->name));
  rules->setText(profile_rules(profile->config));
}

void ProfileLibrary::name_taken() {
  kit::show_message(this, QMessageBox::Warning, tr_("Name already in use"), tr_("Choose a unique profile name."));
}

// Shared by creating and duplicating. Call it only after the editor was accepted: its save has
// then checked the name, the windows and the active lines, which the two readers below would
// otherwise refuse by throwing.
void ProfileLibrary::store_new(const AnalysisProfileEditor& editor) {
  const std::string name = editor.profile_name();
  const analysis_options::NightAnalysisOptions options = editor.options();
  ap::AnalysisProfile created;
  try {
    created = db::session_scope([&](db::Session& session) { return ap::create(session, name, options); });
  } catch (const ap::DuplicateProfileName&) {
    // A taken name ends the attempt here, with the list as it was and no changed signal.
    name_taken();
    return;
  }
  // The new profile is selected before changed goes out, so listeners find the library already up
  // to date.
  fill(created.id);
  emit changed();
}

void ProfileLibrary::create_profile() {
  AnalysisProfileEditor editor(std::nullopt, this);
  if (kit::exec_dialog(editor) == QDialog::Accepted) store_new(editor);
}

void ProfileLibrary::duplicate_profile() {
  const auto source = selected();
  if (!source) return;
  // The source only supplies the rules for the form. Its id is not passed on, so accepting creates
  // a second profile and leaves the source alone.
  AnalysisProfileEditor editor(*source, this);
  // Replaces the name taken from the source, for example "Ha strict" with "Ha strict copy" in
  // English; the user can still change it before saving.
  editor.name_edit->setText(window::fill(tr_("{name} copy"), {{QStringLiteral("name"), q(source->name)}}));
  if (kit::exec_dialog(editor) == QDialog::Accepted) store_new(editor);
}

void ProfileLibrary::edit_profile() {
  const auto profile = selected();
  if (!profile) return;
  AnalysisProfileEditor editor(*profile, this);
  if (kit::exec_dialog(editor) != QDialog::Accepted) return;
  const std::string name = editor.profile_name();
  const analysis_options::NightAnalysisOptions options = editor.options();
  try {
    db::session_scope([&](db::Session& session) {
      // Skipped when the name is unchanged. A changed name goes first, so a duplicate is refused
      // before the rules are updated.
      if (name != profile->name) ap::rename(session, profile->id, name);
      ap::update(session, profile->id, options);
    });
  } catch (const ap::DuplicateProfileName&) {
    name_taken();
    return;
  } catch (const ap::UnknownProfile&) {
    // Deleted in another window meanwhile: say so and show the library as it is now.
    fill(std::nullopt);
    kit::show_message(this, QMessageBox::Warning, tr_("Profile not found"),
                      tr_("This profile no longer exists. The list has been refreshed."));
    return;
  }
  // Selects by id, so the edited profile stays current even if its new name moves it to another
  // row.
  fill(profile->id);
  emit changed();
}

void ProfileLibrary::delete_profile() {
  const auto profile = selected();
  if (!profile) return;
  QMessageBox box(QMessageBox::Question, tr_("Delete analysis profile"),
                  window::fill(tr_("Delete “{name}”? Nights already configured with it keep their copied rules."),
                               {{QStringLiteral("name"), q(profile->name)}}),
                  QMessageBox::Yes | QMessageBox::No, this);
  // The name is user text, and with automatic detection Qt could render markup in it instead of
  // showing it as typed.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  // Only an explicit Yes deletes. No is the default button, so pressing Enter at once keeps the
  // profile.
  if (kit::exec_message_box(box) != box.button(QMessageBox::Yes)) return;
  db::session_scope([&](db::Session& session) { ap::delete_profile(session, profile->id); });
  // Nothing is left to keep, so the first remaining row is selected, or the empty state shows if
  // that was the last profile.
  fill(std::nullopt);
  emit changed();
}

}  // namespace corvane::ui::settings
