/*
 * Builds the dialog that edits a job's retention rules and the one that previews a cleanup, with a
 * small bar that draws the proportions. The rules dialog starts from stored or default rules and
 * hands back a new policy, leaving the saving to its caller. The preview shows the plan page by
 * page and keeps the ticked versions in chosen_, which outlives the rows of a single page. Paging
 * and ticking both end in update_selection(), which brings chosen_, the row texts, the summary,
 * the bar and the move button into step. The caller finally reads selected().
 */
#include "ui/backup/maintenance/retention_dialog.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

#include "ui/backup/review_support.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/text.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::backup {

using backup_retention::Plan;
using backup_retention::Policy;
using backup_retention::Version;
using window::fill;

namespace {

// Each dialog has its own translation context, so the same English text, such as "Cancel", can be
// translated separately in each.
QString rules_text(const char* source) { return QCoreApplication::translate("RetentionDialog", source); }
QString review_text(const char* source) { return QCoreApplication::translate("RetentionReview", source); }
QString number(int64_t value) { return QString::number(value); }

// Maps the reason codes of a plan to their labels. QT_TRANSLATE_NOOP only marks the texts for
// extraction; reason_name() translates them when called, so the table can stay constexpr and still
// follow the current language.
constexpr std::array<std::pair<const char*, const char*>, 9> REASON_NAMES = {{
    {"protected", QT_TRANSLATE_NOOP("RetentionReview", "Protected")},
    {"latest_successful", QT_TRANSLATE_NOOP("RetentionReview", "Last successful backup")},
    {"recent", QT_TRANSLATE_NOOP("RetentionReview", "Newest versions")},
    {"weekly", QT_TRANSLATE_NOOP("RetentionReview", "Weekly recovery point")},
    {"monthly", QT_TRANSLATE_NOOP("RetentionReview", "Monthly recovery point")},
    {"other_destination", QT_TRANSLATE_NOOP("RetentionReview", "Different destination")},
    {"needs_attention", QT_TRANSLATE_NOOP("RetentionReview", "Incomplete or needs attention")},
    {"disabled", QT_TRANSLATE_NOOP("RetentionReview", "Rules disabled")},
    {"expired", QT_TRANSLATE_NOOP("RetentionReview", "Outside retention rules")},
}};

// The order must match the headers given to flat_list() and the cells given to list_row(). The
// DATE cell also carries the check box and, under Qt::UserRole, the version id.
enum ReviewColumn { DATE = 0, DECISION = 1, REASON = 2, SIZE = 3 };

QSpinBox* count_box(int minimum, int maximum, int64_t value) {
  auto* box = new QSpinBox;
  box->setRange(minimum, maximum);
  // Qt shows this text in place of the number at the minimum, so 0 reads "None" while value()
  // still returns 0.
  if (minimum == 0) box->setSpecialValueText(rules_text("None"));
  // Clamped while still 64 bits wide, so the cast cannot wrap. A stored 500 in a box for 1 to 365
  // appears as 365, and policy() then returns 365.
  box->setValue(static_cast<int>(std::clamp<int64_t>(value, minimum, maximum)));
  return box;
}

// Keeps the order of the plan: the codes weekly and monthly become "Weekly recovery point ·
// Monthly recovery point".
QString joined_reasons(const Version& version) {
  QStringList names;
  for (const std::string& code : version.reasons) names << reason_name(code);
  return names.join(QStringLiteral(" · "));
}

}  // namespace

QString rules_zone(const QByteArray& system_id) {
  // The same test the rules apply when they are built, so a chosen zone is never refused.
  if (!system_id.isEmpty() && QTimeZone::isTimeZoneIdAvailable(system_id) && QTimeZone(system_id).isValid()) {
    return QString::fromUtf8(system_id);
  }
  // Reached for an empty id as well as for one Qt does not know, so the result is never empty.
  return QStringLiteral("UTC");
}

// A linear search is enough for a table this small. A code without an entry is shown as it is, so
// a new reason stays visible until it gets a label.
QString reason_name(const std::string& code) {
  for (const auto& [key, name] : REASON_NAMES) {
    if (code == key) return review_text(name);
  }
  return shown(code);
}

