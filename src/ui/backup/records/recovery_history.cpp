/*
 * Presents stored recovery records as a pageable column of cards, read through a database session.
 * The kind filter runs `selected` and the paging buttons run `page`; both set the offset and then
 * call `reload`, while `refresh_if_changed` calls it only after finding a difference. `reload`
 * empties the body, takes count and rows together from `read`, keeps them in `shown_` and builds
 * new widgets. Records are loosely typed JSON, so small helpers turn unexpected field types into
 * plain text or zero. A card opens nothing itself: its buttons emit the record's id or destination
 * folder.
 */
#include "ui/backup/records/recovery_history.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>

#include "db/session.hpp"
#include "domain/backup/records/history.hpp"
#include "ui/backup/records/report_dialog.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/states.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::backup {
namespace {

using record_json::member;

constexpr const char* CONTEXT = "RecoveryHistoryPanel";

QString t(const char* text) { return QCoreApplication::translate(CONTEXT, text); }

// A string is returned without quotes, which `dump` would add. Other values keep their JSON text,
// so the number 7 reads "7", and null becomes empty.
QString text_of(const Json& record, const char* key) {
  const Json& value = member(record, key);
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return value.is_null() ? QString() : QString::fromStdString(value.dump());
}

// Only integers count; null, text and a floating value such as 3.0 all give 0.
int64_t count_of(const Json& record, const char* key) {
  const Json& value = member(record, key);
  return value.is_number_integer() ? value.get<int64_t>() : 0;
}

QString fill(QString pattern, std::initializer_list<std::pair<const char*, QString>> values) {
  for (const auto& [name, value] : values) pattern.replace(QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}'), value);
  return pattern;
}

// A record still marked "running" is shown as interrupted. An unknown status appears untranslated
// in the neutral tone, so a new one stays visible.
std::pair<QString, QString> chip_of(const QString& status) {
  if (status == QLatin1String("complete")) return {t("Complete"), QStringLiteral("good")};
  if (status == QLatin1String("failed")) return {t("Failed"), QStringLiteral("danger")};
  if (status == QLatin1String("stopped")) return {t("Stopped"), QStringLiteral("warning")};
  if (status == QLatin1String("running")) return {t("Interrupted"), QStringLiteral("warning")};
  return {status, QStringLiteral("neutral")};
}

QString scope_of(const QString& mode) {
  if (mode == QLatin1String("sample")) return t("Sample");
  if (mode == QLatin1String("full")) return t("Full test");
  if (mode == QLatin1String("selected")) return t("Selection");
  return mode;
}

// Names the catalogue result of a test, so "complete" reads as passed here, not as complete like
// the session's chip.
QString catalogue_of(const QString& status) {
  if (status == QLatin1String("complete")) return t("Passed");
  if (status == QLatin1String("failed")) return t("Failed");
  if (status == QLatin1String("skipped")) return t("Not selected");
  if (status == QLatin1String("pending")) return t("Not completed");
  if (status == QLatin1String("stopped")) return t("Stopped");
  return status;
}

// The flag may be a boolean or an integer: true and 1 both pass, while null, text and floating
// values are false.
bool truthy(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<int64_t>() != 0;
  return false;
}

}  // namespace

RecoveryHistoryPanel::RecoveryHistoryPanel(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, theme::SPACE_LG, 0, 0);
  column->setSpacing(theme::SPACE_MD);
  kind = new QComboBox(this);
  // The item data, not the translated text, carries the filter; the empty string of this entry
  // becomes "no filter" in `kind_filter`.
  kind->addItem(t("Recoveries and tests"), QString());
  kind->addItem(t("Recoveries"), QStringLiteral("recovery"));
  kind->addItem(t("Recovery tests"), QStringLiteral("test"));
  kind->setAccessibleName(t("Recoveries and tests"));
  column->addWidget(kind, 0, Qt::AlignLeft);
  column->addWidget(kit::label(t("Reports are stored locally and remain available when backup drives are disconnected."),
                               QStringLiteral("caption")));
  body = new QWidget(this);
  body_layout_ = new QVBoxLayout(body);
  body_layout_->setContentsMargins(0, 0, 0, 0);
  body_layout_->setSpacing(theme::SPACE_MD);
  column->addWidget(body, 1);
  // Connected after the items are added: the first `addItem` changes the current index and would
  // otherwise call `selected`, and so read the database, during construction.
  connect(kind, &QComboBox::currentIndexChanged, this, &RecoveryHistoryPanel::selected);
}

