/*
 * Shows one backup or recovery session in a dialog built from a JSON report that it keeps. The
 * constructor first derives two flags, recovery and test, and the title, captions, file columns
 * and export labels follow them. After construction the file list is what changes: typing in the
 * filter runs `populate`, which searches case-folded names that `folded` prepares once. Exporting
 * writes no file here; `choose_export` asks for a path and emits it with the report and a table of
 * translated labels. The advice and time helpers are free functions, and the history panel's cards
 * use `local_time` too.
 */
#include "ui/backup/records/report_dialog.hpp"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "domain/backup/records/activity.hpp"
#include "domain/text/quantities.hpp"
#include "ui/backup/records/activity.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/theme/palette.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::ui::backup {
namespace {

using record_json::member;

constexpr const char* CONTEXT = "BackupReportDialog";
// Shown where the report holds no usable value. Being a narrow literal, it is turned into text
// through `QString::fromUtf8`.
constexpr const char* MISSING = "\u2014";

QString t(const char* text) { return QCoreApplication::translate(CONTEXT, text); }
// The count fills %n and selects the plural form; named placeholders are left in the text for
// `fill`. Qt takes the count as an int, hence the cast.
QString t(const char* text, int64_t count) {
  return QCoreApplication::translate(CONTEXT, text, nullptr, static_cast<int>(count));
}
QString q(const std::string& text) { return QString::fromStdString(text); }

// Anything but a string gives empty text, so a numeric field shows nothing instead of its JSON
// form.
QString text_of(const Json& object, const char* key) {
  const Json& value = member(object, key);
  return value.is_string() ? q(value.get<std::string>()) : QString();
}

int64_t count_of(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (value.is_number_unsigned()) return static_cast<int64_t>(value.get<uint64_t>());
  return value.is_number_integer() ? value.get<int64_t>() : 0;
}

// `pattern` with each "{name}" replaced by its value, outside text taken as it is.
QString fill(QString pattern, std::initializer_list<std::pair<const char*, QString>> values) {
  // Values go in literally, so a path containing "%1" stays intact, where a chain of `arg` calls
  // could take it for a placeholder.
  for (const auto& [name, value] : values) pattern.replace(QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}'), value);
  return pattern;
}

// A state that the table does not know is shown as recorded, so the chip never hides it.
QString report_state(const std::string& state) {
  const auto table = BackupReportDialog::states();
  const auto found = table.find(state);
  return found == table.end() ? q(state) : found->second;
}

QString scope_text(const QString& mode) {
  if (mode == QLatin1String("full")) return t("Full test");
  if (mode == QLatin1String("sample")) return t("Sample");
  if (mode == QLatin1String("selected")) return t("Selection");
  return mode;
}

// Deleted, purged and imported sessions end in the neutral tone, as does a state unknown here or
// an empty one.
QString tone_of(const std::string& state) {
  if (state == "complete") return QStringLiteral("good");
  if (state == "failed") return QStringLiteral("danger");
  if (state == "stopped" || state == "incomplete") return QStringLiteral("warning");
  return QStringLiteral("neutral");
}

// Pairs a lookup key with its untranslated source text. Plain pointers to literals let the table
// below be constexpr.
struct Step {
  const char* key;
  const char* title;
};

}  // namespace

// Gives no text both for an absent key and for one not listed, so callers must be ready for an
// empty result.
std::optional<QString> report_advice(const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  // The texts are only marked for translation here and translated when one is picked, so they
  // follow the language in use at that moment. Their context has to match `CONTEXT`, which is
  // where `t` looks them up.
  static constexpr Step TEXTS[] = {
      {"timeout", QT_TRANSLATE_NOOP("BackupReportDialog",
                                    "The drive did not respond in time. Check its connection before retrying.")},
      {"space", QT_TRANSLATE_NOOP("BackupReportDialog", "The destination ran out of space. Free space before retrying.")},
      {"permission", QT_TRANSLATE_NOOP("BackupReportDialog",
                                       "Access was denied. Check the folder permissions before retrying.")},
      {"integrity", QT_TRANSLATE_NOOP("BackupReportDialog",
                                      "The latest integrity check found a problem. Review the diagnostics before "
                                      "recovery.")},
      {"interrupted", QT_TRANSLATE_NOOP("BackupReportDialog",
                                        "CORVANE or the computer stopped before this run recorded a result. Files "
                                        "completed earlier stay verified; a retry reuses them.")},
      {"incomplete", QT_TRANSLATE_NOOP("BackupReportDialog",
                                       "Some files could not be read and were left out on request. Reconnect the drive "
                                       "and use Retry backup to add them.")},
      {"stopped", QT_TRANSLATE_NOOP("BackupReportDialog",
                                    "This run was stopped. Retry backup reuses the files that are already verified.")},
      {"failed", QT_TRANSLATE_NOOP("BackupReportDialog",
                                   "This run failed. The report shows the technical details; resolve the cause before "
                                   "retrying.")},
  };
  for (const Step& entry : TEXTS) {
    if (*key == entry.key) return t(entry.title);
  }
  return std::nullopt;
}

