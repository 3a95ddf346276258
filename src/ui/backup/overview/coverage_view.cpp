/*
 * Presents a workspace snapshot's copy evidence: the headline figures, a searchable grid of
 * project cards and a box of job warnings. CoverageView reads page_->workspace() on each call and
 * keeps no snapshot of its own, so the page has to hold the new snapshot before it calls apply()
 * or show_warnings(). Whether coverage_checked_at is set runs through all the coverage texts:
 * without it, copy counts appear as dashes and nothing is claimed about them. The free functions
 * reduce each job's health warnings to its most serious one and build the summary from those.
 */
#include "ui/backup/overview/coverage_view.hpp"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <set>

#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/assistant/task_backup.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/figures.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/text.hpp"
#include "util/text.hpp"

namespace corvane::ui::backup {

namespace {

QString tr_page(const char* text) { return QCoreApplication::translate("BackupManagerPage", text); }
// A counted text whose count is shown in its grouped form ("12 345") rather than as plain digits.
QString counted(const char* text, int64_t count, const QString& shown) {
  // Qt chooses the plural form and writes plain digits for %n, which are then swapped for the
  // grouped form: "12345 files" becomes "12 345 files".
  return QCoreApplication::translate("BackupManagerPage", text, nullptr, static_cast<int>(count))
      .replace(QString::number(count), shown);
}

QString text_of(const std::string& text) { return QString::fromStdString(text); }

struct Warning {
  const char* code;
  const char* text;
};

// Most serious first: what broke, then what is missing, then what is late.
constexpr Warning WARNINGS[] = {
    {"failed", QT_TRANSLATE_NOOP("BackupManagerPage", "Last backup failed")},
    {"check_failed", QT_TRANSLATE_NOOP("BackupManagerPage", "Integrity check failed")},
    {"automation_failed", QT_TRANSLATE_NOOP("BackupManagerPage", "Scheduled operation failed")},
    {"test_failed", QT_TRANSLATE_NOOP("BackupManagerPage", "Recovery test failed")},
    {"never", QT_TRANSLATE_NOOP("BackupManagerPage", "No successful backup yet")},
    {"old", QT_TRANSLATE_NOOP("BackupManagerPage", "Backup is older than the warning threshold")},
    {"check_due", QT_TRANSLATE_NOOP("BackupManagerPage", "Integrity check is overdue")},
    {"test_due", QT_TRANSLATE_NOOP("BackupManagerPage", "Recovery test is overdue")},
};

// One past the last valid index, so a code that is not in the table sorts after all known ones.
constexpr size_t UNKNOWN_RANK = std::size(WARNINGS);

// The position in WARNINGS is the rank, so moving an entry changes which warning a job is listed
// with.
size_t rank(const std::string& code) {
  for (size_t i = 0; i < std::size(WARNINGS); ++i) {
    if (code == WARNINGS[i].code) return i;
  }
  return UNKNOWN_RANK;
}

constexpr size_t SHOWN_WARNINGS = 4;

// `independent` is treated as a part of `copied`: the difference between them is the files copied
// only to the source volume.
struct Totals {
  int64_t total = 0;
  int64_t copied = 0;
  int64_t independent = 0;
};

Totals totals(const backup_workspace::Snapshot& snapshot) {
  Totals sum;
  for (const backup_evidence::Coverage& row : snapshot.coverage) {
    sum.total += row.files;
    sum.copied += row.backed_up;
    sum.independent += row.independent;
  }
  return sum;
}

QString headline_text(const Totals& sum, bool checked) {
  // Must come first: with no files, 0 == 0 would pass the tests below and claim that every file is
  // copied.
  if (sum.total <= 0) return tr_page("Start with a second copy");
  if (!checked) return tr_page("Copy coverage has not been checked");
  // Tested before `copied`, because full independent coverage also means full coverage, and the
  // stronger statement should win.
  if (sum.independent == sum.total) return tr_page("Every file has copy evidence on another volume");
  if (sum.copied == sum.total) return tr_page("Some copies share the source volume");
  const int64_t missing = sum.total - sum.copied;
  return counted(QT_TRANSLATE_NOOP("BackupManagerPage", "%n files still need a backup"), missing, grouped(missing));
}

// A grouped count inside wrapped sentences: its groups never part at a line end.
QString unbroken(int64_t count) { return grouped(count).replace(QLatin1Char(' '), QChar(0x00A0)); }

QString detail_text(const backup_workspace::Snapshot& snapshot, const Totals& sum, bool checked) {
  if (sum.total <= 0) return tr_page("Import your capture folders, then create a backup job for your archive.");
  if (!checked) {
    return tr_page("Refresh coverage to check source files and destinations. Stored backup history alone does not "
                   "prove a usable copy.");
  }
  // {when} is filled in after the count; the other way round, a count of 2024 would also be
  // regrouped inside the year of the date.
  QStringList sentences{
      counted(QT_TRANSLATE_NOOP("BackupManagerPage",
                                "Copy evidence checked at {when}: %n files on another volume. File sizes and timestamps "
                                "matched stored verification records; this is not a new integrity check. Same-volume "
                                "copies are shown separately."),
              sum.independent, unbroken(sum.independent))
          .replace(QStringLiteral("{when}"), text_of(quantities::local_time(snapshot.coverage_checked_at)))};
  // With 90 copied and 70 independent, the sentence reports the 20 that share the volume of the
  // originals.
  if (sum.copied > sum.independent) {
    sentences << tr_page("{count} are copied only to the volume that holds the originals, which does not protect "
                         "them if that volume fails.")
                     .replace(QStringLiteral("{count}"), unbroken(sum.copied - sum.independent));
  }
  if (sum.copied < sum.total) {
    sentences << (snapshot.jobs.empty() ? tr_page("Create a backup job to protect them.")
                                        : tr_page("Start a backup to protect the rest."));
  }
  return sentences.join(QLatin1Char(' '));
}

QString chip_tone(const backup_evidence::Coverage& row, bool checked) {
  if (!checked) return QStringLiteral("warning");
  // For 10 files, 10 independent copies give "good"; 10 copies of which 6 are independent give
  // "accent"; 9 copies give "warning".
  if (row.independent == row.files) return QStringLiteral("good");
  if (row.backed_up == row.files) return QStringLiteral("accent");
  return QStringLiteral("warning");
}

QString chip_text(const backup_evidence::Coverage& row, bool checked) {
  if (!checked) return tr_page("Not checked");
  // Counts copies on any volume, so a card can read 100% and still lack the "good" tone.
  return QString::number(quantities::whole_percent(row.backed_up, row.files)) + QLatin1Char('%');
}

QWidget* coverage_card(const backup_evidence::Coverage& row, bool checked) {
  auto* card = new kit::Card(QStringLiteral("true"), nullptr, 16, 12);
  card->setProperty("component", "coverage-card");
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(kit::label(row.name.empty() ? tr_page("Calibration & unassigned") : text_of(row.name),
                            QStringLiteral("strong")),
                 1);
  top->addWidget(new kit::StatusChip(chip_text(row, checked), chip_tone(row, checked)), 0, Qt::AlignTop);
  card->body->addLayout(top);
  card->add(new kit::CoverageBar(row.backed_up, row.independent, row.files, nullptr, checked));
  const QString dash = QStringLiteral("—");
  // The counted text carries the bare number; grouped like the covered count beside it.
  QString files = text_of(plurals::files(row.files));
  // Regroups the number only where the text begins with it; a translation that puts it elsewhere
  // is left as it is.
  if (const QString bare = QString::number(row.files); files.startsWith(bare)) {
    files.replace(0, bare.size(), grouped(row.files));
  }
  // The three values go in through a single arg() call, so a percent sign inside one of them is
  // not taken for a placeholder.
  card->add(kit::label(QStringLiteral("%1 / %2 · %3")
                           .arg(checked ? grouped(row.backed_up) : dash, files,
                                text_of(quantities::format_bytes(row.bytes))),
                       QStringLiteral("muted")));
  card->add(kit::label(tr_page("{count} on another volume")
                           .replace(QStringLiteral("{count}"), checked ? grouped(row.independent) : dash),
                       QStringLiteral("caption")));
  return card;
}

void clear(QLayout* layout) {
  // Deleting a layout item does not delete its widget, so widgets are released separately.
  // deleteLater keeps them alive until the event loop runs, and hiding them stops them from
  // showing over their replacements meanwhile.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      // A nested layout is emptied first; the layout is itself the item, so the delete below
      // removes it.
      clear(inner);
    }
    delete item;
  }
}

}  // namespace

