/*
 * Shows what a backup, a recovery or a trash move would do before it happens, and lets the user
 * pick files to bring back. The review dialog owns its plan, which is of either kind; it counts
 * the plan, derives the problems from the counts, builds the cards and then lets the plan decide
 * whether the start button works. The trash dialog asks one of two opposite questions, depending
 * on whether it was given a plan. The recovery dialog turns an inventory into files and distinct
 * paths, filters them into matches and keeps the ticks by path, so a selection outlives a change
 * of filter. Their outcome is read from accept or reject and from the state they keep.
 */
#include "ui/backup/repository/review_dialogs.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <exception>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "domain/backup/helper/inventory_format.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/text.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::backup {

using backup_plan::Plan;
using backup_recovery::RecoveryPlan;
using window::fill;

namespace {

// The context is part of the key of a translation. The tables below are marked under
// "ReviewDialog", so their words must be looked up with REVIEW, whichever dialog shows them.
constexpr const char* REVIEW = "ReviewDialog";
constexpr const char* TRASH = "TrashReviewDialog";
constexpr const char* RECOVERY = "RecoveryDialog";

QString tx(const char* context, const char* source) { return QCoreApplication::translate(context, source); }
QString q(const std::string& text) { return QString::fromStdString(text); }
QString number(int64_t n) { return QString::number(n); }
QString bytes(int64_t n) { return q(quantities::format_bytes(n)); }

// Hands back the label it was given, so the call can be wrapped around a new label right where
// that is added to a card or layout.
QLabel* selectable(QLabel* label) {
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// The same words serve as tooltip and as accessible description, so the explanation also reaches
// people who do not use a mouse pointer.
void explain(QWidget* widget, const QString& text) {
  widget->setToolTip(text);
  widget->setAccessibleDescription(text);
}

// The dialog's column (margins 24) under its title, which it also shows as the headline.
QVBoxLayout* column(QDialog* dialog, const QString& title, QSize size, int spacing, QLabel*& headline) {
  dialog->setWindowTitle(title);
  dialog->resize(size);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(spacing);
  // Returned through the reference because the headline may part from the window title later:
  // RecoveryDialog gives it a sentence of its own, and mark_retry rewords both.
  headline = kit::label(title, QStringLiteral("headline"));
  layout->addWidget(headline);
  return layout;
}

// The row is handed back along with the buttons so that a caller can still put something at its
// left end, as build does. These are plain pointers; the dialog and its layout own what they point
// to.
struct Buttons {
  QHBoxLayout* row;
  QPushButton* cancel;
  QPushButton* confirm;
};

// "Cancel" and the accepting primary button at the right of a new row of `layout`; the row's
// left end stays free for a rarer action.
Buttons add_buttons(QDialog* dialog, QVBoxLayout* layout, const char* context, const QString& confirm_text) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  auto* cancel = new QPushButton(tx(context, "Cancel"), dialog);
  auto* confirm = new QPushButton(confirm_text, dialog);
  confirm->setProperty("component", QStringLiteral("primary-action"));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // accept is virtual, so this connection ends up in the override of the dialog at hand. That is
  // how the checks in ReviewDialog::accept and RecoveryDialog::accept apply to a click, although
  // both are connected through QDialog here.
  QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  row->addWidget(cancel);
  row->addWidget(confirm);
  layout->addLayout(row);
  return {row, cancel, confirm};
}

// "{name} · {start}" of a version; a start that is not a timestamp shows as stored.
QString version_text(const char* context, const Version& version) {
  QString start;
  try {
    start = q(quantities::local_time(version.started_at));
  } catch (const std::exception&) {
    start = q(version.started_at);
  }
  return fill(tx(context, "{name} · {start}"), {{QStringLiteral("name"), q(version.name)}, {QStringLiteral("start"), start}});
}

// A plan error ending in ": " and one of these keeps what stands before it.
constexpr std::array<std::pair<std::string_view, const char*>, 4> ENDINGS = {{
    {backup_plan::OBJECT_DAMAGED,
     QT_TRANSLATE_NOOP("ReviewDialog", "an existing backup object is damaged; use a new destination")},
    {backup_plan::SOURCE_CHANGED, QT_TRANSLATE_NOOP("ReviewDialog", "the file changed while it was analysed")},
    {backup_repository::PATH_TOO_LONG,
     QT_TRANSLATE_NOOP("ReviewDialog",
                       "the path is too long for Windows (more than 259 characters); choose a shorter destination "
                       "folder")},
    {backup_recovery::UNEXPECTED_SIZE, QT_TRANSLATE_NOOP("ReviewDialog", "the backup object has an unexpected size")},
}};

// These errors are replaced only when the whole text is equal; one extra word and the error shows
// as it came. The macro merely marks the words for translation, and the lookup happens in
// problem_text.
constexpr std::array<std::pair<std::string_view, const char*>, 7> WHOLE = {{
    {backup_plan::DESTINATION_CHANGED,
     QT_TRANSLATE_NOOP("ReviewDialog", "The destination identity changed. Review its binding before backing up.")},
    {backup_plan::NO_PROJECT, QT_TRANSLATE_NOOP("ReviewDialog", "No project is selected.")},
    {backup_plan::NO_RAW_FRAMES, QT_TRANSLATE_NOOP("ReviewDialog", "The selected projects contain no raw frames.")},
    {backup_plan::PROJECT_GONE, QT_TRANSLATE_NOOP("ReviewDialog", "A selected project no longer exists. Edit the job.")},
    {backup_plan::INSIDE_PROFILE,
     QT_TRANSLATE_NOOP("ReviewDialog", "The destination must be outside the CORVANE profile folder.")},
    {"the destination is not a directory", QT_TRANSLATE_NOOP("ReviewDialog", "The destination is not a folder.")},
    {"the destination is inside a scanned capture folder",
     QT_TRANSLATE_NOOP("ReviewDialog",
                       "The destination is inside a scanned capture folder. Choose another destination.")},
}};

// The first `limit` of `total` lines one per line, then "… and {count} more" for the rest.
template <class Line>
QString listed(int64_t total, int64_t limit, Line line) {
  QStringList shown;
  // With 12 lines and a limit of 10 this gives ten lines and then "… and 2 more"; with exactly 10
  // there is no closing line. The callback is asked only for positions below both numbers, so it
  // may index its list directly.
  for (int64_t i = 0; i < std::min(total, limit); ++i) shown << line(i);
  if (total > limit) shown << fill(tx(REVIEW, "… and {count} more"), {{QStringLiteral("count"), number(total - limit)}});
  return shown.join(QLatin1Char('\n'));
}

QTreeWidget* file_list(const QStringList& columns) {
  // Created without a parent: the layout it is added to hands it to the dialog.
  auto* list = new QTreeWidget;
  list->setColumnCount(static_cast<int>(columns.size()));
  list->setHeaderLabels(columns);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setMinimumHeight(160);
  // Paths of one version share their long beginning (volume, night, target): cut in the middle,
  // each row keeps the file name that tells it apart.
  list->setTextElideMode(Qt::ElideMiddle);
  return list;
}

// A missing key and a value of another type both give an empty string, so one odd entry in a
// stored inventory does not end the reading with an exception.
std::string text_member(const Json& entry, const char* key) {
  const auto found = entry.find(key);
  return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Anything but an integer counts as 0, a fractional number included.
int64_t count_member(const Json& entry, const char* key) {
  const auto found = entry.find(key);
  return found != entry.end() && found->is_number_integer() ? found->get<int64_t>() : 0;
}

bool is_calibration(const std::string& kind) {
  return kind == "dark" || kind == "bias" || kind == "flat" || kind == "dark_flat";
}

}  // namespace

// Turns an error of a plan into words for the user, trying a known beginning, a known ending and a
// known whole text in that order. An error that matches none of them is shown unchanged, so a new
// kind of error still appears, only without translation.
QString problem_text(const std::string& error) {
  if (error.starts_with(backup_plan::UNWRITABLE)) {
    return fill(tx(REVIEW, "CORVANE cannot write to this destination ({reason}). Make the folder writable or choose "
                           "another destination, then preview again."),
                {{QStringLiteral("reason"), q(error.substr(std::string_view(backup_plan::UNWRITABLE).size()))}});
  }
  for (const auto& [ending, words] : ENDINGS) {
    // The separator belongs to the match but is kept in the result. For "M31/a.fits: " followed by
    // the SOURCE_CHANGED text, the path with its colon and space stays literal and only the ending
    // is replaced by translated words.
    const std::string tail = ": " + std::string(ending);
    if (error.size() >= tail.size() && error.ends_with(tail))
      return q(error.substr(0, error.size() - ending.size())) + tx(REVIEW, words);
  }
  for (const auto& [code, words] : WHOLE)
    if (error == code) return tx(REVIEW, words);
  return q(error);
}

// ---------------------------------------------------------------------------------------------

ReviewDialog::ReviewDialog(Plan plan, QWidget* parent) : kit::FittedDialog(parent), plan_(std::move(plan)) { build(); }

ReviewDialog::ReviewDialog(RecoveryPlan plan, QWidget* parent) : kit::FittedDialog(parent), plan_(std::move(plan)) {
  build();
}

// An entry can count in several ways at once: files covers them all, fresh those not yet present,
// trusted those carrying a trusted_mtime_ns. A single entry that is not independent is enough for
// the shared volume warning. The size is the plan's own requirement and also holds the reserve
// that add_reserve_note breaks down, so it is no sum over the entries.
ReviewDialog::Counts ReviewDialog::count(const Plan& plan) {
  Counts counts;
  counts.files = static_cast<int64_t>(plan.entries.size());
  for (const backup_plan::Entry& entry : plan.entries) {
    if (!entry.present) ++counts.fresh;
    if (entry.trusted_mtime_ns) ++counts.trusted;
    if (!entry.independent) counts.shares_volume = true;
  }
  counts.size = plan.new_bytes();
  return counts;
}

// Here the size is just the sum of what is missing. Of three items with 10, 20 and 30 bytes, the
// second already present, this gives 3 files, 2 fresh and 40 bytes.
ReviewDialog::Counts ReviewDialog::count(const RecoveryPlan& plan) {
  Counts counts;
  counts.files = static_cast<int64_t>(plan.items.size());
  for (const backup_recovery::RecoveryItem& item : plan.items) {
    if (!item.present) {
      ++counts.fresh;
      counts.size += item.size;
    }
  }
  return counts;
}

void ReviewDialog::build() {
  // Counting comes first because the problems compare the free space with the counted size. The
  // problems in turn must be stored before the cards are built and before evaluate words its
  // reason.
  const Counts counts = std::visit([](const auto& p) { return count(p); }, plan_);
  problems_ = work_out_problems(counts);
  const bool is_recovery = recovery();

  QVBoxLayout* layout = column(this, is_recovery ? tx(REVIEW, "Recovery preview") : tx(REVIEW, "Backup preview"),
                               QSize(820, 640), 12, headline);
  const QString root = is_recovery ? q(std::get<RecoveryPlan>(plan_).root.string()) : q(std::get<Plan>(plan_).job.root);
  target = selectable(kit::label(root, QStringLiteral("muted")));
  layout->addWidget(target);

  // An empty, hidden holder keeps the place for later notes directly under the target path. While
  // hidden it takes no room in the column, and mark_retry fills and shows it.
  notes = new QWidget(this);
  notes_layout_ = new QVBoxLayout(notes);
  notes_layout_->setContentsMargins(0, 0, 0, 0);
  notes_layout_->setSpacing(8);
  notes->hide();
  layout->addWidget(notes);

  if (!problems_.isEmpty()) add_problem_card(layout);
  if (!is_recovery && !std::get<Plan>(plan_).skipped.empty()) add_skipped_card(layout, std::get<Plan>(plan_));
  add_effect_card(layout, counts);

  files = file_list({tx(REVIEW, "File"), tx(REVIEW, "Action")});
  files->setAccessibleName(tx(REVIEW, "Reviewed files"));
  files->header()->setStretchLastSection(false);
  files->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  files->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  layout->addWidget(files, 1);
  fill_files();

  blocked = kit::label({}, QStringLiteral("caption"), QStringLiteral("warning"));
  blocked->hide();
  layout->addWidget(blocked);

  const Buttons buttons =
      add_buttons(this, layout, REVIEW, is_recovery ? tx(REVIEW, "Recover files") : tx(REVIEW, "Start backup"));
  cancel = buttons.cancel;
  write = buttons.confirm;
  // Offered only when something would be reused unread; without trusted files a plan that reads
  // everything first would bring nothing new.
  if (!is_recovery && counts.trusted > 0) {
    reread_button = new QPushButton(tx(REVIEW, "Read all existing files first…"), this);
    explain(reread_button,
            tx(REVIEW, "Plans again and reads every file already on the destination to compare its checksum, instead "
                       "of trusting its last verification. Much slower on large archives. Use it after a drive problem "
                       "or before relying on old data."));
    connect(reread_button, &QPushButton::clicked, this, [this] {
      // The flag is set before the dialog closes, so whoever reacts to the rejection can already
      // tell a wish for a new plan from a plain cancel.
      reread_ = true;
      reject();
    });
    // Position 0 lies before the stretch, which pushes this button to the left end, away from the
    // pair on the right.
    buttons.row->insertWidget(0, reread_button);
  }

  // Has to come last: evaluate writes to the blocked line and the start button and looks at the
  // checkbox of the skipped card.
  evaluate();
}

QStringList ReviewDialog::work_out_problems(const Counts& counts) const {
  QStringList found;
  const bool is_recovery = recovery();
  const std::optional<int64_t> free =
      is_recovery ? std::get<RecoveryPlan>(plan_).free_bytes : std::get<Plan>(plan_).free_bytes;
  const std::vector<std::string>& errors =
      is_recovery ? std::get<RecoveryPlan>(plan_).errors : std::get<Plan>(plan_).errors;
  // Unknown free space raises no problem, and exactly enough is enough. With 12 GB required and 10
  // GB free the sentence names both figures.
  if (free && *free < counts.size)
    found << fill(tx(REVIEW, "There is not enough free space at the destination: {needed} required, {free} available."),
                  {{QStringLiteral("needed"), bytes(counts.size)}, {QStringLiteral("free"), bytes(*free)}});
  const bool catalogue = !is_recovery && std::get<Plan>(plan_).job.include_catalogue;
  // An empty plan is a problem only when nothing else explains it. Errors already say why there
  // are no files, and a backup that includes the catalogue has something to write even with zero
  // files.
  if (counts.files == 0 && errors.empty() && !catalogue)
    found << tx(REVIEW, "No files are selected, so there is nothing to do.");
  for (const std::string& error : errors) found << problem_text(error);
  return found;
}

void ReviewDialog::add_problem_card(QVBoxLayout* layout) {
  problem_card = new kit::Card(QStringLiteral("quiet"), this, 16, 8);
  // The heading counts all problems, while the list below stops at MAX_PROBLEM_LINES and closes
  // with the number left out, so the two figures still add up.
  problem_card->add(kit::label(fill(tx(REVIEW, "Cannot start yet. Problems found: {count}"),
                                    {{QStringLiteral("count"), number(problems_.size())}}),
                               QStringLiteral("lead"), QStringLiteral("danger")));
  problem_list = problem_card->add(
      selectable(kit::label(listed(problems_.size(), MAX_PROBLEM_LINES, [&](int64_t i) { return problems_[i]; }),
                            QStringLiteral("body"), QStringLiteral("danger"))));
  layout->addWidget(problem_card);
}

void ReviewDialog::add_skipped_card(QVBoxLayout* layout, const Plan& plan) {
  skipped_card = new kit::Card(QStringLiteral("quiet"), this, 16, 8);
  skipped_card->add(kit::label(QCoreApplication::translate(REVIEW,
                                                           "%n files cannot be read and are not part of this plan "
                                                           "(for example the drive is not connected):",
                                                           nullptr, static_cast<int>(plan.skipped.size())),
                               QStringLiteral("body"), QStringLiteral("warning")));
  const QString sources = listed(static_cast<int64_t>(plan.skipped.size()), MAX_SKIPPED_LINES,
                                 [&](int64_t i) { return q(plan.skipped[static_cast<size_t>(i)]); });
  skipped_list = skipped_card->add(selectable(kit::label(sources, QStringLiteral("caption"))));
  accept_skipped = new QCheckBox(tx(REVIEW, "Back up the available files anyway and mark this version as incomplete"));
  explain(accept_skipped, tx(REVIEW, "The version is saved and can be recovered, but it does not count as a complete "
                                     "backup and is never reported as up to date. Retry it once the files are back."));
  // Ticking changes the plan itself and then has the start button judged again, so the user sees
  // at once whether the remaining files can be backed up.
  connect(accept_skipped, &QCheckBox::toggled, this, &ReviewDialog::set_accepted_skipped);
  skipped_card->add(accept_skipped);
  layout->addWidget(skipped_card);
}

void ReviewDialog::add_effect_card(QVBoxLayout* layout, const Counts& counts) {
  auto* card = new kit::Card(QStringLiteral("quiet"), this, 16, 8);
  effect = card->add(kit::label(fill(QCoreApplication::translate(REVIEW, "%n files · {new} to copy · {size} required",
                                                                 nullptr, static_cast<int>(counts.files)),
                                     {{QStringLiteral("new"), number(counts.fresh)},
                                      {QStringLiteral("size"), bytes(counts.size)}}),
                                QStringLiteral("lead")));
  if (!recovery()) add_reserve_note(card, std::get<Plan>(plan_));
  QString sentence;
  if (recovery()) {
    sentence = tx(REVIEW, "Recover files copies the listed files from the backup into this folder and checks each copy "
                          "by checksum. Identical files that already exist are skipped. Nothing that exists is "
                          "overwritten.");
  } else {
    // The count in this sentence is the number of entries not yet on the destination, not the
    // number of files in the version: 100 files with 90 present reads as 10 new files.
    sentence = QCoreApplication::translate(REVIEW,
                                           "Start backup copies %n new files to the destination, reads each copy back "
                                           "and checks it by SHA-256 checksum, then writes the inventory of this "
                                           "version. Your originals are never changed and nothing on the destination "
                                           "is deleted.",
                                           nullptr, static_cast<int>(counts.fresh));
    // Added as a second sentence with its own plural form, because the two counts are independent
    // and one translated text can follow only one %n.
    if (counts.trusted > 0)
      sentence += QLatin1Char(' ') +
                  QCoreApplication::translate(REVIEW,
                                              "%n files already on the destination are reused without being read "
                                              "again, because their last verification still matches. Check integrity "
                                              "reads all of them.",
                                              nullptr, static_cast<int>(counts.trusted));
  }
  consequence = card->add(kit::label(sentence, QStringLiteral("muted")));
  if (!recovery()) {
    const Plan& plan = std::get<Plan>(plan_);
    if (counts.shares_volume)
      shared_warning = card->add(kit::label(tx(REVIEW, "This destination shares a volume with some originals. These "
                                                       "copies do not protect against failure of that volume."),
                                            QStringLiteral("body"), QStringLiteral("warning")));
    versions_note = card->add(
        kit::label(tx(REVIEW, "Changed files become new versions. Existing backup versions remain available."),
                   QStringLiteral("caption")));
    // The identity is optional in the plan; a dash stands for none, so the line keeps its place.
    drive_id = card->add(selectable(kit::label(
        fill(tx(REVIEW, "Destination drive ID: {identity}"),
             {{QStringLiteral("identity"), plan.destination_id ? q(*plan.destination_id) : QStringLiteral("—")}}),
        QStringLiteral("caption"))));
  }
  layout->addWidget(card);
}

void ReviewDialog::add_reserve_note(kit::Card* card, const Plan& plan) {
  // What "required" holds beyond the new files, so a small backup's figure is no riddle.
  const int64_t catalogue = 2 * plan.database_bytes;
  // The lower bound keeps a negative size off the screen should the plan's total be smaller than
  // the two reserves.
  const int64_t files = std::max<int64_t>(0, plan.new_bytes() - catalogue - backup_plan::SPARE_BYTES);
  const QString text =
      plan.database_bytes > 0
          ? tx(REVIEW, "Required: {files} of new files, {catalogue} for the catalogue copy (written twice: staged, "
                       "then at the destination) and {spare} kept free.")
          : tx(REVIEW, "Required: {files} of new files and {spare} kept free.");
  // Both texts are filled from the same values; the shorter one simply has no {catalogue} to
  // replace.
  reserve_note = card->add(kit::label(fill(text, {{QStringLiteral("files"), bytes(files)},
                                                  {QStringLiteral("catalogue"), bytes(catalogue)},
                                                  {QStringLiteral("spare"), bytes(backup_plan::SPARE_BYTES)}}),
                                      QStringLiteral("caption")));
}

void ReviewDialog::fill_files() {
  const QString reuse = tx(REVIEW, "Reuse, not read again");
  const QString verified = tx(REVIEW, "Already verified");
  const QString copy = tx(REVIEW, "Copy and verify");
  QList<QTreeWidgetItem*> rows;
  // The tooltip carries the full path because the column cuts long paths in the middle. Rows are
  // gathered first and handed to the tree in one call, which then owns them.
  const auto add = [&](const QString& path, const QString& action) {
    auto* row = new QTreeWidgetItem({path, action});
    row->setToolTip(0, kit::plain_tooltip(path));
    rows << row;
  };
  int64_t total = 0;
  if (recovery()) {
    const auto& items = std::get<RecoveryPlan>(plan_).items;
    total = static_cast<int64_t>(items.size());
    for (size_t i = 0; i < items.size() && i < static_cast<size_t>(MAX_ROWS); ++i)
      add(q(items[i].target.string()), items[i].present ? verified : copy);
  } else {
    const auto& entries = std::get<Plan>(plan_).entries;
    total = static_cast<int64_t>(entries.size());
    for (size_t i = 0; i < entries.size() && i < static_cast<size_t>(MAX_ROWS); ++i) {
      const auto& entry = entries[i];
      // The trusted case is asked first because it says more: an entry that is present and also
      // trusted must read as reused without reading, not merely as verified. Only an entry that is
      // neither is copied.
      add(q(entry.relative), entry.trusted_mtime_ns ? reuse : entry.present ? verified : copy);
    }
  }
  // The rest is told in one extra row with text in the first column only; a plan with 20 files
  // more than MAX_ROWS ends in "… and 20 more files".
  if (total > MAX_ROWS)
    rows << new QTreeWidgetItem(
        {QCoreApplication::translate(REVIEW, "… and %n more files", nullptr, static_cast<int>(total - MAX_ROWS))});
  files->addTopLevelItems(rows);
}

// Meant to be called once on a finished dialog: each call adds another note to the holder that
// build left empty. The plan and the buttons are not touched.
void ReviewDialog::mark_retry() {
  const QString title = tx(REVIEW, "Backup retry preview");
  setWindowTitle(title);
  headline->setText(title);
  notes_layout_->addWidget(kit::label(tx(REVIEW, "This retry creates a new backup version. Verified existing objects "
                                                 "are reused; missing or changed files are copied and verified."),
                                      QStringLiteral("body")));
  notes->show();
}

// Valid for a backup plan only; with a recovery plan std::get throws std::bad_variant_access. The
// checkbox that calls it is built for backup plans alone.
void ReviewDialog::set_accepted_skipped(bool accepted) {
  // The dialog owns its plan, so the changed plan is set in place rather than copied whole.
  std::get<Plan>(plan_).accept_skipped = accepted;
  evaluate();
}

// Asks the plan rather than the button, so an accept that comes from elsewhere than a click meets
// the same condition. When the plan cannot run, the dialog stays open and nothing is reported.
void ReviewDialog::accept() {
  if (can_execute()) kit::FittedDialog::accept();
}

bool ReviewDialog::can_execute() const {
  // One generic lambda serves both kinds of plan, so each alternative of the variant must offer
  // can_execute() itself.
  return std::visit([](const auto& p) { return p.can_execute(); }, plan_);
}

// Brings the button and the reason beside it in line with the plan, and must run after each change
// to the plan. Listed problems take precedence, since ticking the box would not remove them. The
// hint on unreadable files follows only when there are none and the box is still unticked: one
// skipped file in an otherwise good plan shows it.
void ReviewDialog::evaluate() {
  const bool startable = can_execute();
  write->setEnabled(startable);
  write->setDefault(startable);
  QString reason;
  if (!startable) {
    if (!problems_.isEmpty())
      reason = tx(REVIEW, "Resolve the problems listed above, then preview again.");
    else if (accept_skipped && !accept_skipped->isChecked())
      reason = tx(REVIEW, "Some files cannot be read. Reconnect them and preview again, or tick the box above to back "
                          "up the rest.");
  }
  blocked->setText(reason);
  // A plan that cannot run for a cause not covered above disables the button without a sentence,
  // and the line is then hidden rather than left empty.
  blocked->setVisible(!reason.isEmpty());
}

// ---------------------------------------------------------------------------------------------

TrashReviewDialog::TrashReviewDialog(const Version& version, const std::optional<backup_trash::TrashPlan>& plan,
                                     QWidget* parent)
    : kit::FittedDialog(parent) {
  // The presence of a plan is the only switch between the two questions: with one the version is
  // about to go to the trash, without one it comes back. Title, explanation and button text all
  // hang on it and must be changed together.
  QVBoxLayout* layout = column(this, plan ? tx(TRASH, "Move to trash?") : tx(TRASH, "Restore from trash?"),
                               QSize(620, 400), 16, headline);
  version_line = kit::label(version_text(TRASH, version), QStringLiteral("title"));
  layout->addWidget(version_line);
  destination = kit::label(q(version.root), QStringLiteral("muted"));
  layout->addWidget(destination);
  if (plan) {
    // The number of files comes from the version, the size from the trash plan.
    figures = kit::label(fill(QCoreApplication::translate(TRASH, "%n files · {size} stay on the destination", nullptr,
                                                          static_cast<int>(version.file_count)),
                              {{QStringLiteral("size"), bytes(plan->size)}}),
                         QStringLiteral("lead"));
    layout->addWidget(figures);
    explanation = kit::label(tx(TRASH, "This version moves to the CORVANE trash. Storage remains occupied. You can "
                                       "restore it later. Other backup versions and your originals remain available."));
    layout->addWidget(explanation);
    // A count of zero shared files gets no line, so shared_line is created only when some files
    // stay behind for other versions.
    if (plan->shared != 0) {
      shared_line = kit::label(QCoreApplication::translate(
                                   TRASH, "%n files are also part of other versions and stay where they are.", nullptr,
                                   static_cast<int>(plan->shared)),
                               QStringLiteral("caption"));
      layout->addWidget(shared_line);
    }
  } else {
    explanation = kit::label(tx(TRASH, "This version returns to the list of backup versions. Nothing that exists is "
                                       "overwritten. Afterwards, Check integrity confirms that its files are still "
                                       "intact."));
    layout->addWidget(explanation);
  }
  layout->addStretch(1);
  const Buttons buttons =
      add_buttons(this, layout, TRASH, plan ? tx(TRASH, "Move to trash") : tx(TRASH, "Restore version"));
  cancel = buttons.cancel;
  confirm = buttons.confirm;
  // Nothing the user enters here can block the confirmation, so the button is the default from the
  // start; the other two dialogs here tie theirs to a check.
  confirm->setDefault(true);
}

// ---------------------------------------------------------------------------------------------

RecoveryDialog::RecoveryDialog(const Version& version, const Json& inventory, QWidget* parent)
    : kit::FittedDialog(parent) {
  std::vector<std::string> projects;
  // Several entries may name the same path, for example one dark frame listed under two projects.
  // files_ then holds two entries and paths_ one, and both entries carry the same index in
  // file.path. Ticks belong to the path, so such a file is counted and returned once.
  std::unordered_map<std::string, size_t> path_index;
  // An inventory that is no object, or has no array of entries, leaves the lists empty; the dialog
  // still opens, with nothing to select.
  const auto entries = inventory.is_object() ? inventory.find("entries") : inventory.end();
  if (entries != inventory.end() && entries->is_array()) {
    files_.reserve(entries->size());
    for (const Json& entry : *entries) {
      if (!entry.is_object()) continue;
      File file;
      file.entry = {text_member(entry, "relative"), count_member(entry, "size"), text_member(entry, "project"),
                    text_member(entry, "kind")};
      // An entry without a path could be neither listed nor returned by selected(), so it is
      // dropped before it gets an index.
      if (file.entry.relative.empty()) continue;
      // Folded once here, so that each keystroke in the search field folds only the search text
      // and not every path again.
      file.folded = casefold(file.entry.relative);
      file.calibration = is_calibration(file.entry.kind);
      const auto [at, added] = path_index.try_emplace(file.entry.relative, paths_.size());
      if (added) paths_.push_back(file.entry.relative);
      file.path = at->second;
      if (!file.entry.project.empty()) projects.push_back(file.entry.project);
      files_.push_back(std::move(file));
    }
  }
  // One flag per distinct path, all unset. It has to wait for the end of the loop, when the number
  // of paths is known, because mark ignores indexes beyond it.
  chosen_paths_.assign(paths_.size(), 0);
  std::sort(projects.begin(), projects.end());
  // unique removes only neighbours that are equal, hence the sort before it: M31, M42, M31 becomes
  // M31, M42.
  projects.erase(std::unique(projects.begin(), projects.end()), projects.end());

  QVBoxLayout* layout = column(this, tx(RECOVERY, "Recover from backup"), QSize(820, 680), 16, headline);
  headline->setText(tx(RECOVERY, "Bring your data back"));
  version_line = kit::label(version_text(RECOVERY, version), QStringLiteral("muted"));
  layout->addWidget(version_line);

  auto* filters = new QHBoxLayout;
  filters->setSpacing(8);
  project = new QComboBox(this);
  project->setAccessibleName(tx(RECOVERY, "Project"));
  // The first position means no project filter. filter() tests the position and not the text, so a
  // project that happens to bear this name can still be chosen.
  project->addItem(tx(RECOVERY, "All projects"));
  for (const std::string& name : projects) project->addItem(q(name));
  search = new QLineEdit(this);
  search->setPlaceholderText(tx(RECOVERY, "Find a file or observing night…"));
  search->setAccessibleName(tx(RECOVERY, "Find a file or observing night…"));
  search->setClearButtonEnabled(true);
  filters->addWidget(project);
  filters->addWidget(search, 1);
  layout->addLayout(filters);

  auto* selection = new QHBoxLayout;
  selection->setSpacing(8);
  select_matching = new QPushButton(tx(RECOVERY, "Select matching files"), this);
  clear_selection = new QPushButton(tx(RECOVERY, "Clear selection"), this);
  selection->addWidget(select_matching);
  selection->addWidget(clear_selection);
  selection->addStretch(1);
  layout->addLayout(selection);

  files = file_list({tx(RECOVERY, "File"), tx(RECOVERY, "Size")});
  files->setAccessibleName(tx(RECOVERY, "Files of this version"));
  files->setColumnWidth(0, 600);
  layout->addWidget(files, 1);

  count_line = kit::label({}, QStringLiteral("muted"));
  layout->addWidget(count_line);

  auto* destination = new QHBoxLayout;
  destination->setSpacing(8);
  folder = new QLineEdit(this);
  folder->setPlaceholderText(tx(RECOVERY, "Choose a recovery folder"));
  folder->setAccessibleName(tx(RECOVERY, "Recovery destination"));
  choose = new QPushButton(tx(RECOVERY, "Choose…"), this);
  destination->addWidget(folder, 1);
  destination->addWidget(choose);
  layout->addLayout(destination);
  layout->addWidget(kit::label(tx(RECOVERY, "Files are recovered into this folder. Import it afterwards to add the "
                                            "recovered files to your catalogue. Different existing files are never "
                                            "overwritten."),
                               QStringLiteral("caption")));

  const Buttons buttons = add_buttons(this, layout, RECOVERY, tx(RECOVERY, "Show preview…"));
  cancel = buttons.cancel;
  preview = buttons.confirm;

  // Connected only once the controls are filled: adding the first project item changes the current
  // index and would run filter() while the list and the search field do not exist yet.
  connect(project, &QComboBox::currentIndexChanged, this, [this] { filter(); });
  connect(search, &QLineEdit::textChanged, this, [this] { filter(); });
  connect(folder, &QLineEdit::textChanged, this, [this] { update_state(); });
  connect(files, &QTreeWidget::itemChanged, this, &RecoveryDialog::row_changed);
  connect(select_matching, &QPushButton::clicked, this, [this] {
    // Works on all matches, also those beyond the rows shown, and adds to what was ticked under
    // earlier filters. The list is then rebuilt from the flags, which brings the visible boxes in
    // line.
    for (size_t index : matches_) mark(files_[index].path, true);
    refill();
  });
  connect(clear_selection, &QPushButton::clicked, this, [this] {
    // Clears every path, including those the current filter hides. The counter is reset by hand
    // because this goes past mark.
    std::fill(chosen_paths_.begin(), chosen_paths_.end(), 0);
    chosen_ = 0;
    refill();
  });
  connect(choose, &QPushButton::clicked, this, &RecoveryDialog::choose_folder);

  // The first run fills the list and sets the count line and the preview button, which starts
  // disabled since nothing is ticked.
  filter();
}

// Rebuilds matches_ as positions in files_, in inventory order. Both conditions must hold; an
// empty search text lets every file through. The ticks are left alone, so narrowing the list does
// not unselect what it hides.
void RecoveryDialog::filter() {
  const int chosen_project = project->currentIndex();
  const std::string name = chosen_project > 0 ? project->itemText(chosen_project).toStdString() : std::string();
  const std::string needle = casefold(search->text().toStdString());
  matches_.clear();
  for (size_t i = 0; i < files_.size(); ++i) {
    const File& file = files_[i];
    // Calibration frames pass whichever project is chosen: with M31 selected, a dark listed under
    // M42 still appears, because frames of this kind can serve more than one project. The search
    // text applies to them as well.
    if (chosen_project > 0 && file.entry.project != name && !file.calibration) continue;
    if (!needle.empty() && file.folded.find(needle) == std::string::npos) continue;
    matches_.push_back(i);
  }
  refill();
}

void RecoveryDialog::refill() {
  {
    // The tree's signals stay blocked while its rows are replaced, so no step of the rebuild can
    // reach row_changed as if the user had ticked something. The inner scope lifts the block
    // before update_state runs.
    const QSignalBlocker quiet(files);
    files->clear();
    QList<QTreeWidgetItem*> rows;
    const size_t shown = std::min(matches_.size(), static_cast<size_t>(MAX_ROWS));
    for (size_t i = 0; i < shown; ++i) {
      const File& file = files_[matches_[i]];
      const QString path = q(file.entry.relative);
      auto* row = new QTreeWidgetItem({path, bytes(file.entry.size)});
      row->setToolTip(0, kit::plain_tooltip(path));
      // The row carries the index of its path in paths_, not its position in files_ or in the
      // list. row_changed passes it on to mark, which expects exactly that index.
      row->setData(0, Qt::UserRole, static_cast<qulonglong>(file.path));
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      // The box is drawn from the stored flag, which is why a tick is back when its file matches
      // again after another filter.
      row->setCheckState(0, chosen_paths_[file.path] ? Qt::Checked : Qt::Unchecked);
      rows << row;
    }
    files->addTopLevelItems(rows);
  }
  update_state();
}

void RecoveryDialog::row_changed(QTreeWidgetItem* item, int column) {
  // The checkbox sits in the first column, so a change in another one says nothing about the
  // selection.
  if (column != 0) return;
  mark(static_cast<size_t>(item->data(0, Qt::UserRole).toULongLong()), item->checkState(0) == Qt::Checked);
  update_state();
}

// Keeps chosen_ equal to the number of set flags. An index out of range or a flag that already has
// the wanted value changes nothing: when two matches share a path, the first call raises the count
// to 1 and the second leaves it there.
void RecoveryDialog::mark(size_t path, bool chosen) {
  if (path >= chosen_paths_.size() || static_cast<bool>(chosen_paths_[path]) == chosen) return;
  chosen_paths_[path] = chosen ? 1 : 0;
  chosen_ += chosen ? 1 : -1;
}

void RecoveryDialog::update_state() {
  count_line->setText(fill(tx(RECOVERY, "{selected} selected · {matching} matching · first 500 shown"),
                           {{QStringLiteral("selected"), number(chosen_)},
                            {QStringLiteral("matching"), number(matching_count())}}));
  // The count includes ticked files the filter hides at the moment, so the preview can be ready
  // with an empty list. A folder of blanks alone counts as none.
  const bool ready = chosen_ > 0 && !folder->text().trimmed().isEmpty();
  preview->setEnabled(ready);
  preview->setDefault(ready);
}

void RecoveryDialog::choose_folder() {
  // The current text is passed along to the chooser, and an empty answer keeps it. A new folder
  // set here triggers textChanged and so update_state, which may enable the preview.
  const QString chosen = kit::choose_folder(this, tx(RECOVERY, "Recovery destination"), folder->text());
  if (!chosen.isEmpty()) folder->setText(chosen);
}

// Copies of all matching entries in inventory order, not just of the rows shown. A path listed
// twice in the inventory can appear twice here, unlike in selected().
std::vector<InventoryFile> RecoveryDialog::matching() const {
  std::vector<InventoryFile> out;
  out.reserve(matches_.size());
  for (size_t index : matches_) out.push_back(files_[index].entry);
  return out;
}

// Collects the ticked paths over all filters, each once and in sorted order, whatever the list
// shows at the time.
std::set<std::string> RecoveryDialog::selected() const {
  std::set<std::string> out;
  for (size_t i = 0; i < paths_.size(); ++i)
    if (chosen_paths_[i]) out.insert(paths_[i]);
  return out;
}

QString RecoveryDialog::folder_text() const { return folder->text(); }

void RecoveryDialog::accept() {
  // The button's state is the verdict of the last update_state, so an accept without a ticked file
  // or a folder leaves the dialog open.
  if (preview->isEnabled()) kit::FittedDialog::accept();
}

}  // namespace corvane::ui::backup