// Always yields something to display: a dash for null, the JSON text for another non-string value,
// and the stamp as recorded when the conversion raises an `Error`.
QString local_time(const Json& value) {
  if (value.is_null()) return QString::fromUtf8(MISSING);
  if (!value.is_string()) return q(value.dump());
  const std::string stamp = value.get<std::string>();
  try {
    return q(quantities::local_time(stamp, true));
  } catch (const Error&) {
    return q(stamp);
  }
}

// One table serves session outcomes, integrity and catalogue checks, the FITS column and the
// export labels, so an added state reaches them all. It is rebuilt on each call, which keeps the
// texts in the current language; take one copy before a loop.
std::map<std::string, QString> BackupReportDialog::states() {
  return {
      {"complete", t("Complete")},
      {"failed", t("Failed")},
      {"stopped", t("Stopped")},
      {"incomplete", t("Incomplete")},
      {"deleted", t("In trash")},
      {"purging", t("Cleanup interrupted")},
      {"purged", t("Permanently deleted")},
      {"imported", t("Imported")},
      {"passed", t("Passed")},
      {"pending", t("Waiting")},
      {"running", t("Interrupted")},
      {"skipped", t("Not selected")},
  };
}

std::map<std::string, QString> BackupReportDialog::advice() {
  std::map<std::string, QString> out;
  // The result is dereferenced without a test, so every entry of `ADVICE_KEYS` needs a text in
  // `report_advice`. Add the text together with the key.
  for (std::string_view key : ADVICE_KEYS) out.emplace(std::string(key), *report_advice(std::string(key)));
  return out;
}

