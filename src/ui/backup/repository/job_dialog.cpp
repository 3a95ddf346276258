/*
 * Provides the form that edits a backup job and the question asked before one is removed. The form
 * is filled from the given job or from a job's defaults, and only then are its signals connected;
 * from there on changes to name, destination, scope or ticks reach validate(), which shows the
 * first problem and enables or disables saving. The widgets hold the state, and job() reads them
 * afresh on each call. Neither dialog writes to the database: the caller acts on the accepted
 * result.
 */
#include "ui/backup/repository/job_dialog.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <utility>

#include "db/session.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"

namespace corvane::ui::backup {

namespace {

// The context is passed in because the two dialogs keep their texts under different translation
// contexts.
QString tx(const char* context, const char* source) { return QCoreApplication::translate(context, source); }
QString job_tx(const char* source) { return tx("JobDialog", source); }
QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr int LIMIT_MAX = 1024;  // the largest limit a job accepts

// The property is a hook for style rules, and the default button answers the Enter key. Returns
// the button so that it can wrap the creation.
QPushButton* primary(QPushButton* button) {
  button->setProperty("component", "primary-action");
  button->setDefault(true);
  return button;
}

}  // namespace

JobDialog::JobDialog(std::optional<backup_jobs::Job> job, QWidget* parent, std::shared_ptr<db::Engine> engine)
    : kit::FittedDialog(parent) {
  const bool editing = job.has_value();
  // An edited job keeps its id, so that saving it replaces the same job. A new one gets 32
  // lower-case hex digits without dashes, drawn once here so that repeated calls of job() agree on
  // the id.
  id_ = editing ? job->id : QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
  const backup_jobs::Job initial = editing ? *job : backup_jobs::Job{};

  setWindowTitle(job_tx("Backup job"));
  setModal(true);
  setMinimumWidth(620);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  layout->addWidget(kit::label(editing ? job_tx("Edit backup job") : job_tx("Give your backup a home"),
                               QStringLiteral("headline")));
  layout->addWidget(
      kit::label(job_tx("Save a destination and selection. Every run shows a preview before copying."),
                 QStringLiteral("muted")));

  auto* form = new kit::FormLayout;
  form->setSpacing(12);
  name_field = new QLineEdit(q(initial.name), this);
  name_field->setPlaceholderText(job_tx("For example: Archive on external SSD"));
  form->addRow(job_tx("Name"), name_field);
  auto* destination_row = new QHBoxLayout;
  destination_field = new QLineEdit(q(initial.root), this);
  destination_field->setPlaceholderText(job_tx("A folder on another drive"));
  destination_field->setAccessibleName(job_tx("Destination"));
  choose_button = new QPushButton(job_tx("Choose…"), this);
  destination_row->addWidget(destination_field, 1);
  destination_row->addWidget(choose_button);
  form->addRow(job_tx("Destination"), destination_row);
  // A list rather than side-by-side buttons: the two long titles would widen the dialog.
  scope = new QComboBox(this);
  scope->addItems({job_tx("All raw data, including calibration and unassigned frames"),
                   job_tx("Selected projects with matching calibration")});
  // The presence of the project list decides, not its content: a job with an empty list still
  // opens as "Selected projects" and has to be completed before saving.
  scope->setCurrentIndex(initial.project_ids ? 1 : 0);
  scope->setAccessibleName(job_tx("Scope"));
  form->addRow(job_tx("Scope"), scope);
  layout->addLayout(form);

  layout->addWidget(kit::label(job_tx("Use a different drive than the one holding your captures, for example an "
                                      "external SSD or a network share. A copy on the same drive does not survive "
                                      "that drive failing."),
                               QStringLiteral("caption")));

  projects = new QListWidget(this);
  projects->setAccessibleName(job_tx("Projects to back up"));
  projects->setMinimumHeight(projects->fontMetrics().lineSpacing() * 6 + 16);
  std::set<int64_t> ticked;
  if (initial.project_ids) ticked.insert(initial.project_ids->begin(), initial.project_ids->end());
  // Hidden projects too: a job may protect a project the person keeps out of sight.
  db::session_scope(engine ? engine : db::init(), [&](db::Session& s) {
    // Sorted by name and then by id, so projects that share a name keep a steady order.
    for (const auto& row : s.query("SELECT id, name FROM project ORDER BY name, id")) {
      auto* item = new QListWidgetItem(q(row.text(1)), projects);
      // The id travels with the row because names need not be unique; selected() reads it back
      // from this role.
      item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(row.integer(0)));
      // Leaving out the selectable flag means a row can be ticked but not highlighted, so there is
      // only one notion of "selected".
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      // Only projects found in the table get a row. An id in the job without a matching project is
      // therefore absent from selected() and from the saved job.
      item->setCheckState(ticked.contains(row.integer(0)) ? Qt::Checked : Qt::Unchecked);
    }
  });
  layout->addWidget(projects, 1);