std::optional<std::string> RecoveryHistoryPanel::kind_filter() const {
  const QString value = kind->currentData().toString();
  if (value.isEmpty()) return std::nullopt;
  return value.toStdString();
}

RecoveryHistoryPanel::Shown RecoveryHistoryPanel::read(bool rewind) {
  const auto chosen = kind_filter();
  return db::session_scope([&](db::Session& session) {
    const int64_t count = backup_history::count(session, chosen);
    // Checked before the rows are fetched. At offset 60, a count of 60 returns to the first page,
    // while 61 stays and shows the one remaining record.
    if (rewind && offset_ >= count) offset_ = 0;
    return Shown{count, backup_history::records(session, offset_, PAGE_SIZE, chosen)};
  });
}

void RecoveryHistoryPanel::clear_body() {
  // These point into the paging row about to be removed, and `reload` sets them again only when
  // there is more than one page.
  page_caption = nullptr;
  newer = nullptr;
  older = nullptr;
  while (QLayoutItem* item = body_layout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Deletion is deferred because this can run inside the click of a paging button that is
      // itself being removed. Hiding keeps the old widgets from showing until then.
      widget->hide();
      widget->deleteLater();
    }
    // `takeAt` hands the item over to the caller; deleting it leaves the widget alone.
    delete item;
  }
}

void RecoveryHistoryPanel::reload() {
  clear_body();
  shown_ = read(true);
  // These names refer into `shown_` without copying, so it must not be replaced while the cards
  // are being built.
  const auto& [count, records] = *shown_;
  if (records.empty()) {
    body_layout_->addWidget(new kit::EmptyState(t("Recovered files and test results will appear here."), {}, body));
  }
  if (count > PAGE_SIZE) {
    auto* paging = new QWidget(body);
    auto* row = new QHBoxLayout(paging);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::SPACE_SM);
    // With offset 30 and 61 records this gives page 30 / 30 + 1 = 2 of (61 + 29) / 30 = 3.
    page_caption = kit::label(fill(t("Page {page} of {total}"),
                                   {{"page", QString::number(offset_ / PAGE_SIZE + 1)},
                                    {"total", QString::number((count + PAGE_SIZE - 1) / PAGE_SIZE)}}),
                              QStringLiteral("caption"));
    row->addWidget(page_caption, 1);
    newer = new QPushButton(t("Newer sessions"), paging);
    newer->setEnabled(offset_ > 0);
    connect(newer, &QPushButton::clicked, this, [this] { page(-PAGE_SIZE); });
    row->addWidget(newer);
    older = new QPushButton(t("Older sessions"), paging);
    // At offset 30 of 61 records, 60 < 61 leaves an older page; at offset 60, 90 is past the end
    // and the button is disabled.
    older->setEnabled(offset_ + PAGE_SIZE < count);
    connect(older, &QPushButton::clicked, this, [this] { page(PAGE_SIZE); });
    row->addWidget(older);
    body_layout_->addWidget(paging);
  }
  for (const Json& record : records) body_layout_->addWidget(card(record));
  body_layout_->addStretch(1);
}