BackupReportDialog::BackupReportDialog(Json report, QWidget* parent)
    : kit::FittedDialog(parent), report_(std::move(report)) {
  // The mere presence of "kind" makes the report a recovery, and the value "test" narrows it to a
  // test. A test therefore has both flags set, and a report without the field is treated as a
  // backup. Both must be known before `title_text` and the captions below are used.
  recovery_ = report_.is_object() && report_.contains("kind");
  test_ = recovery_ && member(report_, "kind") == "test";
  setWindowTitle(title_text());
  resize(940, 680);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(theme::SPACE_XL, theme::SPACE_XL, theme::SPACE_XL, theme::SPACE_XL);
  column->setSpacing(theme::SPACE_LG);

  // 1. Name and outcome.
  const std::string status = member(report_, "status").is_string() ? member(report_, "status").get<std::string>() : "";
  auto* top = new QHBoxLayout;
  top->setSpacing(theme::SPACE_MD);
  headline = kit::label(text_of(report_, "name"), QStringLiteral("headline"));
  top->addWidget(headline, 1);
  chip = new kit::StatusChip(report_state(status), tone_of(status), this);
  top->addWidget(chip, 0, Qt::AlignTop);
  column->addLayout(top);

  // 2. Where it went.
  const QString root = text_of(report_, "root");
  destination = kit::label(
      recovery_ ? fill(t("Recovery destination: {path}"), {{"path", root}}) : fill(t("Backup destination: {path}"), {{"path", root}}),
      QStringLiteral("caption"));
  // Lets the user select and copy the path.
  destination->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(destination);

  // 3. Summary.
  auto* card = new kit::Card(QStringLiteral("true"), this, theme::SPACE_LG, theme::SPACE_SM);
  // `arg` returns a new string and leaves this one unchanged, so the same pattern formats each of
  // the counts below.
  const QString number = QStringLiteral("%1");
  if (recovery_) {
    // The total goes in as %n and the rest by name: a sample with 8 selected of 120 reads "Sample
    // · 8 of 120 saved files".
    card->add(kit::label(fill(t("{scope} · {selected} of %n saved files", count_of(report_, "total_files")),
                              {{"scope", scope_text(text_of(report_, "mode"))},
                               {"selected", number.arg(count_of(report_, "selected_files"))}}),
                         QStringLiteral("lead")));
    if (test_) {
      const QString catalogue = text_of(report_, "catalogue_status");
      // An empty catalogue status gets the dash here, since `report_state` would hand back the
      // empty text and leave nothing after the colon.
      card->add(kit::label(fill(t("FITS files read: {files} · Catalogue: {state}"),
                                {{"files", number.arg(count_of(report_, "fits_files"))},
                                 {"state", catalogue.isEmpty() ? QString::fromUtf8(MISSING)
                                                               : report_state(catalogue.toStdString())}}),
                           QStringLiteral("caption")));
      card->add(kit::label(t("The result covers this selection only. Recovered test files are retained."),
                           QStringLiteral("caption")));
    }
  }
  // The array behind a named initializer list lives as long as the list itself, so both branches
  // below can use it. `copied` covers new copies only, while the sentence's %n is the whole file
  // count.
  const std::initializer_list<std::pair<const char*, QString>> amounts = {
      {"copied", number.arg(count_of(report_, "copied_files"))},
      {"size", q(quantities::format_bytes(count_of(report_, "size_bytes")))}};
  const auto file_count = static_cast<int>(count_of(report_, "file_count"));
  // Each variant is a complete source text, because plural forms are looked up by the full
  // sentence.
  card->add(kit::label(
      recovery_ ? fill(QCoreApplication::translate(CONTEXT, "%n recovered files · {copied} newly copied · {size}",
                                                   nullptr, file_count),
                       amounts)
                : fill(QCoreApplication::translate(CONTEXT, "%n saved files · {copied} newly copied · {size}", nullptr,
                                                   file_count),
                       amounts),
      QStringLiteral("lead")));
  card->add(kit::label(fill(t("Started: {start} · Finished: {finish}"),
                            {{"start", local_time(member(report_, "started_at"))},
                             {"finish", local_time(member(report_, "finished_at"))}}),
                       QStringLiteral("caption")));
  if (const Json& retry = member(report_, "retry_of"); !retry.is_null()) {
    card->add(kit::label(fill(t("Retry of session: {id}"), {{"id", text_of(report_, "retry_of")}}),
                         QStringLiteral("caption")));
  }
  // `hint` is assigned only when there is something to advise; otherwise no label is made.
  if (const auto text = hint_text()) hint = card->add(kit::label(*text, QStringLiteral("body"), QStringLiteral("warning")));
  column->addWidget(card);

  // 4. Tabs.
  tabs = new QTabWidget(this);
  auto* scroll = new QScrollArea(tabs);
  scroll->setFrameShape(QFrame::NoFrame);
  // Makes the monitor follow the size of the viewport instead of staying at its own preferred
  // size.
  scroll->setWidgetResizable(true);
  auto* monitor = new SessionMonitor(scroll);
  monitor->setContentsMargins(theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD);
  monitor->load_report(report_);
  session = monitor;
  scroll->setWidget(session);
  tabs->addTab(scroll, t("Tasks and duration"));

  diagnostics = new QPlainTextEdit(tabs);
  diagnostics->setReadOnly(true);
  // Set once, as the report does not change after construction. Plain text shows markup characters
  // inside an error message literally.
  diagnostics->setPlainText(diagnostics_text());
  tabs->addTab(diagnostics, t("Checks and diagnostics"));

  auto* files_page = new QWidget(tabs);
  auto* files_column = new QVBoxLayout(files_page);
  files_column->setSpacing(theme::SPACE_SM);
  filter = new QLineEdit(files_page);
  filter->setPlaceholderText(t("Filter reported filenames…"));
  filter->setClearButtonEnabled(true);
  files_column->addWidget(filter);
  files = new QTreeWidget(files_page);
  files->setRootIsDecorated(false);
  // Lets the tree measure one row instead of each one, which holds as long as the cells stay
  // single-line text.
  files->setUniformRowHeights(true);
  // The order and the test-only column must match the cells that `populate` builds, or values end
  // up under the wrong heading.
  QStringList headers = {t("File"), t("Size")};
  if (test_) headers.append(t("FITS read"));
  headers.append(t("SHA-256"));
  files->setHeaderLabels(headers);
  files->header()->resizeSection(0, 470);
  // Cut in the middle: each row keeps the file name that tells it apart.
  files->setTextElideMode(Qt::ElideMiddle);
  files_column->addWidget(files, 1);
  files_caption = kit::label({}, QStringLiteral("caption"));
  files_column->addWidget(files_caption);
  tabs->addTab(files_page, recovery_ ? t("Recovered files") : t("Saved files"));
  column->addWidget(tabs, 1);

  // 5. Privacy note and commands.
  column->addWidget(kit::label(t("Reports contain filenames and storage paths. Review them before sharing."),
                               QStringLiteral("caption")));
  auto* commands = new QHBoxLayout;
  commands->setSpacing(theme::SPACE_SM);
  export_html = new QPushButton(t("Export HTML…"), this);
  export_json = new QPushButton(t("Export JSON…"), this);
  close_button = new QPushButton(t("Close"), this);
  commands->addWidget(export_html);
  commands->addWidget(export_json);
  commands->addStretch(1);
  commands->addWidget(close_button);
  column->addLayout(commands);

  connect(export_html, &QPushButton::clicked, this, [this] { choose_export(QStringLiteral("html")); });
  connect(export_json, &QPushButton::clicked, this, [this] { choose_export(QStringLiteral("json")); });
  connect(close_button, &QPushButton::clicked, this, &QDialog::close);
  // `populate` takes no text from the signal; it reads the filter field itself, which is why the
  // constructor can call it directly as well.
  connect(filter, &QLineEdit::textChanged, this, &BackupReportDialog::populate);
  // Comes last because it uses the filter, the tree and the caption. With the filter still empty,
  // it lists the files from the start.
  populate();
}

