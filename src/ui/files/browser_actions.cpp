// The File browser's actions: which controls are offered, the edit gate, rescans, scanner and
// capture-purpose rules, relinking, opening and copying places, hand-offs to other sections,
// the availability check and the removal from the catalogue. Every catalogue change runs in one
// short session on the GUI thread and touches records only, never a file of the archive.

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <exception>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "db/snapshots.hpp"
#include "domain/ingest/catalog_removal.hpp"
#include "domain/volumes/capture_purpose.hpp"
#include "domain/volumes/ignore_rules.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "ui/files/availability_worker.hpp"
#include "ui/files/removal_text.hpp"
#include "ui/files/scan_roots_page.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/tasks/mutation_availability.hpp"
#include "ui/tasks/task_availability.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::files {
namespace {

using window::fill;

// The context is fixed to "ScanRootsPage", so these free helpers find their texts under the same
// translation context as the page's own strings.
QString tx(const char* text) { return QCoreApplication::translate("ScanRootsPage", text); }
QString from(const std::string& text) { return QString::fromStdString(text); }

// InstantPopup makes a click open the menu at once, since the button has no action of its own. The
// menu is a child of the button and goes with it. A null variant leaves that property unset.
QToolButton* menu_button(QWidget* parent, const QString& text, const QIcon& icon, const char* component,
                         const char* variant) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setIcon(icon);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setProperty("component", component);
  if (variant) button->setProperty("variant", variant);
  button->setMenu(new QMenu(button));
  return button;
}

// Yes and No, No the default; whether the answer was Yes.
bool confirm(QWidget* parent, const QString& title, const QString& text,
             QMessageBox::StandardButton no = QMessageBox::No) {
  // The refusing button is also the default, so a hasty Enter declines. Plain text matters because
  // the questions contain folder names, which might otherwise be taken for markup. Anything other
  // than the Yes button counts as a refusal.
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | no, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(no);
  return kit::exec_message_box(box) == box.button(QMessageBox::Yes);
}

// An empty relative path stands for the root of the volume, so it gets words instead of a blank
// gap in the message.
QString shown_rule(const std::string& path) { return path.empty() ? tx("the volume root") : from(path); }

}  // namespace

// --- Construction -------------------------------------------------------------------------------

void ScanRootsPage::add_place_actions(QWidget* bar, QHBoxLayout* row) {
  QStyle* look = style();
  explorer_ = new QPushButton(look->standardIcon(QStyle::SP_DirOpenIcon), tx("Explorer"), bar);
  explorer_->setToolTip(tx("Open in Explorer"));
  explorer_->setProperty("component", "catalog-action");
  connect(explorer_, &QPushButton::clicked, this, &ScanRootsPage::open_selected);
  row->addWidget(explorer_);

  copy_ = menu_button(bar, tx("Copy path"), look->standardIcon(QStyle::SP_FileDialogDetailedView), "catalog-action",
                      nullptr);
  copy_absolute_ = copy_->menu()->addAction(tx("Copy absolute path"), this, [this] { copy_path(true); });
  copy_relative_ = copy_->menu()->addAction(tx("Copy path relative to the volume"), this, [this] { copy_path(false); });
  // Starts disabled; browser_selection_changed() enables it once the selection yields at least one
  // of the two paths.
  copy_->setEnabled(false);
  row->addWidget(copy_);
}

