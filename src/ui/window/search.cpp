/*
 * Searches section labels on the GUI thread and the archive on a worker thread, and merges both
 * into one popup list. Each text change raises a generation number, shows the section hits at once
 * and queues an archive request carrying that number. The worker skips a request whose number is
 * no longer the latest, and the field drops an answer that no longer matches. Choosing a hit
 * clears the field, which starts the same cycle with an empty text.
 */
#include "ui/window/search.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>
#include <set>
#include <tuple>

#include "db/session.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::ui::window {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("MainWindow", text); }

const log::Logger& logger() {
  static const log::Logger instance("corvane.ui.window.search");
  return instance;
}

}  // namespace

SearchWorker::SearchWorker(std::shared_ptr<db::Engine> engine, std::shared_ptr<std::atomic<qint64>> latest)
    : engine_(std::move(engine)), latest_(std::move(latest)) {}

void SearchWorker::search(qint64 generation, const QString& text) {
  // A newer text was typed while this one waited: nobody will read its answer.
  if (latest_->load() != generation) return;
  std::vector<ArchiveSearchHit> hits;
  QString error;
  // Nothing may be thrown out of a queued call into the worker's event loop. A failure becomes
  // error text, so `found` still arrives and the field stops waiting.
  try {
    const std::string needle = text.toStdString();
    hits = db::session_scope(engine_, [&](db::Session& session) {
      return search::search_archive(session, index_, needle, SearchField::ARCHIVE_LIMIT);
    });
  } catch (...) {
    error = QString::fromStdString(db::describe(std::current_exception()));
  }
  emit found(generation, hits, error);
}

SearchField::SearchField(std::shared_ptr<db::Engine> engine, std::function<bool(Section)> offered, QWidget* parent)
    : QLineEdit(parent), engine_(std::move(engine)), offered_(std::move(offered)) {
  // The queued `found` signal copies its arguments between threads, which needs the vector type
  // registered first.
  qRegisterMetaType<std::vector<ArchiveSearchHit>>();
  setObjectName(QStringLiteral("globalSearch"));
  setClearButtonEnabled(true);
  setMinimumWidth(MIN_WIDTH);
  setMaximumWidth(MAX_WIDTH);
  setPlaceholderText(tx("Search archive…  Ctrl+K"));
  popup_ = new QMenu(this);
  // An open menu takes the keyboard, so its key events are intercepted here and handed back to the
  // field.
  popup_->installEventFilter(this);
  connect(this, &QLineEdit::textChanged, this, &SearchField::update_results);
  connect(this, &QLineEdit::returnPressed, this, &SearchField::activate_first);
}

SearchField::~SearchField() { stop(); }

// The flags change first: `stopped_` keeps a later text change from starting a new thread, and a
// cleared `pending_` makes `on_found` drop an answer already queued. A second call finds no thread
// and returns, so the destructor may follow an explicit stop.
void SearchField::stop() {
  stopped_ = true;
  pending_ = false;
  if (!thread_) return;
  workers::stop_thread(thread_);
  thread_->deleteLater();
  thread_.reset();
  worker_.clear();
}

// The thread starts with the first archive request. The result signal is connected before the
// worker starts, so no answer can be missed.
void SearchField::ensure_worker() {
  if (thread_) return;
  thread_ = workers::create_thread(this, QStringLiteral("search"));
  auto* worker = new SearchWorker(engine_, latest_);
  worker_ = worker;
  connect(worker, &SearchWorker::found, this, &SearchField::on_found, Qt::QueuedConnection);
  workers::start_worker(thread_.get(), worker, &SearchWorker::run);
}

void SearchField::update_results(const QString& text) {
  const QString stripped = QString::fromStdString(corvane::strip(text.toStdString()));
  const std::string needle = corvane::casefold(stripped.toStdString());
  // Raised even for texts too short for the archive, so an answer to the previous text can't reach
  // the new list. The atomic copy is what the worker compares from its own thread.
  ++generation_;
  latest_->store(generation_);
  // A Return pressed for the earlier text must not open a hit of this one.
  activate_on_answer_ = false;

  section_hits_.clear();
  if (!needle.empty()) {
    for (Section section : search_order()) {
      if (!offered_(section)) continue;
      if (corvane::casefold(label(section).toStdString()).find(needle) == std::string::npos) continue;
      section_hits_.push_back({.section = value(section).toStdString(),
                               .record_id = std::nullopt,
                               .title = label(section).toStdString(),
                               .detail = group_label(section).toStdString()});
    }
  }

  // Counts code points after stripping: " m " leaves one character and asks nothing, "m3" has two
  // and does. A character stored as two UTF-16 units counts once.
  pending_ = !stopped_ && stripped.toUcs4().size() >= ARCHIVE_MIN_CHARACTERS;
  if (pending_) {
    ensure_worker();
    const qint64 generation = generation_;
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, generation, text] { worker->search(generation, text); }, Qt::QueuedConnection);
  }
  set_hits(section_hits_);
}