QString coverage_rule() {
  return tr_page("Coverage uses verified copies whose source and destination metadata still match. Disconnected "
                 "destinations are not counted as current copies.");
}

QString warning_text(const std::string& code) {
  const size_t at = rank(code);
  // An unknown code is shown as it stands, so a warning is never silently lost.
  return at == UNKNOWN_RANK ? text_of(code) : tr_page(WARNINGS[at].text);
}

std::vector<std::string> ordered_warnings(const std::vector<std::string>& codes) {
  std::vector<std::string> ordered;
  std::set<std::string> seen;
  for (const std::string& code : codes) {
    // insert() reports whether the code was new, so a repeated code keeps only its first place.
    if (seen.insert(code).second) ordered.push_back(code);
  }
  // Unknown codes share one rank, and the stable sort keeps them in the order they were given.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  return ordered;
}

std::vector<std::pair<std::string, std::string>> warning_names(const backup_workspace::Snapshot& snapshot) {
  std::vector<std::pair<std::string, std::string>> named;
  for (const backup_jobs::Job& job : snapshot.jobs) {
    const auto found = snapshot.health.find(job.id);
    // Besides skipping healthy jobs, this guarantees that front() below has an element.
    if (found == snapshot.health.end() || found->second.warnings.empty()) continue;
    // Warnings "old" and "failed" on one job list it under "failed", which ranks higher.
    named.emplace_back(job.name, ordered_warnings(found->second.warnings).front());
  }
  return named;
}

