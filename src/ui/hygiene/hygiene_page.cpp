/*
 * Shows the hygiene findings as a sortable table under a strip of counts and lets the user open
 * the folder of the current one. `reload` reads the findings and the number of unmeasured frames
 * in one session, then fills the offer, the table and the counts from that result. The free
 * functions above the class turn the codes in a finding into translated text for the cells and
 * tooltips. The action's state follows the current row: `update_action` resolves the finding's
 * path after each reload and each change of row, and the click resolves it again.
 */
#include "ui/hygiene/hygiene_page.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QUrl>
#include <QVBoxLayout>
#include <vector>

#include "db/session.hpp"
#include "domain/calibration/measure_frames.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "domain/text/quantities.hpp"
#include "platform/settings.hpp"
#include "ui/assistant/organise_settings.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/measure/measure_offer.hpp"
#include "ui/measure/measure_texts.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::hygiene {
namespace {

namespace domain = corvane::hygiene;
using domain::Finding;

// Zero-based position of "Why" in `columns()`. Moving a column means adjusting this and the
// `flex_column` in the constructor, which points at "Path" as 2.
constexpr int WHY_COLUMN = 4;
// A long reason is cut at this width rather than pushing the path out of view; its tooltip and
// the column's handle show the rest.
constexpr int WHY_WIDTH_MAX = 480;

QString tx(const char* text) { return QCoreApplication::translate("HygienePage", text); }
// The count fills `%n` and selects the plural form; Qt takes it as an int, hence the narrowing.
QString tx(const char* text, int64_t count) {
  return QCoreApplication::translate("HygienePage", text, nullptr, static_cast<int>(count));
}
QString from(const std::string& text) { return QString::fromStdString(text); }

QString joined(const std::vector<std::string>& parts) {
  QStringList out;
  for (const std::string& part : parts) out.append(from(part));
  return out.join(QStringLiteral(" · "));
}

std::vector<kit::Column> columns() {
  using kit::on;
  using kit::Value;
  // "Size" displays formatted text but sorts by the byte number, because as text "10" would come
  // before "9". A finding without a size is shown and sorted as 0 bytes.
  return {
      {.heading = tx("Finding"), .value = on<Finding>([](const Finding& f) { return Value(kind_label(f.kind)); })},
      {.heading = tx("Volume"), .value = on<Finding>([](const Finding& f) { return Value(f.volume); })},
      {.heading = tx("Path"),
       .value = on<Finding>([](const Finding& f) { return Value(f.relative_path); }),
       .tooltip = on<Finding>([](const Finding& f) { return from(f.relative_path); })},
      {.heading = tx("Size"),
       .value = on<Finding>([](const Finding& f) { return Value(quantities::format_bytes(f.size_bytes.value_or(0))); }),
       .align = Qt::AlignRight | Qt::AlignVCenter,
       .sort_value = on<Finding>([](const Finding& f) { return Value(f.size_bytes.value_or(0)); })},
      {.heading = tx("Why"),
       .value = on<Finding>([](const Finding& f) { return Value(why_text(f)); }),
       .tooltip = on<Finding>([](const Finding& f) { return why_text(f); })},
  };
}

// The fallback applies only when the key is absent; a key stored with an empty text yields the
// empty text. The length is passed along because a string_view need not end in a null character.
std::string configured_text(const QString& key, std::string_view fallback) {
  const auto settings = platform::settings_store();
  return settings->value(key, QString::fromUtf8(fallback.data(), static_cast<qsizetype>(fallback.size())))
      .toString()
      .toStdString();
}

}  // namespace

QString kind_label(const std::string& kind) {
  if (kind == domain::KIND_EDITED) return tx("Edited FITS");
  if (kind == domain::KIND_DUPLICATE) return tx("Duplicate");
  if (kind == domain::KIND_XISF) return tx("XISF");
  if (kind == domain::KIND_UNREADABLE) return tx("Unreadable FITS");
  if (kind == domain::KIND_POOL_STRAY) return tx("Calibrator outside pool");
  if (kind == domain::KIND_MISSING) return tx("Missing file");
  if (kind == domain::KIND_INCOMPLETE_SCAN) return tx("Incomplete scan");
  return from(kind);
}