void SearchField::on_found(qint64 generation, const std::vector<ArchiveSearchHit>& hits, const QString& error) {
  if (generation != generation_ || !pending_) return;
  pending_ = false;
  // Section hits stay in front, and remain listed alone when the archive search fails.
  std::vector<ArchiveSearchHit> merged = section_hits_;
  if (error.isEmpty()) {
    // A hit in a section the window does not offer would open nothing.
    for (const ArchiveSearchHit& hit : hits) {
      const auto section = section_from_value(QString::fromStdString(hit.section));
      if (section && offered_(*section)) merged.push_back(hit);
    }
  } else {
    logger().error("the archive search failed: " + error.toStdString());
  }
  set_hits(std::move(merged));
  // Runs after the merge, so a waiting Return takes the first hit of the finished list.
  if (activate_on_answer_) {
    activate_on_answer_ = false;
    if (!hits_.empty()) activate(hits_.front());
  }
}

// Duplicates share section, record and title; the detail is not compared, and the first one wins.
// Four section hits and eight distinct archive hits make twelve, of which the last two are
// dropped.
void SearchField::set_hits(std::vector<ArchiveSearchHit> hits) {
  std::set<std::tuple<std::string, std::optional<int64_t>, std::string>> seen;
  hits_.clear();
  for (ArchiveSearchHit& hit : hits) {
    if (std::ssize(hits_) >= MAX_HITS) break;
    if (!seen.emplace(hit.section, hit.record_id, hit.title).second) continue;
    hits_.push_back(std::move(hit));
  }

  popup_->clear();
  for (const ArchiveSearchHit& hit : hits_) {
    QString text = entry_text(hit);
    // An action reads "&" as a mnemonic; names from the archive show literally.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* action = popup_->addAction(text);
    // The action keeps its own copy of the hit, because `hits_` is rebuilt with the next text or
    // answer.
    connect(action, &QAction::triggered, this, [this, hit] { activate(hit); });
  }
  if (hits_.empty()) {
    popup_->hide();
  } else if (popup_->isVisible()) {
    popup_->adjustSize();
  } else if (window()->isVisible() && hasFocus()) {
    popup_->popup(mapToGlobal(QPoint(0, height())));
  }
  emit results_changed();
}

QString SearchField::entry_text(const ArchiveSearchHit& hit) {
  QString detail;
  if (hit.detail == "camera" || hit.detail == "instrument") detail = tx("Camera");
  else if (hit.detail == "telescope") detail = tx("Telescope");
  else if (hit.detail == "filter") detail = tx("Filter");
  else if (!hit.detail.empty()) detail = QString::fromStdString(hit.detail);
  else if (const auto section = section_from_value(QString::fromStdString(hit.section))) detail = group_label(*section);
  const QString title = QString::fromStdString(hit.title);
  return detail.isEmpty() ? title : title + QStringLiteral("  —  ") + detail;
}

void SearchField::activate_first() {
  if (!hits_.empty()) {
    activate(hits_.front());
  } else if (pending_) {
    activate_on_answer_ = true;
  }
}

// Clearing a non-empty field runs `update_results` with an empty text, which also invalidates any
// archive answer still outstanding.
void SearchField::activate(const ArchiveSearchHit& hit) {
  const ArchiveSearchHit chosen = hit;  // clearing the field empties the list
  popup_->hide();
  clear();
  emit activated(chosen);
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
  if (watched != popup_ || event->type() != QEvent::KeyPress) return QLineEdit::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Escape:
      return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // With a highlighted entry the menu handles Return itself; otherwise the key goes to the
      // field and ends in `activate_first`.
      if (popup_->activeAction()) return false;
      break;
    default:
      break;
  }
  QCoreApplication::sendEvent(this, event);
  return true;
}

}  // namespace corvane::ui::window
