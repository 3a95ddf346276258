/*
 * Puts three modal questions to the user and holds the answers, without carrying any of them out.
 * The first dialog collects how a test should run, and its accessors read the widgets directly, so
 * an answer is whatever the controls show at that moment. The second shows a finished test plan
 * and lets it start only when the plan itself says it can run. The third compares a recorded drive
 * with the connected one through binding_unchanged and offers to accept only when they differ.
 * Each dialog fills its widgets once in its constructor and reports the decision through accept or
 * reject.
 */
#include "ui/backup/repository/recovery_dialogs.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "domain/text/quantities.hpp"
#include "platform/paths.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::backup {

using window::fill;

namespace {

// Text crosses between the domain and Qt as UTF-8: fromStdString decodes it here and toStdString
// encodes it again in the accessors below.
QString q(const std::string& text) { return QString::fromStdString(text); }
QString bytes(int64_t size) { return q(quantities::format_bytes(size)); }

QVBoxLayout* column_of(QDialog* dialog) {
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  return layout;
}

// Cancel on the left, the accepting button on the right.
void add_buttons(QVBoxLayout* layout, QPushButton* cancel, QPushButton* accepting) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(cancel);
  row->addWidget(accepting);
  layout->addLayout(row);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

RecoveryTestDialog::RecoveryTestDialog(const Json& inventory, QWidget* parent) : kit::FittedDialog(parent) {
  const auto tx = [](const char* source) { return QCoreApplication::translate("RecoveryTestDialog", source); };
  // Both branches of the conditional yield a value, so the reference binds to a temporary that
  // lives until the constructor ends. An inventory without "entries", or with something other than
  // an array there, counts as zero files.
  const Json& entries = inventory.contains("entries") ? inventory["entries"] : Json();
  const int64_t count = entries.is_array() ? static_cast<int64_t>(entries.size()) : 0;
  const bool has_catalogue = inventory.contains("catalogue") && inventory["catalogue"].is_object();

  setWindowTitle(tx("Recovery test"));
  setModal(true);
  resize(660, 440);
  auto* layout = column_of(this);
  layout->addWidget(kit::label(tx("Prove that your files can be recovered"), QStringLiteral("headline")));
  layout->addWidget(kit::label(tx("A recovery test does what a real recovery would: it copies files out of this "
                                  "version into a new folder, verifies their checksums and opens the FITS image "
                                  "data. Check integrity only reads the files on the backup drive."),
                               QStringLiteral("muted")));

  auto* form = new kit::FormLayout;
  // The words shown are translated while the item data stays fixed, and mode() reads the data. A
  // new scope therefore needs its own data string, and rewording an item changes nothing for the
  // callers.
  scope = new QComboBox(this);
  scope->addItem(tx("Sample across projects and frame types"), QStringLiteral("sample"));
  scope->addItem(tx("Full test of all saved files"), QStringLiteral("full"));
  form->addRow(tx("Test scope"), scope);
  size_box = new QSpinBox(this);
  // The lower bound of the clamp keeps the range valid for an empty inventory: a count of 0 gives
  // 1 to 1. With 3 entries the range ends at 3, provided MAX_SAMPLE is not smaller. The spin box
  // then pulls a default above its maximum down to that maximum, so the range has to be set before
  // the value.
  size_box->setRange(1, static_cast<int>(std::clamp<int64_t>(count, 1, backup_recovery_test::MAX_SAMPLE)));
  size_box->setValue(static_cast<int>(backup_recovery_test::DEFAULT_SAMPLE));
  form->addRow(tx("Sample size"), size_box);
  auto* folder_row = new QHBoxLayout;
  folder_field = new QLineEdit(q((paths::data_dir() / "backup-tests").string()), this);
  choose_button = new QPushButton(tx("Choose…"), this);
  folder_row->addWidget(folder_field, 1);
  folder_row->addWidget(choose_button);
  form->addRow(tx("Create test folder in"), folder_row);
  layout->addLayout(form);

  catalogue_box = new QCheckBox(tx("Also validate the saved catalogue copy"), this);
  // Without a saved catalogue the box is both disabled and unticked, so catalogue() answers false
  // and the user cannot ask for a check that has nothing to read.
  catalogue_box->setEnabled(has_catalogue);
  catalogue_box->setChecked(has_catalogue);
  layout->addWidget(catalogue_box);
  layout->addWidget(kit::label(tx("A new test subfolder is created. Recovered files remain there and occupy storage. "
                                  "The active catalogue is unchanged."),
                               QStringLiteral("caption")));
  layout->addStretch(1);

  cancel_button = new QPushButton(tx("Cancel"), this);
  preview = new QPushButton(tx("Show preview…"), this);
  preview->setProperty("component", "primary-action");
  preview->setDefault(true);
  preview->setEnabled(count > 0 || has_catalogue);
  add_buttons(layout, cancel_button, preview);

  // Connected after the items were added, because adding the first item to an empty combo box
  // already changes the current index. The handler uses size_box, which is created later than
  // scope, so an earlier connection would run it on an unset pointer.
  connect(scope, &QComboBox::currentIndexChanged, this, [this] { size_box->setEnabled(mode() == "sample"); });
  connect(folder_field, &QLineEdit::textChanged, this,
          [this](const QString& text) { preview->setEnabled(!text.trimmed().isEmpty()); });
  connect(choose_button, &QPushButton::clicked, this, &RecoveryTestDialog::choose_parent);
  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
  connect(preview, &QPushButton::clicked, this, [this] {
    if (preview->isEnabled()) accept();
  });
}

std::string RecoveryTestDialog::mode() const { return scope->currentData().toString().toStdString(); }
int RecoveryTestDialog::sample_size() const { return size_box->value(); }
std::filesystem::path RecoveryTestDialog::root() const { return folder_field->text().toStdString(); }
bool RecoveryTestDialog::catalogue() const { return catalogue_box->isChecked(); }

// An empty answer from the folder chooser leaves the typed folder as it was. A chosen folder goes
// in through setText, so the textChanged handler runs just as it does for typing.
void RecoveryTestDialog::choose_parent() {
  const QString chosen =
      kit::choose_folder(this, QCoreApplication::translate("RecoveryTestDialog", "Create test folder in"), folder_field->text());
  if (!chosen.isEmpty()) folder_field->setText(chosen);
}

// ---------------------------------------------------------------------------------------------

RecoveryTestReview::RecoveryTestReview(const backup_recovery_test::TestPlan& plan, QWidget* parent)
    : kit::FittedDialog(parent) {
  const auto tx = [](const char* source) { return QCoreApplication::translate("RecoveryTestReview", source); };
  // The plan is read only while the dialog is built. The widgets hold finished texts and the
  // button handlers capture just the dialog, so the caller need not keep the plan alive for them.
  const auto& recovery = plan.recovery;
  setWindowTitle(tx("Recovery test preview"));
  setModal(true);
  resize(820, 640);
  auto* layout = column_of(this);
  layout->addWidget(kit::label(tx("Recovery test preview"), QStringLiteral("headline")));
  // Two steps make this line: translate puts the total in for %n and picks the plural form, then
  // fill replaces the named parts. A sample of 40 out of 1200 files reads "Sample · 40 of 1200
  // saved files".
  layout->addWidget(kit::label(
      fill(QCoreApplication::translate("RecoveryTestReview", "{scope} · {selected} of %n saved files", nullptr,
                                       static_cast<int>(recovery.total_files)),
           {{QStringLiteral("scope"), plan.mode == "full" ? tx("Full test") : tx("Sample")},
            {QStringLiteral("selected"), QString::number(recovery.items.size())}}),
      QStringLiteral("lead")));
  layout->addWidget(kit::label(q(plan.root().string()), QStringLiteral("muted")));
  // Free space is optional in the plan. When it is unknown a dash is shown, and the shortage check
  // further down is skipped too, so an unknown figure is never reported as a lack of space.
  storage = kit::label(fill(tx("Required storage: {size} · Free: {free}"),
                            {{QStringLiteral("size"), bytes(plan.required_bytes())},
                             {QStringLiteral("free"), recovery.free_bytes ? bytes(*recovery.free_bytes)
                                                                          : QStringLiteral("—")}}),
                       QStringLiteral("caption"));
  layout->addWidget(storage);
  layout->addWidget(
      kit::label(plan.catalogue ? tx("Catalogue: included") : tx("Catalogue: not selected"), QStringLiteral("caption")));

  files = new QTreeWidget(this);
  files->setRootIsDecorated(false);
  files->setUniformRowHeights(true);
  files->setHeaderLabels({tx("File"), tx("Size")});
  files->setColumnWidth(0, 570);
  // Cut in the middle: each row keeps the file name that tells it apart.
  files->setTextElideMode(Qt::ElideMiddle);
  // Only the rows are capped. A plan of 1200 items lists its first 500, while the line under the
  // headline still gives 1200 as the selected number.
  const size_t listed = std::min<size_t>(recovery.items.size(), LISTED_FILES);
  for (size_t i = 0; i < listed; ++i) {
    const auto& item = recovery.items[i];
    // Passing the tree as parent both appends the row and gives the tree ownership. The relative
    // path is worked out from the text alone, without a look at the disk: the target
    // /t/run/M31/a.fits under the root /t/run shows as M31/a.fits.
    new QTreeWidgetItem(files, {q(item.target.lexically_relative(recovery.root).generic_string()), bytes(item.size)});
  }
  layout->addWidget(files, 1);
  layout->addWidget(kit::label(tx("Checksums are verified after copying. FITS structure and image data are read. A "
                                  "sample result applies only to the selected files. Test files are retained."),
                               QStringLiteral("caption")));

  QStringList found;
  for (const std::string& error : recovery.errors) found << q(error);
  // Exactly enough space is no problem, as the comparison is strict: 5 GB required with 5 GB free
  // adds no line.
  if (recovery.free_bytes && *recovery.free_bytes < plan.required_bytes())
    found << tx("There is not enough free space at the destination.");
  // At most eight lines are shown, the plan's own errors before the line on free space. Whether
  // the label shows at all depends on the full list, so a plan without problems leaves no empty
  // line.
  problems = kit::label(QStringList(found.mid(0, 8)).join(QLatin1Char('\n')), QStringLiteral("body"),
                        QStringLiteral("danger"));
  problems->setVisible(!found.isEmpty());
  layout->addWidget(problems);

  cancel_button = new QPushButton(tx("Cancel"), this);
  start = new QPushButton(tx("Start recovery test"), this);
  start->setProperty("component", "primary-action");
  start->setDefault(true);
  // The plan's own verdict decides here, not the list of problems above. The click handler asks
  // the button once more before it accepts.
  start->setEnabled(plan.can_execute());
  add_buttons(layout, cancel_button, start);
  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
  connect(start, &QPushButton::clicked, this, [this] {
    if (start->isEnabled()) accept();
  });
}

// ---------------------------------------------------------------------------------------------

namespace {
// Brings a root into the form in which two of them can be compared as plain strings. Both sides of
// a comparison must pass through here; a raw root beside a converted one could differ in spelling
// alone.
std::string compared_root(const std::string& root) {
  const std::string absolute = backup_devices::absolute_root(root);
#ifdef _WIN32
  // Letter case does not tell folders apart here, so D:\Backup and d:\backup count as one root.
  return casefold(absolute);
#else
  return absolute;  // letter case matters here
#endif
}
}  // namespace

// A missing binding ends the test before anything is dereferenced and counts as changed. Identity
// and root must both agree: the same drive with the job's folder moved from D:\A to D:\B is a
// change and still has to be confirmed.
bool binding_unchanged(const backup_devices::RebindPlan& plan) {
  return plan.previous && plan.previous->identity == plan.identity &&
         compared_root(plan.previous->root) == compared_root(plan.root);
}

DestinationBindingDialog::DestinationBindingDialog(const backup_devices::RebindPlan& plan, QWidget* parent)
    : kit::FittedDialog(parent) {
  const auto tx = [](const char* source) { return QCoreApplication::translate("DestinationBindingDialog", source); };
  // Worked out once and used for the verdict, the button texts and the accept handler, so these
  // cannot disagree within one dialog.
  const bool unchanged = binding_unchanged(plan);
  setWindowTitle(tx("Confirm destination drive"));
  setModal(true);
  resize(700, 440);
  auto* layout = column_of(this);
  layout->addWidget(kit::label(tx("Confirm destination drive"), QStringLiteral("headline")));
  layout->addWidget(kit::label(q(plan.root), QStringLiteral("muted")));
  layout->addWidget(kit::label(tx("CORVANE remembers which drive belongs to this job, so that a backup never goes to "
                                  "a different drive that happens to get the same drive letter."),
                               QStringLiteral("muted")));
  // The order of the cases matters: the last branch is reached only with a recorded drive that
  // does not match, after the match and the missing record have been ruled out.
  if (unchanged) {
    verdict = kit::label(tx("The connected drive is the one this job already uses. There is nothing to confirm."),
                         QStringLiteral("body"), QStringLiteral("good"));
  } else if (!plan.previous) {
    verdict = kit::label(
        tx("No drive is recorded for this job yet. Use this drive for future backups? Backup contents are unchanged."));
  } else {
    verdict = kit::label(tx("A different drive is connected than the one recorded for this job. Use it only if you "
                            "replaced the backup drive on purpose. The change is recorded; backup contents are "
                            "unchanged."),
                         QStringLiteral("body"), QStringLiteral("warning"));
  }
  layout->addWidget(verdict);
  previous = kit::label(fill(tx("Previously bound: {identity}"),
                             {{QStringLiteral("identity"),
                               plan.previous ? q(plan.previous->identity) : tx("Not bound yet")}}),
                        QStringLiteral("caption"));
  current = kit::label(fill(tx("Currently connected: {identity}"), {{QStringLiteral("identity"), q(plan.identity)}}),
                       QStringLiteral("caption"));
  capacity = kit::label(fill(tx("Destination storage: {total} capacity · {free} free"),
                             {{QStringLiteral("total"), bytes(plan.total)}, {QStringLiteral("free"), bytes(plan.free)}}),
                        QStringLiteral("caption"));
  for (QLabel* caption : {previous, current, capacity}) layout->addWidget(caption);
  // Two kinds of identity get a note on what they can prove, and each kind not named here falls
  // under the filesystem wording. For "windows-volume" the pointer keeps its null from the header,
  // hence the test before it is added.
  if (plan.kind == "network") {
    identity_note = kit::label(tx("A network binding identifies the server and share, not the NAS disks."),
                               QStringLiteral("caption"));
  } else if (plan.kind != "windows-volume") {
    identity_note = kit::label(
        tx("This destination uses a filesystem device identifier. Its stability depends on the filesystem."),
        QStringLiteral("caption"));
  }
  if (identity_note) layout->addWidget(identity_note);
  layout->addStretch(1);

  // The dismissing button is the default, unlike in the two dialogs above, so Enter leaves the
  // binding alone unless the focus has been moved to the other button.
  cancel_button = new QPushButton(unchanged ? tx("Close") : tx("Cancel"), this);
  cancel_button->setDefault(true);
  bind = new QPushButton(tx("Use this drive"), this);
  bind->setVisible(!unchanged);
  add_buttons(layout, cancel_button, bind);
  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
  // The captured flag repeats the rule behind the hidden button: with an unchanged binding the
  // dialog cannot end as accepted, even if the click is triggered from code.
  connect(bind, &QPushButton::clicked, this, [this, unchanged] {
    if (!unchanged) accept();
  });
}

}  // namespace corvane::ui::backup