QString why_text(const Finding& finding) {
  const std::string& kind = finding.kind;
  const std::vector<std::string>& evidence = finding.evidence;
  if (kind == domain::KIND_EDITED) return joined(evidence);
  if (kind == domain::KIND_DUPLICATE) {
    // Without a recorded count the text says 2, the smallest number of copies that makes a
    // duplicate. `translate` has already replaced `%n` when `arg` fills `%1` with the other file's
    // path.
    return tx("identical to %1 - %n copies on this volume", finding.copy_count.value_or(2))
        .arg(from(finding.related_path.value_or("?")));
  }
  if (kind == domain::KIND_UNREADABLE) {
    if (finding.detail == domain::DETAIL_PIXELS) return tx("its pixels could not be read: %1").arg(joined(evidence));
    return tx("the scan could not read it: %1").arg(joined(evidence));
  }
  if (kind == domain::KIND_POOL_STRAY) {
    return tx("%1 outside the shared calibration pool").arg(evidence.empty() ? QStringLiteral("?") : from(evidence[0]));
  }
  // The evidence is read by position: entry 0 is when the file was last seen, entry 1 since when
  // it is missing. With {"", "B"} the text is "Not found in a complete scan: Last seen: not
  // recorded · Missing since: B"; with an empty list it stops after "not recorded".
  if (kind == domain::KIND_MISSING) {
    const std::string seen = evidence.empty() ? std::string() : evidence[0];
    QString text = tx("Not found in a complete scan") + QStringLiteral(": ") +
                   tx("Last seen: %1").arg(seen.empty() ? tx("not recorded") : from(seen));
    if (evidence.size() > 1 && !evidence[1].empty())
      text += QStringLiteral(" · ") + tx("Missing since: %1").arg(from(evidence[1]));
    return text;
  }
  if (kind == domain::KIND_INCOMPLETE_SCAN) {
    // These two details change the meaning of the evidence: its first entry names the last scan
    // that reached the folder. For any other detail the whole evidence is joined as the cause of
    // the failure.
    if (finding.detail == "incomplete" || finding.detail == "unreachable") {
      QString text = finding.detail == "incomplete" ? tx("The last scan could not read part of this folder")
                                                    : tx("The last scan could not reach this folder at all");
      if (!evidence.empty())
        text += QStringLiteral(" · ") + tx("Last scan that reached this folder: %1").arg(from(evidence[0]));
      return text;
    }
    return tx("The scan could not read this folder: %1").arg(joined(evidence));
  }
  if (kind == domain::KIND_XISF) {
    return finding.opened ? tx("contents read; an intermediate, not a frame")
                          : tx("recorded by path and size; never opened");
  }
  return joined(evidence);
}

QString reason_text(const std::string& reason) {
  if (reason == domain::REASON_NO_VOLUME) return tx("This finding names no volume.");
  if (reason == domain::REASON_NOT_MOUNTED) return tx("The volume this finding is on is not currently mounted.");
  if (reason == domain::REASON_FOLDER_GONE) return tx("The folder this file was in is not currently there.");
  // An unlisted reason is shown as it stands, so an empty one gives an empty tooltip.
  return from(reason);
}

// For example, " Pool /a/b" gives "Pool", while "/a/b" has nothing before its first slash and
// falls back to `POOL_ROOT`.
std::string pool_folder(const QString& pool_rule) {
  const QString first = pool_rule.section(QLatin1Char('/'), 0, 0).trimmed();
  return first.isEmpty() ? std::string(domain::POOL_ROOT) : first.toStdString();
}

HygienePage::HygienePage(QWidget* parent) : PageOf(parent) {
  namespace theme = corvane::ui::theme;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG);
  column->setSpacing(theme::SPACE_MD);

  header_ = new kit::PageHeader(
      tx("Data hygiene"),
      tx("Findings in the archive that are not capture material: edited exports, files held twice on one volume, "
         "XISF the catalogue never opened, frames the scanner could not read, calibrators outside the shared pool, "
         "files a complete scan no longer found, folders a scan could not fully check. Nothing here is changed."),
      this, tx("Data management"));
  column->addWidget(header_);

  metrics_ = new kit::MetricStrip(this);
  column->addWidget(metrics_);
  measure_ = new measure::MeasureOffer(this);
  column->addWidget(measure_);
  connect(measure_, &measure::MeasureOffer::requested, this, &Page::measure_requested);

  model_ = new kit::RecordTableModel(
      columns(), {},
      [](const kit::Record& record) {
        // Holds for just those XISF findings whose contents were read, the same condition under
        // which `why_text` calls the file an intermediate.
        const Finding& finding = record.as<Finding>();
        return finding.kind == domain::KIND_XISF && finding.opened;
      },
      {}, this);
  table_ = kit::make_table(model_, {.selection_mode = QAbstractItemView::SingleSelection,
                                    .context_actions = true,
                                    .empty_text = tx("Nothing to find. The archive holds capture material only."),
                                    .sortable = true,
                                    .flex_column = 2,
                                    .accessible_name = tx("Findings")});
  table_->setParent(this);
  // Interactive mode leaves the width to the user's drag and to the cap set in `reload`; a header
  // section that sizes itself to its contents would ignore `setColumnWidth`.
  table_->horizontalHeader()->setSectionResizeMode(WHY_COLUMN, QHeaderView::Interactive);
  column->addWidget(table_, 1);

  show_ = new QAction(tx("Show in file manager"), table_);
  connect(show_, &QAction::triggered, this, &HygienePage::show_in_file_manager);
  table_->addAction(show_);
  connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { update_action(); });
  // No row change has been signalled yet, so the initial disabled state has to be set by hand.
  update_action();
}