void ScanRootsPage::add_manage_actions(QWidget* bar, QHBoxLayout* row) {
  QStyle* look = style();
  manage_ = menu_button(bar, tx("Manage"), look->standardIcon(QStyle::SP_FileDialogContentsView), "catalog-menu-button",
                        "quiet");
  QMenu* menu = manage_->menu();
  rescan_ = menu->addAction(look->standardIcon(QStyle::SP_BrowserReload), tx("Rescan"), this, &ScanRootsPage::on_rescan);
  ignore_ = menu->addAction(tx("Ignore…"), this, &ScanRootsPage::on_ignore);
  auxiliary_ = menu->addAction(tx("Treat as auxiliary…"), this, &ScanRootsPage::on_auxiliary_rule);
  check_ = menu->addAction(tx("Check availability"), this, &ScanRootsPage::check_availability);
  missing_action_ = menu->addAction(tx("Missing only"));
  missing_action_->setCheckable(true);
  missing_action_->setEnabled(false);
  // Connected to triggered, which setChecked() does not emit. That lets
  // browser_selection_changed() adjust the tick without overwriting missing_only_ or rebuilding
  // the rows.
  connect(missing_action_, &QAction::triggered, this, [this](bool on) {
    missing_only_ = on;
    refresh_rows();
  });
  menu->addSeparator();
  relink_ = menu->addAction(look->standardIcon(QStyle::SP_DriveNetIcon), tx("Relink volume…"), this,
                            &ScanRootsPage::on_relink);
  relink_->setToolTip(tx("Relinking requires a stable filesystem or network-share identity. A mount path alone "
                         "cannot identify disconnected storage."));
  menu->setToolTipsVisible(true);
  remove_ = menu->addAction(look->standardIcon(QStyle::SP_TrashIcon), tx("Remove from catalogue…"), this,
                            &ScanRootsPage::on_remove);
  row->addWidget(manage_);

  auto* line = new QFrame(bar);
  line->setFrameShape(QFrame::VLine);
  row->addWidget(line);

  continue_ = menu_button(bar, tx("Continue in…"), look->standardIcon(QStyle::SP_ArrowForward),
                          "catalog-menu-button", "accent");
  struct Handoff {
    const char* name;
    const char* tooltip;
    QStyle::StandardPixmap icon;
    void (ScanRootsPage::*handler)();
  };
  // The order of these entries is a contract: browser_selection_changed() pairs handoffs_ with its
  // own states table by index. Adding, removing or moving an entry here needs the same change
  // there, or a button gets the rule of another section.
  const Handoff handoffs[] = {
      {"Project", "Show in project", QStyle::SP_DirIcon, &ScanRootsPage::hand_to_project},
      {"Session", "Show in session", QStyle::SP_DialogOpenButton, &ScanRootsPage::hand_to_session},
      {"Assistant", "Plan this folder in the assistant", QStyle::SP_ArrowForward, &ScanRootsPage::plan_in_organise},
      {"Quarantine", "View this frame in Quarantine", QStyle::SP_MessageBoxWarning, &ScanRootsPage::hand_to_quarantine},
      {"Calibration", "Show calibration for this light", QStyle::SP_DialogApplyButton,
       &ScanRootsPage::hand_to_calibration},
  };
  continue_->menu()->setToolTipsVisible(true);
  for (const Handoff& handoff : handoffs) {
    QAction* action = continue_->menu()->addAction(look->standardIcon(handoff.icon), tx(handoff.name), this,
                                                   handoff.handler);
    action->setToolTip(tx(handoff.tooltip));
    action->setEnabled(false);
    // The key is the untranslated name, so handoff_action() finds the same entry whatever the
    // language of the interface.
    handoffs_.emplace_back(QString::fromLatin1(handoff.name), action);
  }
  continue_->setEnabled(false);
  row->addWidget(continue_);

  // Acts on the map's node, also while the table has the focus: never a single file.
  delete_ = new QAction(tx("Remove selection from catalogue…"), this);
  delete_->setShortcut(QKeySequence::Delete);
  // The key works only while the focus is in the widget that carries the action or in one of its
  // children, so Delete pressed elsewhere in the window starts no removal.
  delete_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(delete_, &QAction::triggered, this, &ScanRootsPage::on_remove);
}

QAction* ScanRootsPage::handoff_action(const QString& name) const {
  for (const auto& [key, action] : handoffs_) {
    if (key == name) return action;
  }
  return nullptr;
}

void ScanRootsPage::bind_mutations() {
  // Call this after the controls are built, because the list takes their pointers as they are now.
  // The selection pass that follows gives each of them its state and ends by calling remember().
  mutation_ = new tasks::MutationAvailability(runtime_, {scan_, rescan_, ignore_, auxiliary_, relink_, remove_, delete_},
                                              notice_, this);
  browser_selection_changed();
}