QString BackupReportDialog::title_text() const {
  // Tested first, because a recovery test also has `recovery_` set and would otherwise get the
  // general recovery title. The export uses this text as its title too.
  if (test_) return t("Recovery test report");
  if (recovery_) return t("Recovery session report");
  return t("Backup session report");
}

std::optional<QString> BackupReportDialog::hint_text() const {
  const Json& status = member(report_, "status");
  // This is the starting point; the two cases below replace it, so the order of the assignments
  // decides which text wins.
  std::optional<QString> out = report_advice(backup_reports::advice(report_));
  if (status == "purging" || status == "purged") {
    out = t("This version entered permanent cleanup. Deleted files cannot be restored. This report documents the "
            "original backup session.");
  }
  // The general text for a stopped run speaks of Retry backup, so a stopped recovery gets its own
  // wording.
  if (recovery_ && status == "stopped") {
    out = t("This recovery was stopped. Completed files and the recorded evidence are retained.");
  }
  return out;
}

// Collects separate lines and joins them at the end: the latest check, a blank line, the distinct
// errors or a note that there are none, and then the files left out, if any.
QString BackupReportDialog::diagnostics_text() const {
  const Json& check = member(report_, "check");
  const Json& check_status = member(check, "status");
  QStringList lines = {fill(t("Latest integrity check: {date} · {status}"),
                            {{"date", local_time(member(check, "at"))},
                             {"status", check_status.is_string() ? report_state(check_status.get<std::string>())
                                                                 : QString::fromUtf8(MISSING)}}),
                       QString()};
  QStringList errors;
  // Empty and non-text values are dropped, and a repeated message is kept only where it first
  // occurs. An error found both in the session and in its integrity check is thus listed once.
  const auto note = [&errors](const Json& value) {
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) return;
    const QString text = q(value.get<std::string>());
    if (!errors.contains(text)) errors.append(text);
  };
  note(member(report_, "error"));
  note(member(check, "error"));
  // Entries from the list follow the two single errors, so the session's own error comes first
  // when there is one.
  if (const Json& listed = member(report_, "errors"); listed.is_array()) {
    for (const Json& error : listed) note(error);
  }
  if (errors.isEmpty()) {
    lines.append(t("No recorded errors."));
  } else {
    lines.append(errors);
  }
  if (const Json& skipped = member(report_, "skipped"); skipped.is_array() && !skipped.empty()) {
    const Json& total = member(report_, "skipped_total");
    // The recorded total wins over the length of the list: a total of 250 with 100 names prints
    // 250 above 100 lines. Without an integer total, the length is used.
    const int64_t count = total.is_number_integer() ? total.get<int64_t>() : static_cast<int64_t>(skipped.size());
    lines.append(QString());
    lines.append(fill(t("Files left out of this version ({count}):"), {{"count", QString::number(count)}}));
    for (const Json& item : skipped) lines.append(item.is_string() ? q(item.get<std::string>()) : q(item.dump()));
  }
  return lines.join(QLatin1Char('\n'));
}