QWidget* RecoveryHistoryPanel::card(const Json& record) {
  auto* frame = new kit::Card(QStringLiteral("true"), body, theme::SPACE_LG, theme::SPACE_MD);
  const bool test = member(record, "kind") == "test";

  auto* header = new QHBoxLayout;
  header->setSpacing(theme::SPACE_MD);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(theme::SPACE_XS);
  titles->addWidget(kit::label(text_of(record, "name"), QStringLiteral("lead")));
  titles->addWidget(kit::label((test ? t("Recovery test") : t("Recovery")) + QStringLiteral(" · ") +
                                   local_time(member(record, "started_at")),
                               QStringLiteral("caption")));
  header->addLayout(titles, 1);
  const auto [chip_text, tone] = chip_of(text_of(record, "status"));
  header->addWidget(new kit::StatusChip(chip_text, tone, frame), 0, Qt::AlignTop);
  frame->body->addLayout(header);

  if (truthy(member(record, "scheduled"))) {
    const Json& rotation = member(record, "rotation");
    // The stored rotation counts from 0 and the caption from 1, so 4 reads as test 5; without an
    // integer it reads 1.
    const int64_t number = rotation.is_number_integer() ? rotation.get<int64_t>() + 1 : 1;
    frame->add(kit::label(fill(t("Automatic rotating sample · Test {number}"), {{"number", QString::number(number)}}),
                          QStringLiteral("caption")));
  }
  // `translate` fills %n and picks its plural form from the total, then `fill` does the named
  // parts. Recovered files are copied plus reused ones: 12 and 3 give 15.
  frame->add(kit::label(
      fill(QCoreApplication::translate(CONTEXT, "{scope} · {selected} of %n files · {done} recovered", nullptr,
                                       static_cast<int>(count_of(record, "total_files"))),
           {{"scope", scope_of(text_of(record, "mode"))},
            {"selected", QString::number(count_of(record, "selected_files"))},
            {"done", QString::number(count_of(record, "copied_files") + count_of(record, "reused_files"))}}),
      QStringLiteral("caption")));
  const QString destination = text_of(record, "destination");
  frame->add(kit::label(destination, QStringLiteral("muted")));
  if (test) {
    frame->add(kit::label(fill(t("FITS files read: {files} · Catalogue: {state}"),
                               {{"files", QString::number(count_of(record, "fits_files"))},
                                {"state", catalogue_of(text_of(record, "catalogue_status"))}}),
                          QStringLiteral("caption")));
  }

  auto* actions = new QHBoxLayout;
  actions->setSpacing(theme::SPACE_SM);
  auto* report = new QPushButton(t("Report…"), frame);
  report->setToolTip(t("Shows the files, timings and any error of this operation from local records. No drive is "
                       "accessed."));
  // Copied into the lambda, as is `destination`, because `record` refers into `shown_`, which the
  // next `reload` replaces.
  const QString id = text_of(record, "id");
  connect(report, &QPushButton::clicked, this, [this, id] { emit report_requested(id); });
  actions->addWidget(report);
  actions->addStretch(1);
  auto* folder = new QPushButton(t("Open recovery folder…"), frame);
  folder->setToolTip(t("Opens the folder that holds the recovered or tested files. Changes nothing."));
  connect(folder, &QPushButton::clicked, this, [this, destination] { emit folder_requested(destination); });
  actions->addWidget(folder);
  frame->body->addLayout(actions);
  return frame;
}

void RecoveryHistoryPanel::refresh_if_changed() {
  // Reads without moving the offset, so a mere comparison cannot change the page. Before the first
  // `reload`, `shown_` is empty and the list is built in any case.
  const Shown now = read(false);
  if (shown_ && *shown_ == now) return;
  reload();
}

void RecoveryHistoryPanel::selected() {
  // An offset reached in one kind means nothing in another, and `reload` reads from whatever is
  // set here.
  offset_ = 0;
  reload();
}

void RecoveryHistoryPanel::page(int64_t step) {
  // Only the lower end is clamped here; an offset past the last record is put back to 0 by `read`.
  offset_ = std::max<int64_t>(0, offset_ + step);
  reload();
}

}  // namespace corvane::ui::backup