// ---------------------------------------------------------------------------------------------

RetentionDialog::RetentionDialog(const backup_jobs::Job& job, std::optional<Policy> previous, QWidget* parent,
                                 const QByteArray& system_zone)
    : kit::FittedDialog(parent), previous_(std::move(previous)) {
  const Policy defaults;
  // Stored rules are taken over whole, including their timezone, even if the system zone has
  // changed since. Without stored rules the default policy supplies the switch and the counts, and
  // only the zone comes from the system.
  const Policy rules = previous_ ? *previous_
                                 : Policy(defaults.enabled(), defaults.keep_last(), defaults.keep_weeks(),
                                          defaults.keep_months(), rules_zone(system_zone).toStdString());
  // No control edits the zone; policy() puts this value into the policy it returns.
  timezone_ = shown(rules.timezone());

  QVBoxLayout* column = dialog_column(*this, rules_text("Retention rules"), 680, 490, 16);
  column->addWidget(kit::label(rules_text("Keep the recovery points that matter"), QStringLiteral("headline")));
  column->addWidget(kit::label(shown(job.name), QStringLiteral("lead")));
  column->addWidget(kit::label(rules_text("Rules suggest which versions to keep. Every cleanup requires a new preview "
                                          "and your approval; scheduled backups do not apply these rules "
                                          "automatically."),
                               QStringLiteral("muted")));

  enabled = new QCheckBox(rules_text("Use retention rules for this job"));
  enabled->setChecked(rules.enabled());
  column->addWidget(enabled);

  // At least one newest version has to be kept, so this box starts at 1, while the weekly and
  // monthly rules may be set to 0 and so left out.
  keep_last = count_box(1, 365, rules.keep_last());
  keep_weeks = count_box(0, 104, rules.keep_weeks());
  keep_months = count_box(0, 120, rules.keep_months());
  auto* form = new kit::FormLayout;
  form->addRow(rules_text("Newest successful versions"), keep_last);
  form->addRow(rules_text("Weekly recovery points"), keep_weeks);
  form->addRow(rules_text("Monthly recovery points"), keep_months);
  column->addLayout(form);

  column->addWidget(kit::label(rules_text("Weekly and monthly rules keep the newest successful version in each of the "
                                          "most recent calendar periods containing backups. Protected versions are "
                                          "kept in addition. A version can satisfy several rules."),
                               QStringLiteral("caption")));
  zone_caption =
      kit::label(fill(rules_text("Calendar timezone: {zone}"), {{QStringLiteral("zone"), timezone_}}), QStringLiteral("caption"));
  column->addWidget(zone_caption);
  column->addStretch(1);

  auto* buttons = new QDialogButtonBox;
  cancel_button = buttons->addButton(rules_text("Cancel"), QDialogButtonBox::RejectRole);
  save_button = buttons->addButton(rules_text("Save rules"), QDialogButtonBox::AcceptRole);
  // A button with ActionRole makes the box emit neither accepted() nor rejected(), so it needs the
  // click handler below.
  review_button = buttons->addButton(rules_text("Save and review cleanup…"), QDialogButtonBox::ActionRole);
  review_button->setProperty("component", QStringLiteral("primary-action"));
  column->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(review_button, &QPushButton::clicked, this, [this] {
    // Both save buttons close the dialog as accepted; this flag is what tells the caller to
    // continue with the cleanup review.
    review_requested_ = true;
    accept();
  });
  connect(enabled, &QCheckBox::toggled, this, &RetentionDialog::follow_switch);
  // toggled() fires only on a change, so the initial state has to be applied by hand.
  follow_switch();
}

// Greys out the counts and the review button while the rules are off. "Save rules" stays enabled,
// because switching the rules off is itself something to save.
void RetentionDialog::follow_switch() {
  const bool on = enabled->isChecked();
  for (QWidget* control : {static_cast<QWidget*>(keep_last), static_cast<QWidget*>(keep_weeks),
                           static_cast<QWidget*>(keep_months), static_cast<QWidget*>(review_button)}) {
    control->setEnabled(on);
  }
}