  catalogue_box = new QCheckBox(job_tx("Include the CORVANE catalogue and operation logs"), this);
  catalogue_box->setChecked(initial.include_catalogue);
  layout->addWidget(catalogue_box);
  layout->addWidget(kit::label(
      job_tx("Previous versions are retained. A catalogue copy also contains saved connection settings."),
      QStringLiteral("caption")));

  // The condition is true for a job that already includes outputs or has a limit, the two settings
  // placed in this section.
  advanced = new kit::Disclosure(job_tx("Advanced options"), this,
                                 initial.include_outputs || initial.speed_limit_mibps != 0);
  outputs_box = advanced->add(new QCheckBox(job_tx("Include catalogued processing results and working files")));
  outputs_box->setChecked(initial.include_outputs);
  auto* limit_row = new QWidget;
  auto* limit_layout = new QHBoxLayout(limit_row);
  limit_layout->setContentsMargins(0, 0, 0, 0);
  auto* limit_title = new QLabel(job_tx("Processing speed limit"));
  limit_title->setWordWrap(false);
  speed_limit = new QSpinBox;
  // The minimum 0 stands for no limit: Qt shows the special value text in place of the number
  // whenever the value is the minimum.
  speed_limit->setRange(0, LIMIT_MAX);
  speed_limit->setSuffix(job_tx(" MiB/s"));
  speed_limit->setSpecialValueText(job_tx("Unlimited"));
  speed_limit->setToolTip(job_tx("Limit file copying and checksum reads for this job."));
  speed_limit->setAccessibleName(job_tx("Processing speed limit"));
  // Brings a stored value into the range of the box: 5000 becomes 1024, and -5 becomes 0, which
  // reads as "Unlimited".
  speed_limit->setValue(std::clamp(initial.speed_limit_mibps, 0, LIMIT_MAX));
  limit_layout->addWidget(limit_title);
  limit_layout->addWidget(speed_limit);
  limit_layout->addStretch(1);
  advanced->add(limit_row);
  advanced->add(kit::label(job_tx("A limit keeps a slow USB drive or a shared network usable during the backup. "
                                  "Unlimited is right for most drives."),
                           QStringLiteral("caption")));
  layout->addWidget(advanced);

  hint = kit::label({}, QStringLiteral("caption"));
  layout->addWidget(hint);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_button = new QPushButton(job_tx("Cancel"), this);
  save_button = primary(new QPushButton(editing ? job_tx("Save") : job_tx("Save and preview backup…"), this));
  buttons->addWidget(cancel_button);
  buttons->addWidget(save_button);
  layout->addLayout(buttons);

  // The signals are connected further down, so the first visibility and the first check have to be
  // set by hand.
  projects->setVisible(selected_scope());
  validate();

  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_button, &QPushButton::clicked, this, &JobDialog::accept);
  connect(choose_button, &QPushButton::clicked, this, &JobDialog::choose_destination);
  connect(advanced, &kit::Disclosure::toggled, this, &JobDialog::refit);
  // The list is shown or hidden before refit(), because the size hint counts only visible widgets.
  // The check follows, since the need for a ticked project depends on the scope.
  connect(scope, &QComboBox::currentIndexChanged, this, [this] {
    projects->setVisible(selected_scope());
    refit();
    validate();
  });
  connect(name_field, &QLineEdit::textChanged, this, &JobDialog::validate);
  connect(destination_field, &QLineEdit::textChanged, this, &JobDialog::validate);
  // Fires when a tick changes. Connecting it after the list is filled avoids a check for each row
  // being added.
  connect(projects, &QListWidget::itemChanged, this, &JobDialog::validate);
  resize(std::max(620, sizeHint().width()), sizeHint().height());
}

