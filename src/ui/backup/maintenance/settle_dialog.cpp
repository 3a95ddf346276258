/*
 * Shows which interrupted backup versions can be finished and which stay as they are, and leaves
 * the decision to the dialog's accept and reject. The constructor turns the plan into one list,
 * finishable versions first and blocked ones after them. Stored status and reason codes pass
 * through two lookup tables that give the translated wording. Without a finishable version the
 * finish button is not created and the dialog can just be closed.
 */
#include "ui/backup/maintenance/settle_dialog.hpp"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

#include "ui/backup/review_support.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::backup {

using window::fill;

namespace {

// Serves texts without a plural. Texts with %n call translate directly, because the number has to
// be passed along to choose the plural form.
QString tx(const char* source) { return QCoreApplication::translate("SettleReview", source); }

using Names = std::array<std::pair<const char*, const char*>, 4>;
using Reasons = std::array<std::pair<const char*, const char*>, 3>;

// The first of each pair is the stored code and must match it exactly. The second is merely marked
// for translation here and is translated when a row is built, so it follows the language loaded at
// that time.
constexpr Names OUTCOMES = {{
    {"complete", QT_TRANSLATE_NOOP("SettleReview", "Complete")},
    {"incomplete", QT_TRANSLATE_NOOP("SettleReview", "Incomplete")},
    {"stopped", QT_TRANSLATE_NOOP("SettleReview", "Stopped")},
    {"failed", QT_TRANSLATE_NOOP("SettleReview", "Failed")},
}};

constexpr Reasons REASONS = {{
    {"running", QT_TRANSLATE_NOOP("SettleReview", "Still running, or ended a moment ago. Review again shortly.")},
    {"unknown",
     QT_TRANSLATE_NOOP("SettleReview", "Not recorded by this CORVANE profile. Another computer may still be writing it.")},
    {"damaged", QT_TRANSLATE_NOOP("SettleReview", "Some of its verified files are missing or changed.")},
}};

// Shared by both tables, which differ in length and therefore in type. The search is linear and
// compares the whole key, including upper and lower case.
template <class Table>
QString named(const Table& table, const std::string& key) {
  for (const auto& [stored, name] : table) {
    if (key == stored) return tx(name);
  }
  // A code without an entry is displayed itself instead of leaving the cell empty.
  return shown(key);
}

}  // namespace

QString outcome_name(const std::string& status) { return named(OUTCOMES, status); }

QString blocked_reason(const std::string& reason) { return named(REASONS, reason); }

SettleReview::SettleReview(const backup_settle::Plan& plan, QWidget* parent)
    : QDialog(parent), blocked_caption(nullptr), finish_button(nullptr) {
  // Blocked versions do not count here: a plan that holds nothing else still lists them, but
  // offers no finish button.
  const bool finishable = !plan.versions.empty();
  QVBoxLayout* column = dialog_column(*this, tx("Finish interrupted versions"), 780, 540, 12);
  column->addWidget(kit::label(tx("Finish interrupted versions"), QStringLiteral("headline")));
  column->addWidget(kit::label(QString::fromStdString(plan.root.string()), QStringLiteral("caption")));
  column->addWidget(kit::label(tx("A backup that was stopped or ended unexpectedly keeps its verified files, but its "
                                  "inventory on the destination can still say it is running. Cleanup refuses such a "
                                  "destination, because a running backup may still add references. These versions "
                                  "ended on this computer: finishing them records their outcome and exactly the files "
                                  "they verified. Nothing is deleted or copied."),
                               QStringLiteral("muted")));
  // The count is passed to translate, which replaces %n and picks the plural form for the current
  // language.
  lead = kit::label(finishable ? QCoreApplication::translate("SettleReview", "%n versions can be finished", nullptr,
                                                             static_cast<int>(plan.versions.size()))
                               : tx("No interrupted version on this destination can be finished."),
                    QStringLiteral("lead"));
  column->addWidget(lead);

  list = flat_list({tx("Started"), tx("Backup"), tx("Outcome"), tx("Files")}, tx("Interrupted versions"));
  // Column 3 is left out on purpose: its width is set by hand once the rows exist.
  for (int section : {0, 2}) list->header()->setSectionResizeMode(section, QHeaderView::ResizeToContents);
  list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  for (const backup_settle::Version& version : plan.versions) {
    // Filled in two steps: translate puts the file count in place of %n, then fill replaces
    // {size}.
    QString files = fill(QCoreApplication::translate("SettleReview", "%n files · {size}", nullptr,
                                                     static_cast<int>(version.files)),
                         {{QStringLiteral("size"), shown_bytes(version.size)}});
    if (version.catalogue) files += tx(" · catalogue");
    list->addTopLevelItem(
        list_row({shown_time(version.started_at), shown(version.name), outcome_name(version.status), files}, true));
  }
  for (const backup_settle::Blocked& version : plan.blocked) {
    QTreeWidgetItem* row = list_row(
        {shown_time(version.started_at), shown(version.name), tx("Left as it is"), blocked_reason(version.reason)}, true);
    // Without flags the row is disabled and cannot be selected, which sets it apart from the
    // finishable rows above.
    row->setFlags(Qt::NoItemFlags);
    list->addTopLevelItem(row);
  }
  // A blocked version's reason is a sentence: fitted in full it would leave no room for the
  // version's name, so it gets the room of a file count and shows whole in its tool tip.
  list->resizeColumnToContents(3);
  // Has to follow the loops, since the width is measured from the rows. A column that needs 900
  // pixels is cut to 320, one that needs 90 keeps 90.
  list->setColumnWidth(3, std::min(list->columnWidth(3), 320));
  column->addWidget(list, 1);
  if (!plan.blocked.empty()) {
    blocked_caption =
        kit::label(tx("Versions left as they are still block permanent cleanup on this destination."), QStringLiteral("caption"));
    column->addWidget(blocked_caption);
  }

  auto* buttons = new QDialogButtonBox;
  cancel_button = buttons->addButton(finishable ? tx("Cancel") : tx("Close"), QDialogButtonBox::RejectRole);
  if (finishable) {
    finish_button = buttons->addButton(tx("Finish versions"), QDialogButtonBox::AcceptRole);
    const QString description = tx("Replaces only the inventory of each listed version with its recorded outcome and "
                                   "its verified files. The previous inventory is kept in the local operation log; "
                                   "backup objects and originals are not touched.");
    // The same text is also set as the accessible description, so a screen reader can offer what
    // the mouse pointer shows.
    finish_button->setToolTip(description);
    finish_button->setAccessibleDescription(description);
  }
  column->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

}  // namespace corvane::ui::backup