// Disabled boxes keep their values, so turning the rules off does not lose the counts that were
// set.
Policy RetentionDialog::policy() const {
  return Policy(enabled->isChecked(), keep_last->value(), keep_weeks->value(), keep_months->value(),
                timezone_.toStdString());
}

// ---------------------------------------------------------------------------------------------

RetentionBar::RetentionBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(12);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Protected versions count as kept too, so the three numbers need not add up to the total: 10
// versions with 3 selected and 2 protected read "7 kept, 3 in trash, 2 protected".
void RetentionBar::counts(int64_t total, int64_t selected, int64_t protected_count) {
  total_ = total;
  selected_ = selected;
  protected_ = protected_count;
  const QString text = fill(QCoreApplication::translate("RetentionBar", "{kept} kept, {selected} in trash, {protected} protected"),
                            {{QStringLiteral("kept"), number(total - selected)},
                             {QStringLiteral("selected"), number(selected)},
                             {QStringLiteral("protected"), number(protected_count)}});
  setAccessibleName(text);
  setToolTip(text);
  update();
}

void RetentionBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), 4, 4);
  painter.fillPath(outline, theme::BORDER);
  // An empty plan shows just the grey track; going on would divide by zero.
  if (total_ == 0) return;
  // The segments are plain rectangles; the clip gives the two ends of the bar their rounded
  // corners.
  painter.setClipPath(outline);
  const double width = this->width();
  double left = 0;
  // Here the kept versions are split, so that the parts add up to the total. With 10 versions, 3
  // selected and 2 protected, the counts are 2, 5 and 3, and a bar 200 wide gets segments of 40,
  // 100 and 60.
  const std::array<std::pair<int64_t, QColor>, 3> parts = {{{protected_, theme::ACCENT},
                                                            {total_ - selected_ - protected_, theme::GOOD},
                                                            {selected_, theme::WARNING}}};
  for (const auto& [count, colour] : parts) {
    // The middle count is a difference and would be negative if selected and protected versions
    // overlapped; it then takes no width instead of moving left backwards.
    const double share = width * static_cast<double>(std::max<int64_t>(count, 0)) / static_cast<double>(total_);
    painter.fillRect(QRectF(left, 0, share, height()), colour);
    left += share;
  }
}

// ---------------------------------------------------------------------------------------------