QString warnings_summary(const backup_workspace::Snapshot& snapshot) {
  const auto named = warning_names(snapshot);
  if (named.empty()) return {};
  QStringList lines{tr_page("Backup jobs needing attention: {count}")
                        .replace(QStringLiteral("{count}"), QString::number(named.size()))};
  for (size_t i = 0; i < named.size() && i < SHOWN_WARNINGS; ++i)
    lines << text_of(named[i].first) + QStringLiteral(": ") + warning_text(named[i].second);
  // Six affected jobs give the heading, four named lines and "… and 2 more".
  if (named.size() > SHOWN_WARNINGS) {
    lines << tr_page("… and {count} more").replace(QStringLiteral("{count}"),
                                                   QString::number(named.size() - SHOWN_WARNINGS));
  }
  return lines.join(QLatin1Char('\n'));
}

QString grouped(int64_t count) { return assistant::spaced_count(count); }

CoverageView::CoverageView(BackupManagerPage* page) : QObject(page), page_(page) {
  page_->hero->setToolTip(kit::plain_tooltip(coverage_rule()));
}

void CoverageView::apply() {
  show_hero();
  show_coverage();
  show_warnings();
}

void CoverageView::show_hero() {
  const backup_workspace::Snapshot& snapshot = page_->workspace();
  const Totals sum = totals(snapshot);
  const bool checked = snapshot.coverage_checked_at.has_value();
  page_->ring->set_counts(sum.total, sum.copied, sum.independent, checked);
  page_->headline->setText(headline_text(sum, checked));
  page_->detail->setText(detail_text(snapshot, sum, checked));
  const QString dash = QStringLiteral("—");
  page_->metrics.at(0)->setText(grouped(sum.total));
  page_->metrics.at(1)->setText(checked ? grouped(sum.copied) : dash);
  // A dash instead of a number, since without a check the missing count would be a guess.
  page_->metrics.at(2)->setText(checked ? grouped(sum.total - sum.copied) : dash);
}

void CoverageView::show_coverage() {
  QVBoxLayout* body = page_->coverage_body;
  // This removes the previous holder together with its search field and grid; `search` and `grid`
  // point to new objects before filter_coverage uses them again.
  clear(body);
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new kit::SectionHeader(
      tr_page("A clear view of every project"), holder,
      tr_page("Projects with missing copies come first. Calibration and unassigned raw files have their own row.") +
          QLatin1Char(' ') + coverage_rule()));
  search = new QLineEdit(holder);
  search->setPlaceholderText(tr_page("Find a project…"));
  search->setClearButtonEnabled(true);
  column->addWidget(search);
  grid = new QGridLayout;
  grid->setSpacing(12);
  // Equal stretch keeps the two card columns the same width.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  column->addLayout(grid);
  column->addStretch(1);
  body->addWidget(holder);
  connect(search, &QLineEdit::textChanged, this, &CoverageView::filter_coverage);
  // A new, untouched field emits no textChanged, so the first filling is done by hand.
  filter_coverage(QString());
}

void CoverageView::filter_coverage(const QString& text) {
  // There is nothing to fill until show_coverage has created the grid.
  if (!grid) return;
  clear(grid);
  const backup_workspace::Snapshot& snapshot = page_->workspace();
  const bool checked = snapshot.coverage_checked_at.has_value();
  // Both sides are case-folded, so the search ignores case; an empty search matches every row.
  const std::string needle = casefold(text.toStdString());
  int matches = 0;
  for (const backup_evidence::Coverage& row : snapshot.coverage) {
    if (!needle.empty() && casefold(row.name).find(needle) == std::string::npos) continue;
    // Fills the grid two to a row: the fifth match, with `matches` at 4, lands in row 2, column 0.
    // Counting goes on past MAX_CARDS because the note below states the full number of matches.
    if (matches < MAX_CARDS) grid->addWidget(coverage_card(row, checked), matches / 2, matches % 2);
    ++matches;
  }
  if (matches == 0) {
    grid->addWidget(new kit::EmptyState(tr_page("No matching raw data.")), 0, 0, 1, 2);
  } else if (matches > MAX_CARDS) {
    // The note spans both columns in the row after the last cards, which relies on MAX_CARDS being
    // even.
    grid->addWidget(kit::label(tr_page("{projects} · refine the search to see more")
                                   .replace(QStringLiteral("{projects}"), text_of(plurals::projects(matches))),
                               QStringLiteral("caption")),
                    MAX_CARDS / 2, 0, 1, 2);
  }
}

// Also called alone when only the schedule's health has changed, which leaves the cards and the
// typed search untouched.
void CoverageView::show_warnings() {
  const QString text = warnings_summary(page_->workspace());
  page_->warnings_text->setText(text);
  page_->warnings->setVisible(!text.isEmpty());
}

}  // namespace corvane::ui::backup