// Index 1 is the second text given to addItems; reordering the two entries would swap the meaning
// of saved scopes.
bool JobDialog::selected_scope() const { return scope->currentIndex() == 1; }

// Returns the ticked ids in list order whatever the scope is, so callers test selected_scope()
// first.
std::vector<int64_t> JobDialog::selected() const {
  std::vector<int64_t> ids;
  for (int row = 0; row < projects->count(); ++row) {
    const QListWidgetItem* item = projects->item(row);
    if (item->checkState() == Qt::Checked) ids.push_back(item->data(Qt::UserRole).toLongLong());
  }
  return ids;
}

backup_jobs::Job JobDialog::job() const {
  backup_jobs::Job result;
  result.id = id_;
  result.name = name_field->text().trimmed().toStdString();
  result.root = destination_field->text().trimmed().toStdString();
  // Ticks survive a switch back to "All raw data" but are not saved: with two projects ticked and
  // the first scope chosen, project_ids stays unset.
  if (selected_scope()) result.project_ids = selected();
  result.include_outputs = outputs_box->isChecked();
  result.include_catalogue = catalogue_box->isChecked();
  result.speed_limit_mibps = speed_limit->value();
  return result;
}

// Reports one problem at a time, in the order of the form; an empty text means the job can be
// saved. Blanks alone count as empty, matching the trimming in job().
QString JobDialog::problem() const {
  if (name_field->text().trimmed().isEmpty()) return job_tx("Enter a name for this backup.");
  if (destination_field->text().trimmed().isEmpty()) return job_tx("Choose a destination folder.");
  if (selected_scope() && selected().empty()) return job_tx("Select at least one project.");
  return {};
}

void JobDialog::validate() {
  // The same text drives both the hint and the button, so a disabled button has its reason shown.
  const QString text = problem();
  hint->setText(text);
  save_button->setEnabled(text.isEmpty());
}

void JobDialog::accept() {
  // Accepting can also be triggered without a click on the button, so the state set by validate()
  // is tested here again.
  if (!save_button->isEnabled()) return;
  kit::FittedDialog::accept();
}

void JobDialog::choose_destination() {
  const QString chosen = kit::choose_folder(this, job_tx("Backup destination"), destination_field->text());
  // A cancelled choice leaves the typed folder alone. Setting the text fires textChanged, which
  // runs the check.
  if (!chosen.isEmpty()) destination_field->setText(chosen);
}

void JobDialog::refit() {
  // The layout has to be recomputed first, or the hints below would still describe the widgets as
  // they were before the change. The width only grows when needed, so a dialog widened to 800
  // stays at 800, while the height follows the content both ways.
  layout()->activate();
  resize(std::max(width(), minimumSizeHint().width()), sizeHint().height());
}

// ---------------------------------------------------------------------------------------------

JobDeletionDialog::JobDeletionDialog(const backup_jobs::Job& job, QWidget* parent) : kit::FittedDialog(parent) {
  // Asks about the removal and nothing more; the job is untouched until the caller sees the
  // accepted result.
  const char* context = "JobDeletionDialog";
  setWindowTitle(tx(context, "Delete backup job?"));
  setModal(true);
  resize(560, 300);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  layout->addWidget(kit::label(q(job.name), QStringLiteral("headline")));
  layout->addWidget(kit::label(q(job.root), QStringLiteral("muted")));
  layout->addWidget(kit::label(tx(context,
                                  "Remove this saved job from the active list? Backup files, history and verified "
                                  "copy evidence are retained. You can restore the job under Deleted backup jobs.")));
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_button = new QPushButton(tx(context, "Cancel"), this);
  delete_button = new QPushButton(tx(context, "Delete job"), this);
  buttons->addWidget(cancel_button);
  buttons->addWidget(delete_button);
  layout->addLayout(buttons);
  // A slip of the Enter key keeps the job.
  cancel_button->setDefault(true);
  // Both buttons only close the dialog, with the result telling them apart.
  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
  connect(delete_button, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace corvane::ui::backup