RetentionReview::RetentionReview(Plan plan, QWidget* parent) : kit::FittedDialog(parent), plan_(std::move(plan)) {
  // versions_ points into plan_.versions, so that vector must not change while the dialog lives.
  // The loop uses the member because the parameter has already been moved from. Every removable
  // version starts out chosen.
  for (const Version& version : plan_.versions) {
    versions_[version.id] = &version;
    if (version.removable()) chosen_.insert(version.id);
  }

  QVBoxLayout* column = dialog_column(*this, review_text("Retention cleanup preview"), 860, 680, 16);
  column->addWidget(kit::label(review_text("Review before moving versions to trash"), QStringLiteral("headline")));
  column->addWidget(kit::label(shown(plan_.job.name), QStringLiteral("lead")));
  column->addWidget(kit::label(QString::fromStdString(plan_.root.string()), QStringLiteral("caption")));

  auto* card = new kit::Card(QStringLiteral("true"), nullptr, 16, 12);
  summary = card->add(kit::label({}, QStringLiteral("lead")));
  bar = card->add(new RetentionBar);
  card->add(kit::label(review_text("Blue: protected · Green: retained · Amber: selected for trash"), QStringLiteral("caption")));
  column->addWidget(card);

  list = flat_list({review_text("Version date"), review_text("Decision"), review_text("Reason"), review_text("Data size")},
                   review_text("Backup versions and retention reasons"));
  list->setColumnWidth(REASON, 310);
  list->header()->setStretchLastSection(true);
  list->headerItem()->setToolTip(SIZE, review_text("Logical file sizes can overlap across versions sharing the same "
                                                   "backup objects."));
  column->addWidget(list, 1);

  auto* paging = new QHBoxLayout;
  page_caption = kit::label({}, QStringLiteral("caption"));
  paging->addWidget(page_caption, 1);
  newer_button = new QPushButton(review_text("Newer versions"));
  older_button = new QPushButton(review_text("Older versions"));
  paging->addWidget(newer_button);
  paging->addWidget(older_button);
  column->addLayout(paging);

  details = kit::label({}, QStringLiteral("caption"));
  column->addWidget(details);
  column->addWidget(kit::label(review_text("Deselect versions to keep them too. The last successful backup and protected "
                                           "versions are retained. Only this job's complete versions at this destination "
                                           "are eligible; interrupted, failed and other-destination versions stay."),
                               QStringLiteral("caption")));
  // Trashed versions come back from the trash view of "Backup versions"; there is no other
  // place to restore them from.
  column->addWidget(kit::label(review_text("Space freed now: 0 B. Files remain in the CORVANE trash and can be restored "
                                           "from Backup versions. Shared backup objects remain in place."),
                               QStringLiteral("caption")));

  auto* buttons = new QDialogButtonBox;
  cancel_button = buttons->addButton(review_text("Cancel"), QDialogButtonBox::RejectRole);
  move_button = buttons->addButton(review_text("Move selected versions to trash"), QDialogButtonBox::AcceptRole);
  move_button->setProperty("component", QStringLiteral("primary-action"));
  column->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // Newer versions lie towards index 0, so this button steps backwards; the labels rely on the
  // plan listing its newest version first.
  connect(newer_button, &QPushButton::clicked, this, [this] { show_page(-PAGE_SIZE); });
  connect(older_button, &QPushButton::clicked, this, [this] { show_page(PAGE_SIZE); });
  // This signal also fires when code changes a cell, which is why the methods that fill or rewrite
  // rows block the list's signals first.
  connect(list, &QTreeWidget::itemChanged, this, [this] { update_selection(); });
  connect(list, &QTreeWidget::currentItemChanged, this, [this] { update_details(); });
  // Fills the first page and, through it, the summary, the bar and the state of the buttons.
  show_page(0);
}

// Walks the plan and not the set, so the ids come out in plan order, and asks removable() again,
// so a version that may not be removed is never returned. Versions on other pages are included.
std::vector<std::string> RetentionReview::selected() const {
  std::vector<std::string> ids;
  for (const Version& version : plan_.versions) {
    if (version.removable() && chosen_.contains(version.id)) ids.push_back(version.id);
  }
  return ids;
}

void RetentionReview::show_page(int change) {
  const int count = static_cast<int>(plan_.versions.size());
  // The start of the last page. With 45 versions and a page size of 20 this is 44 / 20 * 20 = 40.
  // Subtracting one first matters for full pages: 40 versions give 20, not an empty page starting
  // at 40.
  const int last_start = count == 0 ? 0 : (count - 1) / PAGE_SIZE * PAGE_SIZE;
  // A step past either end stays on the first or last page.
  offset_ = std::clamp(offset_ + change, 0, last_start);
  {
    // Without the blocker, clearing and refilling would call the selection and detail slots on a
    // half-built page. The inner block ends it early, so that setting the current row below sends
    // its signal as usual.
    const QSignalBlocker quiet(list);
    list->clear();
    const int end = std::min(count, offset_ + PAGE_SIZE);
    for (int index = offset_; index < end; ++index) {
      const Version& version = plan_.versions[static_cast<size_t>(index)];
      const QString reason = joined_reasons(version);
      // The decision cell is left empty here; update_selection() fills it from the check state.
      QTreeWidgetItem* row = list_row({shown_time(version.date), QString(), reason, shown_bytes(version.size)}, false);
      // update_selection() and update_details() read the id back from this cell to find the
      // version a row stands for.
      row->setData(DATE, Qt::UserRole, shown(version.id));
      row->setToolTip(DATE, kit::plain_tooltip(shown(version.name) + QLatin1Char('\n') + shown(version.inventory)));
      row->setToolTip(REASON, kit::plain_tooltip(reason));
      if (version.removable()) {
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        // Restores the tick from chosen_, so choices made on a page are still there after paging
        // away and back.
        row->setCheckState(DATE, chosen_.contains(version.id) ? Qt::Checked : Qt::Unchecked);
      }
      list->addTopLevelItem(row);
    }
  }
  page_caption->setText(fill(review_text("Page {page} of {total}"),
                             {{QStringLiteral("page"), number(offset_ / PAGE_SIZE + 1)},
                              {QStringLiteral("total"), number(page_count(count))}}));
  newer_button->setEnabled(offset_ > 0);
  older_button->setEnabled(offset_ + PAGE_SIZE < count);
  // Runs before the columns are fitted, because it writes the decision texts that the column has
  // to hold.
  update_selection();
  fit_column(*list, DATE, 185);
  fit_column(*list, DECISION, 120);
  if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
  // An empty plan has no current row and sends no signal, so this call clears the details in that
  // case.
  update_details();
}