const std::vector<std::string>& BackupReportDialog::folded() {
  // A separate flag marks the work as done, since an empty vector is also the valid result for a
  // report without files. The cache is never reset, so it relies on `report_` staying unchanged.
  if (folded_ready_) return folded_;
  const Json& listed = member(report_, "files");
  if (listed.is_array()) {
    folded_.reserve(listed.size());
    for (const Json& file : listed) {
      const Json& relative = member(file, "relative");
      // A file without a text name still gets an entry. Skipping it would shift the later ones,
      // and `populate` uses the same index for `names` and for the report's files.
      folded_.push_back(relative.is_string() ? casefold(relative.get<std::string>()) : std::string());
    }
  }
  folded_ready_ = true;
  return folded_;
}

// Works in two passes: it first collects the indices of all matching files, then builds rows for
// no more than `MAX_ROWS` of them. This keeps the number of matches exact while limiting the
// widgets made.
void BackupReportDialog::populate() {
  const Json& listed = member(report_, "files");
  // A missing or malformed list counts as 0 files, so the loops below never index into it.
  const size_t count = listed.is_array() ? listed.size() : 0;
  const std::string needle = casefold(filter->text().toStdString());
  std::vector<size_t> matches;
  if (needle.empty()) {
    // Without a filter each file matches in its report order, and the names need no folding, so
    // opening the dialog does not pay for that.
    matches.resize(count);
    for (size_t i = 0; i < count; ++i) matches[i] = i;
  } else {
    // Needle and names both go through `casefold`, which makes the search ignore case. It looks
    // anywhere in the relative path, so a folder name matches as well.
    const auto& names = folded();
    for (size_t i = 0; i < count; ++i) {
      if (names[i].find(needle) != std::string::npos) matches.push_back(i);
    }
  }
  // Fetched once outside the loop, because each call to `states` builds a new map.
  const auto table = states();
  QList<QTreeWidgetItem*> rows;
  const size_t shown = std::min<size_t>(MAX_ROWS, matches.size());
  rows.reserve(static_cast<qsizetype>(shown));
  for (size_t i = 0; i < shown; ++i) {
    const Json& file = listed[matches[i]];
    QStringList cells = {text_of(file, "relative"), q(quantities::format_bytes(count_of(file, "size")))};
    if (test_) {
      const Json& fits = member(file, "fits");
      // A FITS state that is absent, not text or unknown to the table shows the dash, unlike
      // `report_state`, which would show the raw word.
      const auto found = fits.is_string() ? table.find(fits.get<std::string>()) : table.end();
      cells.append(found == table.end() ? QString::fromUtf8(MISSING) : found->second);
    }
    cells.append(text_of(file, "digest"));
    auto* row = new QTreeWidgetItem(cells);
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    rows.append(row);
  }
  // `clear` deletes the previous rows, and the tree takes ownership of the new ones, which are
  // added in one batch.
  files->clear();
  files->addTopLevelItems(rows);
  // %n counts every match and {shown} the rows in the tree, so the two differ only when `MAX_ROWS`
  // cuts the list.
  files_caption->setText(fill(t("Showing {shown} of %n matching files. Exports contain the full report.",
                                static_cast<int64_t>(matches.size())),
                              {{"shown", QString::number(shown)}}));
}