// Before bind_mutations() has run there is no gate and edits are allowed. The handlers that change
// the catalogue or request a scan ask this first, so they do not rely on their menu entry being
// disabled.
bool ScanRootsPage::edit_allowed() { return !mutation_ || mutation_->allowed(); }

void ScanRootsPage::set_offered(Offered offered) {
  // The new test is consulted only while the control states are computed, so they are computed
  // again at once.
  offered_ = std::move(offered);
  browser_selection_changed();
}

void ScanRootsPage::set_talix_enabled(bool /*enabled*/) { browser_selection_changed(); }

// --- Control states -----------------------------------------------------------------------------

std::optional<std::string> ScanRootsPage::tree_path() const {
  const std::optional<Node> node = current_node();
  // Nothing is returned for nodes that are neither storage nor import, or that have no volume.
  // absolute_path() adds a further case: a volume without a mount has no path either.
  if (!node || !(node->is_storage() || node->is_source()) || !node->location_id) return std::nullopt;
  return catalogue_->absolute_path(*node->location_id, node->path);
}

// Recomputes the state of the controls from the current node, row and item. The order counts: the
// single entries come first, then the Manage button that sums them up, then the hand-offs, and
// last the Delete key, which copies the removal entry.
void ScanRootsPage::browser_selection_changed() {
  // Calls that arrive before the Manage menu exists are dropped. Only manage_ is tested, so the
  // other controls used below, such as explorer_, copy_ and fits_header_, must be in place before
  // a call can get past this line.
  if (!manage_) return;
  const std::optional<Node> node = current_node();
  const BrowserRow* row = current_row();
  const CatalogItem* item = selected_catalog_item();
  const bool scope_node = node && (node->is_storage() || node->is_source());
  const std::optional<std::string> place = tree_path();

  // A known path is enough here; whether it exists on disk is tested by open_selected() when the
  // button is pressed.
  explorer_->setEnabled((row && row->absolute_path) || place);
  const auto [absolute, relative] = selected_paths();
  copy_absolute_->setEnabled(!absolute.isEmpty());
  copy_relative_->setEnabled(!relative.isEmpty());
  copy_->setEnabled(!absolute.isEmpty() || !relative.isEmpty());
  fits_header_->setEnabled(selected_frame_item() != nullptr);

  const std::optional<int64_t> location = scope_node ? node->location_id : std::nullopt;
  const std::string path = scope_node ? node->path : std::string();
  // The rule found may sit on a parent folder. With a rule on "raw", selecting "raw/2024" already
  // counts as ignored, so the entry below offers to stop ignoring.
  const bool ignored = scope_node && catalogue_->effective_ignored_path(location, path).has_value();
  const bool auxiliary = scope_node && catalogue_->effective_auxiliary_path(location, path).has_value();
  // The disk is probed only without a runtime_, as the || stops early otherwise. An ignored path
  // cannot be rescanned until its rule is gone.
  rescan_->setEnabled(scope_node && place && (runtime_ || QFileInfo(from(*place)).isDir()) && !ignored);
  ignore_->setEnabled(scope_node);
  ignore_->setText(ignored ? tx("Stop ignoring…") : tx("Ignore…"));
  auxiliary_->setEnabled(scope_node);
  auxiliary_->setText(auxiliary ? tx("Stop classifying future scans…") : tx("Treat as auxiliary…"));
  // A held thread means a check is in progress, and only one may run at a time.
  check_->setEnabled(scope_node && !availability_thread_);
  missing_action_->setEnabled(listing_.missing_applies);
  // The tick is shown only where the filter applies, but missing_only_ itself keeps its value, so
  // the choice returns when a listing that supports it is selected again.
  missing_action_->setChecked(missing_only_ && listing_.missing_applies);

  const ScanRootSummary* source = selected_source();
  const CatalogLocation* volume = source ? catalogue_->location(source->location_id) : nullptr;
  relink_->setVisible(source != nullptr);
  // Relinking is offered only for the volume of a selected import, and only if that volume has a
  // stable identity; on_relink() tests the same again.
  relink_->setEnabled(volume && storage_identity::is_stable(volume->volume_id));
  remove_->setVisible(scope_node);
  remove_->setEnabled(scope_node);
  remove_->setText(node && node->is_source() ? tx("Remove import…") : tx("Remove subtree…"));
  bool any = false;
  // The button opens only if at least one entry is both visible and enabled. A hidden entry, such
  // as relinking without an import, does not keep it alive.
  for (const QAction* entry : {rescan_, ignore_, auxiliary_, check_, missing_action_, relink_, remove_}) {
    any = any || (entry->isVisible() && entry->isEnabled());
  }
  manage_->setEnabled(any);

  // A test given through set_offered() takes precedence; without one the window decides which
  // sections exist.
  const auto offered = [this](window::Section section) {
    return offered_ ? offered_(section) : window::section_offered(this, section);
  };
  bool subtree_frames = false;
  // Only storage nodes are searched, because the match is by volume and folder. The loop ends at
  // the first frame: one is enough to offer the plan, and plan_in_organise() gathers the full list
  // when it is used.
  if (node && node->is_storage() && node->location_id) {
    const std::vector<CatalogItem>& items = catalogue_->snapshot().items;
    for (size_t i : catalogue_->items_of(*node->location_id)) {
      if (items[i].kind == "frame" && in_subtree(items[i].relative_path, node->path)) {
        subtree_frames = true;
        break;
      }
    }
  }
  const bool light = item && item->kind == "frame" && item->is_light();
  // Entry i belongs to handoffs_[i], so this must keep the order and length of the table in
  // add_manage_actions(). A project accepts an item of any kind, a session needs a frame, and the
  // last two need a light frame.
  const std::pair<window::Section, bool> states[] = {
      {window::Section::PROJECTS, item && item->project_id.has_value()},
      {window::Section::NIGHTS, item && item->kind == "frame" && item->session_id.has_value()},
      {window::Section::ORGANISE, subtree_frames},
      {window::Section::QUARANTINE, light},
      {window::Section::CALIBRATION, light},
  };
  bool any_handoff = false;
  for (size_t i = 0; i < handoffs_.size(); ++i) {
    QAction* action = handoffs_[i].second;
    action->setVisible(offered(states[i].first));
    action->setEnabled(states[i].second);
    // Only an entry that is both offered and applicable counts, so the button does not open a menu
    // with nothing to choose.
    any_handoff = any_handoff || (action->isVisible() && states[i].second);
  }
  continue_->setEnabled(any_handoff);

  delete_->setEnabled(remove_->isEnabled());
  // Scanning does not depend on the selection, so scan_ is simply enabled. remember() has to come
  // last, after the controls handed over in bind_mutations() have received their state from this
  // pass.
  if (mutation_) {
    scan_->setEnabled(true);
    mutation_->remember();
  }
}

