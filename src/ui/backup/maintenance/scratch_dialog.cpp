/*
 * Builds a modal review of leftover temporary copy files from a ready-made plan and reports the
 * answer through the dialog's accept and reject. The constructor does all the work: it lays out
 * the texts, fills a capped list of fragments and adds the buttons. The number of fragments
 * decides the form. With at least one there is a checkbox that unlocks the delete button, with
 * none there is just a way to close.
 */
#include "ui/backup/maintenance/scratch_dialog.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/backup/review_support.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::backup {

using window::fill;

namespace {

// The context must stay "ScratchReview", because translations are looked up by context and source
// text together.
QString tx(const char* source) { return QCoreApplication::translate("ScratchReview", source); }

}  // namespace

// The three widgets that depend on the plan start as null and stay null when their branch below is
// not taken, so code that uses them has to test them first.
ScratchReview::ScratchReview(const backup_scratch::Plan& plan, QWidget* parent)
    : kit::FittedDialog(parent), recent_caption(nullptr), acknowledgement(nullptr), delete_button(nullptr) {
  const auto count = static_cast<int64_t>(plan.fragments.size());
  QVBoxLayout* column = dialog_column(*this, tx("Leftover copy fragments"), 760, 560, 12);
  column->addWidget(kit::label(tx("Leftover copy fragments"), QStringLiteral("headline")));
  column->addWidget(kit::label(QString::fromStdString(plan.root.string()), QStringLiteral("caption")));
  column->addWidget(kit::label(tx("A copy is written to a temporary file and only then published. If the drive stopped "
                                  "responding or CORVANE was ended during a copy, that temporary file stays behind. "
                                  "These fragments were never published, no backup version refers to them, and they "
                                  "only use storage."),
                               QStringLiteral("muted")));
  // An empty plan gets a plain sentence instead of a count of 0 and a size.
  lead = kit::label(count > 0 ? fill(tx("{count} fragments · {size} can be freed"),
                                     {{QStringLiteral("count"), QString::number(count)},
                                      {QStringLiteral("size"), shown_bytes(plan.total_bytes())}})
                              : tx("No leftover fragments were found."),
                    QStringLiteral("lead"));
  column->addWidget(lead);
  // Recent fragments are a number in the plan, not rows. They are neither in the count above nor
  // in the list, and this caption can appear even when no fragment is listed.
  if (plan.recent > 0) {
    recent_caption = kit::label(fill(tx("{count} newer fragments are not listed: they may belong to a copy that is "
                                        "running right now, possibly on another computer. Review again later."),
                                     {{QStringLiteral("count"), QString::number(plan.recent)}}),
                                QStringLiteral("caption"));
    column->addWidget(recent_caption);
  }

  list = flat_list({tx("Fragment"), tx("Size")}, tx("Leftover copy fragments"));
  list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list->header()->setSectionResizeMode(1, QHeaderView::Fixed);
  list->setColumnWidth(1, 110);
  // Limits the rows built for a huge plan. With 620 fragments, 500 rows are added and the closing
  // row reads "… and 120 more". With 500 or fewer that closing row is left out.
  const int64_t listed = std::min<int64_t>(count, LISTED);
  for (int64_t index = 0; index < listed; ++index) {
    const backup_scratch::Fragment& fragment = plan.fragments[static_cast<size_t>(index)];
    list->addTopLevelItem(list_row({shown(fragment.relative), shown_bytes(fragment.size)}, false));
  }
  if (count > listed) {
    list->addTopLevelItem(list_row({fill(tx("… and {count} more"), {{QStringLiteral("count"), QString::number(count - listed)}}),
                                    QString()},
                                   false));
  }
  column->addWidget(list, 1);

  auto* buttons = new QDialogButtonBox;
  // The button keeps the reject role under both names, so closing an empty review also ends as
  // rejected.
  cancel_button = buttons->addButton(count > 0 ? tx("Cancel") : tx("Close"), QDialogButtonBox::RejectRole);
  if (count > 0) {
    acknowledgement = new QCheckBox(tx("I understand that these files are deleted permanently and cannot be restored"));
    column->addWidget(acknowledgement);
    delete_button = buttons->addButton(tx("Delete fragments"), QDialogButtonBox::AcceptRole);
    // Matches the unticked checkbox. The signal below fires on a change of the tick, so without
    // this line the button would start enabled.
    delete_button->setEnabled(false);
    delete_button->setToolTip(tx("Deletes only the listed temporary files, each one re-checked immediately before it is "
                                 "removed. Published backup objects and inventories are never touched."));
    connect(acknowledgement, &QCheckBox::toggled, delete_button, &QPushButton::setEnabled);
  }
  // Enter never deletes: the safe answer is the default.
  cancel_button->setDefault(true);
  column->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

}  // namespace corvane::ui::backup