void HygienePage::reload() {
  const std::string pool =
      pool_folder(QString::fromStdString(configured_text(assistant::ORGANISE_POOL_TEMPLATE_KEY,
                                                         organizer::DEFAULT_POOL_TEMPLATE)));
  const std::string root = configured_text(assistant::ORGANISE_ROOT_KEY, "");
  // An unset root is passed on as "no root" and not as an empty path, which the domain code would
  // otherwise receive as a value.
  const std::optional<std::string> archive_root = root.empty() ? std::nullopt : std::optional(root);
  measure_frames::Pending unmeasured;
  // Both reads share one session. The rows are the scope's return value, so the pending count
  // leaves through the captured reference. If a read throws, nothing below runs and the page keeps
  // its previous table and counts.
  std::vector<Finding> rows = db::session_scope([&](db::Session& session) {
    unmeasured = measure_frames::pending(session);
    return domain::findings(session, pool, archive_root);
  });
  measure_->set_pending(unmeasured.total(), measure::archive_pending_text(unmeasured.total()));
  const std::map<std::string, int64_t> summary = domain::summarize(rows);
  model_->set_records(kit::records(rows));
  // The column is first fitted to the new rows and then capped: a fitted width of 700 becomes 480,
  // one of 300 stays 300. This replaces a width the user dragged before the reload.
  table_->resizeColumnToContents(WHY_COLUMN);
  if (table_->columnWidth(WHY_COLUMN) > WHY_WIDTH_MAX) table_->setColumnWidth(WHY_COLUMN, WHY_WIDTH_MAX);
  // Called directly because resetting a model clears the current index without emitting
  // `currentChanged`, and the action would otherwise keep the state of a finding from the old
  // rows.
  update_action();

  // `at` throws for an absent key, so `summarize` has to supply an entry for each kind listed
  // here, including those with no findings.
  const auto number = [&summary](std::string_view key) { return QString::number(summary.at(std::string(key))); };
  metrics_->set_metrics({
      {tx("Findings"), QString::number(static_cast<qint64>(rows.size()))},
      {tx("Space accounted"), from(quantities::format_bytes(summary.at(std::string(domain::SUMMARY_BYTES))))},
      {tx("Edited FITS"), number(domain::KIND_EDITED)},
      {tx("Duplicates"), number(domain::KIND_DUPLICATE)},
      {tx("Unreadable FITS"), number(domain::KIND_UNREADABLE)},
      {tx("Outside pool"), number(domain::KIND_POOL_STRAY)},
      {tx("XISF"), number(domain::KIND_XISF)},
      {tx("Missing files"), number(domain::KIND_MISSING)},
      {tx("Incomplete scans"), number(domain::KIND_INCOMPLETE_SCAN)},
  });
  // Comes last so that listeners find the table, the counts and the action already up to date.
  emit loaded();
}

int HygienePage::count() const { return model_->rowCount(); }

// Returns a copy, so the finding stays usable if the model's rows are replaced afterwards. The
// view's row number is used directly as the model's row, which requires both to be in the same
// order.
std::optional<Finding> HygienePage::current_finding() const {
  const QModelIndex current = table_->selectionModel()->currentIndex();
  if (!current.isValid()) return std::nullopt;
  const std::optional<kit::Record> record = model_->record_at(current.row());
  if (!record) return std::nullopt;
  return record->as<Finding>();
}

void HygienePage::update_action() {
  const std::optional<Finding> finding = current_finding();
  if (!finding) {
    show_->setEnabled(false);
    show_->setToolTip(QString());
    return;
  }
  // The path is looked up in a new session each time, since whether it resolves depends on the
  // volume being mounted now. When it does not resolve, the reason becomes the tooltip of the
  // disabled action.
  const domain::Resolved resolved =
      db::session_scope([&finding](db::Session& session) { return domain::resolve_path(session, *finding); });
  show_->setEnabled(resolved.path.has_value());
  show_->setToolTip(resolved.path ? tx("Open the folder this finding's file is in.")
                                  : reason_text(resolved.reason.value_or("")));
}

void HygienePage::show_in_file_manager() {
  const std::optional<Finding> finding = current_finding();
  if (!finding) return;
  // Resolved again and not remembered from `update_action`, because the volume may have been
  // unmounted since the row was chosen; in that case the click does nothing.
  const domain::Resolved resolved =
      db::session_scope([&finding](db::Session& session) { return domain::resolve_path(session, *finding); });
  if (!resolved.path) return;
  const QFileInfo info(from(*resolved.path));
  // A finding that is itself a folder opens directly, anything else opens its parent: "/a/b.fits"
  // opens "/a". A file that no longer exists is not a directory either, so it also leads to its
  // parent.
  const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void add_hygiene_workspace(window::Workspaces& workspaces) {
  workspaces.add(window::Section::HYGIENE, [](const window::PageContext& /*context*/, QWidget* parent) -> window::Page* {
    return new HygienePage(parent);
  });
}

}  // namespace corvane::ui::hygiene