// --- Rescan and rules ---------------------------------------------------------------------------

void ScanRootsPage::on_rescan() {
  if (!edit_allowed()) return;
  const std::optional<Node> node = current_node();
  const QString path = scope_path();
  if (!node || path.isEmpty() || !(node->is_storage() || node->is_source())) return;
  // Asked again at the moment of use, since the folder may have gone since the entry was enabled.
  // With a runtime_ the probe is left out, as it is for the entry.
  if (!runtime_ && !QFileInfo(path).isDir()) return;
  // The message names the covering rule rather than the selected path, so the user learns which
  // folder to release when the rule sits on a parent.
  if (const auto rule = catalogue_->effective_ignored_path(node->location_id, node->path)) {
    kit::show_message(this, QMessageBox::Information, tx("Path is ignored"),
                      fill(tx("Stop ignoring this path before scanning it. The active rule is {path}."),
                           {{QStringLiteral("path"), shown_rule(*rule)}}));
    return;
  }
  // Only a storage folder needs consent, because rescanning it makes that folder an import source.
  // An import node already is one and goes straight on.
  if (node->is_storage() &&
      !confirm(this, tx("Rescan this subtree?"),
               tx("CORVANE will read this current folder as an import source. Known files keep their original "
                  "import provenance; newly found files belong to this subtree import. No file is changed."))) {
    return;
  }
  // The page only announces the path; nothing is scanned in this method.
  emit scan_requested(path);
}