// Copies the ticks of the visible page into chosen_ and leaves the ids of other pages untouched,
// then rewrites the row texts and the totals to match.
void RetentionReview::update_selection() {
  // The setText() calls below would otherwise emit itemChanged and call this method again from
  // within itself.
  const QSignalBlocker quiet(list);
  for (int index = 0; index < list->topLevelItemCount(); ++index) {
    QTreeWidgetItem* row = list->topLevelItem(index);
    const std::string id = row->data(DATE, Qt::UserRole).toString().toStdString();
    // show_page() sets this flag for removable versions, so here it stands in for removable().
    const bool removable = (row->flags() & Qt::ItemIsUserCheckable) != 0;
    if (removable) {
      if (row->checkState(DATE) == Qt::Checked) {
        chosen_.insert(id);
      } else {
        chosen_.erase(id);
      }
    }
    const bool in_trash = removable && chosen_.contains(id);
    row->setText(DECISION, in_trash ? review_text("Trash") : review_text("Keep"));
    // A removable row's reason follows its tick, replacing the text show_page() put there. Rows
    // without a tick keep the reasons from the plan.
    if (removable) {
      const QString reason = in_trash ? review_text("Outside retention rules") : review_text("Kept by selection");
      row->setText(REASON, reason);
      row->setToolTip(REASON, kit::plain_tooltip(reason));
    }
  }
  // The totals cover the whole plan, not just the visible page. Unticking one of 3 selected among
  // 10 versions moves the summary from 7 retained and 3 in trash to 8 and 2.
  const auto total = static_cast<int64_t>(plan_.versions.size());
  const auto selected = static_cast<int64_t>(this->selected().size());
  const auto protected_count =
      std::count_if(plan_.versions.begin(), plan_.versions.end(), [](const Version& version) {
        return std::find(version.reasons.begin(), version.reasons.end(), "protected") != version.reasons.end();
      });
  summary->setText(fill(review_text("{kept} retained · {selected} in trash · {protected} protected"),
                        {{QStringLiteral("kept"), number(total - selected)},
                         {QStringLiteral("selected"), number(selected)},
                         {QStringLiteral("protected"), number(protected_count)}}));
  bar->counts(total, selected, protected_count);
  // With nothing selected there is nothing to move, so the dialog can then only be cancelled.
  move_button->setEnabled(selected > 0);
  // The current row's reason may just have changed, and with signals blocked nothing else would
  // update the line below the list.
  update_details();
}

void RetentionReview::update_details() {
  QTreeWidgetItem* row = list->currentItem();
  // There is no current row when the plan is empty or while the list is being refilled.
  if (row == nullptr) {
    details->clear();
    return;
  }
  const auto found = versions_.find(row->data(DATE, Qt::UserRole).toString().toStdString());
  if (found == versions_.end()) {
    details->clear();
    return;
  }
  const Version& version = *found->second;
  // The reason is read from the row and not from the version, so it shows the current choice, for
  // example "Kept by selection" after unticking.
  details->setText(fill(QCoreApplication::translate("RetentionReview", "%n files · {size} · {reason}", nullptr,
                                                    static_cast<int>(version.files)),
                        {{QStringLiteral("size"), shown_bytes(version.size)},
                         {QStringLiteral("reason"), row->text(REASON)}}));
}

}  // namespace corvane::ui::backup