// Gathers the translated words for the export: field names, their possible values, task names and
// headings, under plain keys. Each step assigns, so if a key occurs twice the later text stays.
backup_reports::Labels BackupReportDialog::export_labels() const {
  backup_reports::Labels out;
  for (const auto& [key, text] : states()) out[key] = text.toStdString();
  for (const auto& [key, text] : task_names()) out[key] = text.toStdString();
  out["title"] = title_text().toStdString();
  const std::pair<const char*, const char*> fixed[] = {
      {"skipped_files", QT_TRANSLATE_NOOP("BackupReportDialog", "Files left out")},
      {"name", QT_TRANSLATE_NOOP("BackupReportDialog", "Backup name")},
      {"status", QT_TRANSLATE_NOOP("BackupReportDialog", "Status")},
      {"started_at", QT_TRANSLATE_NOOP("BackupReportDialog", "Started")},
      {"finished_at", QT_TRANSLATE_NOOP("BackupReportDialog", "Finished")},
      {"copied_files", QT_TRANSLATE_NOOP("BackupReportDialog", "Newly copied files")},
      {"size_bytes", QT_TRANSLATE_NOOP("BackupReportDialog", "Size in bytes")},
      {"planned_files", QT_TRANSLATE_NOOP("BackupReportDialog", "Planned files")},
      {"kind", QT_TRANSLATE_NOOP("BackupReportDialog", "Operation")},
      {"recovery", QT_TRANSLATE_NOOP("BackupReportDialog", "Recovery")},
      {"test", QT_TRANSLATE_NOOP("BackupReportDialog", "Recovery test")},
      {"mode", QT_TRANSLATE_NOOP("BackupReportDialog", "Test scope")},
      {"sample", QT_TRANSLATE_NOOP("BackupReportDialog", "Sample")},
      {"full", QT_TRANSLATE_NOOP("BackupReportDialog", "Full test")},
      {"selected", QT_TRANSLATE_NOOP("BackupReportDialog", "Selection")},
      {"selected_files", QT_TRANSLATE_NOOP("BackupReportDialog", "Selected files")},
      {"total_files", QT_TRANSLATE_NOOP("BackupReportDialog", "Files in this backup")},
      {"fits_files", QT_TRANSLATE_NOOP("BackupReportDialog", "FITS files read")},
      {"catalogue_status", QT_TRANSLATE_NOOP("BackupReportDialog", "Catalogue validation")},
      {"reused_files", QT_TRANSLATE_NOOP("BackupReportDialog", "Verified existing files")},
      {"fits", QT_TRANSLATE_NOOP("BackupReportDialog", "FITS read")},
      {"retry_of", QT_TRANSLATE_NOOP("BackupReportDialog", "Retry of session")},
      {"check", QT_TRANSLATE_NOOP("BackupReportDialog", "Latest integrity check")},
      {"tasks", QT_TRANSLATE_NOOP("BackupReportDialog", "Tasks and duration")},
      {"task", QT_TRANSLATE_NOOP("BackupReportDialog", "Task")},
      {"progress", QT_TRANSLATE_NOOP("BackupReportDialog", "Progress")},
      {"duration", QT_TRANSLATE_NOOP("BackupReportDialog", "Duration")},
      {"errors", QT_TRANSLATE_NOOP("BackupReportDialog", "Diagnostics")},
      {"no_errors", QT_TRANSLATE_NOOP("BackupReportDialog", "No recorded errors.")},
      {"file", QT_TRANSLATE_NOOP("BackupReportDialog", "File")},
      {"privacy", QT_TRANSLATE_NOOP("BackupReportDialog",
                                    "Reports contain filenames and storage paths. Review them before sharing.")},
  };
  // The table above only marks its texts for translation; the lookup happens here, so the export
  // gets the current language.
  for (const auto& [key, text] : fixed) out[key] = t(text).toStdString();
  // These depend on the kind of session and therefore stay out of the fixed table. The count and
  // the list of files share one text.
  out["root"] = (recovery_ ? t("Recovery destination") : t("Backup destination")).toStdString();
  const QString listed = recovery_ ? t("Recovered files") : t("Saved files");
  out["file_count"] = listed.toStdString();
  out["files"] = listed.toStdString();
  return out;
}

void BackupReportDialog::choose_export(const QString& suffix) {
  QFileDialog chooser(this, t("Export reviewed session report"));
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  chooser.setFileMode(QFileDialog::AnyFile);
  // For "html" this builds the filter "HTML (*.html)".
  chooser.setNameFilter(suffix.toUpper() + QStringLiteral(" (*.") + suffix + QLatin1Char(')'));
  // Appended by the dialog when the user types a name without a suffix.
  chooser.setDefaultSuffix(suffix);
  // Proposes a name with the first 12 characters of the id, so "a1b2c3d4e5f60718" contributes
  // "a1b2c3d4e5f6"; a shorter id is used whole.
  chooser.selectFile(QStringLiteral("CORVANE-backup-") + text_of(report_, "id").left(12) + QLatin1Char('.') + suffix);
  // Cancelling ends here without a signal, so the receiver hears only of confirmed exports.
  if (kit::exec_dialog(chooser) != QDialog::Accepted) return;
  const QString chosen = chooser.selectedFiles().value(0);
  // `value(0)` gives an empty string when nothing is selected, where indexing an empty list would
  // be invalid.
  if (chosen.isEmpty()) return;
  // Hands over the whole report, whatever the filter currently shows.
  emit export_requested(report_, export_labels(), chosen);
}

}  // namespace corvane::ui::backup