// One entry serves both directions: without a covering rule it adds one for the selected path,
// with one it offers to lift it. Declining the question leaves the catalogue as it was.
void ScanRootsPage::on_ignore() {
  if (!edit_allowed()) return;
  const std::optional<Node> node = current_node();
  if (!node || !(node->is_storage() || node->is_source()) || !node->location_id) return;
  // Volume and path are copied before the question opens, so the write concerns the folder the
  // user was asked about even if the selection changes meanwhile.
  const int64_t location = *node->location_id;
  const std::string path = node->path;
  const auto rule = catalogue_->effective_ignored_path(location, path);
  QString done;
  if (!rule) {
    const QString shown = shown_rule(path);
    if (!confirm(this, tx("Ignore this path?"),
                 fill(tx("Future scans will skip {path} and every folder below it. Existing catalogue entries remain "
                         "visible, and no file is deleted or moved."),
                      {{QStringLiteral("path"), shown}}))) {
      return;
    }
    db::session_scope([&](db::Session& session) { ignore_rules::ignore(session, location, path); });
    done = fill(tx("Scanner now ignores {path} and its descendants."), {{QStringLiteral("path"), shown}});
  } else {
    // The question shows the covering rule, not the selection. With a rule on "raw" and "raw/2024"
    // selected it asks about "raw", which is why the text warns that sibling folders may return to
    // scans.
    const QString shown = shown_rule(*rule);
    if (!confirm(this, tx("Stop ignoring this path?"),
                 fill(tx("This removes the rule for {path}. It may make this path and sibling folders available to "
                         "future scans again. No scan starts automatically."),
                      {{QStringLiteral("path"), shown}}))) {
      return;
    }
    db::session_scope([&](db::Session& session) { ignore_rules::stop_ignoring(session, location, path); });
    done = fill(tx("Scanner no longer ignores {path}."), {{QStringLiteral("path"), shown}});
  }
  result_->setText(done);
  result_->show();
  // The rules the page consults come from a catalogue value read earlier, so it has to be read
  // again before the menu entry can change its wording.
  reload();
}

// Runs like on_ignore(), but on the capture-purpose rules: the covering rule decides the
// direction, and the write follows only after a Yes.
void ScanRootsPage::on_auxiliary_rule() {
  if (!edit_allowed()) return;
  const std::optional<Node> node = current_node();
  if (!node || !(node->is_storage() || node->is_source()) || !node->location_id) return;
  const int64_t location = *node->location_id;
  const std::string path = node->path;
  const auto rule = catalogue_->effective_auxiliary_path(location, path);
  QString done;
  if (!rule) {
    const QString shown = shown_rule(path);
    if (!confirm(this, tx("Treat this path as auxiliary?"),
                 fill(tx("Raw light frames below {path} will remain in the catalogue but no longer count as project "
                         "integration. The rule also applies to future scans and can be overridden for an individual "
                         "capture block."),
                      {{QStringLiteral("path"), shown}}))) {
      return;
    }
    db::session_scope([&](db::Session& session) { capture_purpose::add_auxiliary_rule(session, location, path); });
    done = fill(tx("Raw lights below {path} are now auxiliary."), {{QStringLiteral("path"), shown}});
  } else {
    // As with ignoring, the rule named may belong to a parent of the selected folder and then
    // cover more than the selection.
    const QString shown = shown_rule(*rule);
    if (!confirm(this, tx("Stop applying this auxiliary rule?"),
                 fill(tx("Future scans will no longer classify {path} automatically. Existing frame decisions stay "
                         "unchanged so organised files keep their provenance."),
                      {{QStringLiteral("path"), shown}}))) {
      return;
    }
    // Only the rule is taken away. Frames classified earlier keep their decision, as the question
    // has just told the user.
    db::session_scope([&](db::Session& session) { capture_purpose::remove_rule(session, location, path); });
    done = fill(tx("The auxiliary rule for {path} was removed."), {{QStringLiteral("path"), shown}});
  }
  result_->setText(done);
  result_->show();
  reload();
}

// --- Relink, open, copy -------------------------------------------------------------------------

void ScanRootsPage::on_relink() {
  if (!edit_allowed()) return;
  const ScanRootSummary* source = selected_source();
  const CatalogLocation* volume = source ? catalogue_->location(source->location_id) : nullptr;
  if (!volume || !storage_identity::is_stable(volume->volume_id)) return;
  // The id and label are copied because volume points into the current catalogue value. The label
  // is needed after reload(), when that pointer may no longer be valid.
  const int64_t location = volume->location_id;
  const QString label = from(volume->label);

  QFileDialog chooser(this, tx("Select the relocated volume"), from(volume->mount));
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setOption(QFileDialog::ShowDirsOnly, true);
  // Cancelling, or accepting without a folder, ends here before any session is opened.
  if (kit::exec_dialog(chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  const std::string chosen = chooser.selectedFiles().front().toStdString();

  import_history::CatalogLocation relinked;
  try {
    relinked = db::session_scope([&](db::Session& session) {
      // Supplied volume facts are passed on if there are any; otherwise the shorter call is used.
      // An exception from either ends in the message below, with neither a reload nor changed().
      return volume_facts_ ? catalog_removal::relink_storage_location(session, location, chosen, *volume_facts_)
                           : catalog_removal::relink_storage_location(session, location, chosen);
    });
  } catch (const std::exception& error) {
    kit::show_message(this, QMessageBox::Warning, tx("Could not relink the volume"), QString::fromUtf8(error.what()));
    return;
  }
  reload();
  result_->setText(fill(tx("Relinked {volume} to {mount}."),
                        {{QStringLiteral("volume"), label},
                         {QStringLiteral("mount"), QDir::toNativeSeparators(from(relinked.mount))}}));
  result_->show();
  emit changed();
}

void ScanRootsPage::open_selected() {
  std::optional<std::string> path;
  // The path of the table row wins; the tree's folder is used only when the row is absent or has
  // no path.
  if (const BrowserRow* row = current_row()) path = row->absolute_path;
  if (!path) path = tree_path();
  const QFileInfo place(path ? from(*path) : QString());
  if (!path || !place.exists()) {
    kit::show_message(this, QMessageBox::Information, tx("Path not available"),
                      tx("The catalogue still remembers this path, but its storage is not currently available. "
                         "Connect the drive and scan it again if its mount point changed."));
    return;
  }
  // A file is never opened itself: for "/mnt/a/raw/x.fits" the folder "/mnt/a/raw" is shown. A
  // folder is opened directly.
  const QString folder = place.isDir() ? place.absoluteFilePath() : place.absolutePath();
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void ScanRootsPage::copy_path(bool absolute) {
  const auto [absolute_path, relative_path] = selected_paths();
  if (absolute) {
    if (absolute_path.isEmpty()) return;
    // The absolute path is copied with the separators of the platform, ready to paste into other
    // programs. The relative one is copied exactly as selected_paths() gives it.
    const QString native = QDir::toNativeSeparators(absolute_path);
    QApplication::clipboard()->setText(native);
    result_->setText(fill(tx("Copied absolute path: {path}"), {{QStringLiteral("path"), native}}));
  } else {
    if (relative_path.isEmpty()) return;
    QApplication::clipboard()->setText(relative_path);
    result_->setText(fill(tx("Copied volume-relative path: {path}"), {{QStringLiteral("path"), relative_path}}));
  }
  result_->show();
}

// --- Hand-offs ----------------------------------------------------------------------------------

void ScanRootsPage::hand_to_project() {
  // Takes a catalogue item of any kind, unlike the hand-offs below, which go through
  // selected_frame_item().
  const CatalogItem* item = selected_catalog_item();
  if (item && item->project_id) emit open_record(window::value(window::Section::PROJECTS), *item->project_id);
}

void ScanRootsPage::hand_to_session() {
  const CatalogItem* item = selected_frame_item();
  if (item && item->session_id) emit open_record(window::value(window::Section::NIGHTS), *item->session_id);
}

void ScanRootsPage::plan_in_organise() {
  const std::vector<int64_t> ids = scope_frame_ids();
  const QString path = scope_path();
  // Both parts are required: a scope without frames leaves nothing to plan, and without a path the
  // plan has no folder to refer to.
  if (ids.empty() || path.isEmpty()) return;
  emit organise_requested(QList<qint64>(ids.begin(), ids.end()), QDir::toNativeSeparators(path));
}

void ScanRootsPage::hand_to_quarantine() {
  const CatalogItem* item = selected_frame_item();
  // Tested again although the entry is disabled for other frames, because the selected item is
  // looked up afresh here.
  if (item && item->is_light()) emit open_record(window::value(window::Section::QUARANTINE), item->record_id);
}

void ScanRootsPage::hand_to_calibration() {
  const CatalogItem* item = selected_frame_item();
  if (item && item->is_light()) emit open_record(window::value(window::Section::CALIBRATION), item->record_id);
}

// --- Availability check -------------------------------------------------------------------------

bool ScanRootsPage::availability_running() const { return static_cast<bool>(availability_thread_); }

void ScanRootsPage::check_availability() {
  if (availability_thread_) return;
  const std::optional<Node> node = current_node();
  if (!node || !(node->is_storage() || node->is_source())) return;
  // An import is checked by its root id and a folder by its volume, so the matching id must be
  // present. This makes the choice of constructor arguments below valid.
  if (node->is_source() ? !node->root_id : !node->location_id) return;
  // The scope is recorded at the start, so the result belongs to the node the check was made for
  // and not to whatever is selected when it ends.
  availability_.scope = key_of(*node);

  QThread* thread = workers::create_thread(this, QStringLiteral("path-availability"));
  // The worker gets no parent, since Qt cannot move an object that has one to another thread.
  auto* worker = node->is_source() ? new AvailabilityWorker(std::nullopt, {}, node->root_id)
                                   : new AvailabilityWorker(node->location_id, node->path, std::nullopt);
  availability_thread_ = thread;
  availability_worker_ = worker;
  // Connected before the thread starts, so that no signal is lost. The page lives on the GUI
  // thread, so signals raised on the worker's thread are queued and the slots below may touch
  // widgets.
  connect(worker, &AvailabilityWorker::progress, &work_, &kit::WorkReporter::progress);
  connect(worker, &AvailabilityWorker::finished, this, &ScanRootsPage::availability_finished);
  connect(worker, &AvailabilityWorker::failed, this, &ScanRootsPage::availability_failed);
  check_->setEnabled(false);
  // Announced before the worker starts, so the reporter hears of the start ahead of the first
  // progress.
  emit work_.started(tx("Checking recorded paths…"), 0);
  workers::start_worker(thread, worker, &AvailabilityWorker::run);
}

void ScanRootsPage::availability_finished(const import_history::AvailabilityResult& result) {
  // The thread is wound up first, so the check can be offered again by the time the rows are
  // rebuilt.
  stop_availability_worker();
  availability_.missing = result.missing_keys();
  // The filter follows the result: with 3 files missing the list narrows to them, with none it
  // shows everything again.
  missing_only_ = result.missing() > 0;
  refresh_rows();
  const QString text = fill(tx("Availability checked: {available} present, {missing} missing."),
                            {{QStringLiteral("available"), QString::number(result.available())},
                             {QStringLiteral("missing"), QString::number(result.missing())}});
  result_->setText(text);
  result_->show();
  emit work_.finished(text);
}

void ScanRootsPage::availability_failed(const QString& error) {
  stop_availability_worker();
  emit work_.failed(tx("Availability check failed"), error);
}

void ScanRootsPage::stop_availability_worker() {
  // The thread has to end before its object is deleted, because destroying a running QThread
  // aborts the program. The handle is cleared before the controls are recomputed, since
  // browser_selection_changed() reads it to decide whether a check may start.
  workers::stop_thread(availability_thread_);
  if (QThread* thread = availability_thread_.get()) thread->deleteLater();
  availability_thread_.reset();
  availability_worker_.clear();
  browser_selection_changed();
}

void ScanRootsPage::shutdown() {
  if (availability_thread_) stop_availability_worker();
}

// --- Removal ------------------------------------------------------------------------------------

void ScanRootsPage::on_remove() {
  // Removal goes in fixed steps: preview, question, safety copy, deletion, reload. Each step can
  // end the method, and no record is removed before the copy exists.
  if (!edit_allowed()) return;
  const std::optional<Node> node = current_node();
  if (!node || !(node->is_storage() || node->is_source())) return;
  const bool by_import = node->is_source();
  if (by_import ? !node->root_id : !node->location_id) return;
  // The number means an import's root id or a volume id depending on by_import, so the two must
  // always travel together. The path matters only for a subtree.
  const int64_t id = by_import ? *node->root_id : *node->location_id;
  const std::string path = node->path;

  catalog_removal::RemovalPreview preview;
  try {
    preview = db::session_scope([&](db::Session& session) {
      return by_import ? catalog_removal::removal_preview(session, id)
                       : catalog_removal::subtree_removal_preview(session, id, path);
    });
  } catch (const std::exception& error) {
    kit::show_message(this, QMessageBox::Warning, tx("Could not inspect this catalogue selection"),
                      QString::fromUtf8(error.what()));
    // A failed preview can mean that the page shows an outdated state, so the catalogue is read
    // again.
    reload();
    return;
  }
  // Stops before the question and the safety copy when there is nothing to delete.
  if (preview.frames == 0 && preview.artifacts == 0) {
    kit::show_message(this, QMessageBox::Information, tx("Nothing to remove"),
                      tx("This selection contains no catalogue files."));
    return;
  }
  // Cancel replaces No here and is the default button.
  if (!confirm(this, tx("Remove this selection from the catalogue?"), removal_question(preview, by_import),
               QMessageBox::Cancel)) {
    return;
  }

  db::snapshots::Snapshot copy;
  try {
    // Taken after consent, so declined removals leave no copies behind. Old copies are pruned only
    // once the new one is made, and an exception from either call ends the method before a record
    // is touched.
    copy = db::snapshots::take(*db::init(), db::snapshots::ROUTINE);
    db::snapshots::prune();
  } catch (const std::exception& error) {
    kit::show_message(this, QMessageBox::Warning, tx("Could not make the required safety copy"),
                      tx("The import was not removed because its safety copy failed.") + QStringLiteral("\n\n") +
                          QString::fromUtf8(error.what()));
    return;
  }

  try {
    // The deletion runs in one session, with the same choice by by_import as the preview, so it
    // covers the scope the user was shown.
    db::session_scope([&](db::Session& session) {
      return by_import ? catalog_removal::remove_from_catalog(session, id)
                       : catalog_removal::remove_subtree_from_catalog(session, id, path);
    });
  } catch (const std::exception& error) {
    kit::show_message(this, QMessageBox::Warning, tx("Could not remove the catalogue selection"),
                      QString::fromUtf8(error.what()));
    return;
  }
  reload();
  result_->setText(fill(tx("Removed {path} from the catalogue. No file was touched. Restore {copy} under Database "
                           "copies to bring the previous state back."),
                        {{QStringLiteral("path"), from(preview.path)},
                         {QStringLiteral("copy"), QString::fromStdString(copy.path.filename().string())}}));
  result_->show();
  emit changed();
}

}  // namespace corvane::ui::files
