#pragma once
// The archive search field of the main window's toolbar. Every text change lists the offered
// workspaces whose label holds the text at once and, from two characters on, asks the archive
// on the worker thread "search"; the newest text always wins and an answer for an older text is
// dropped. Results are kept to ten entries and offered in a popup menu below the field. Texts
// are translated in context "MainWindow". GUI thread only, except the worker.

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "domain/archive/search.hpp"
#include "ui/kit/workers.hpp"
#include "ui/window/section.hpp"

class QMenu;

namespace corvane::db {
class Engine;
}

namespace corvane::ui::window {

using search::ArchiveSearchHit;

// Runs archive searches on its own thread, one at a time, skipping any that a newer one has
// already replaced. Keeps the search index between searches; it is read on this thread.
class SearchWorker : public QObject {
  Q_OBJECT
 public:
  SearchWorker(std::shared_ptr<db::Engine> engine, std::shared_ptr<std::atomic<qint64>> latest);
  void run() {}
  void search(qint64 generation, const QString& text);
 signals:
  // `error` is empty on success.
  void found(qint64 generation, const std::vector<corvane::search::ArchiveSearchHit>& hits, const QString& error);

 private:
  std::shared_ptr<db::Engine> engine_;
  std::shared_ptr<std::atomic<qint64>> latest_;
  search::SearchIndex index_;
};

class SearchField : public QLineEdit {
  Q_OBJECT
 public:
  static constexpr int MAX_HITS = 10;
  static constexpr int ARCHIVE_LIMIT = 8;
  static constexpr int ARCHIVE_MIN_CHARACTERS = 2;
  static constexpr int MIN_WIDTH = 260;
  static constexpr int MAX_WIDTH = 420;

  // `offered` says which workspaces may appear as hits; `engine` is read on the worker thread.
  SearchField(std::shared_ptr<db::Engine> engine, std::function<bool(Section)> offered, QWidget* parent = nullptr);
  ~SearchField() override;

  // The current list: section hits first, then archive hits, at most MAX_HITS.
  const std::vector<ArchiveSearchHit>& hits() const { return hits_; }
  QMenu* popup() const { return popup_; }
  // An archive answer for the current text is still outstanding.
  bool searching() const { return pending_; }

  // What Return does: the first hit of the list; with none yet while the archive answer for
  // this text is outstanding, the first hit once it arrives.
  void activate_first();
  // Joins the worker thread (window shut-down); from then on only section hits are listed.
  void stop();

  // The text a hit shows in the popup.
  static QString entry_text(const ArchiveSearchHit& hit);

 signals:
  // A hit was chosen; the field is already cleared.
  void activated(const corvane::search::ArchiveSearchHit& hit);
  // The list was rebuilt.
  void results_changed();

 protected:
  // Keeps typing in the field while the popup is open.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void update_results(const QString& text);
  void on_found(qint64 generation, const std::vector<ArchiveSearchHit>& hits, const QString& error);
  void set_hits(std::vector<ArchiveSearchHit> hits);
  void activate(const ArchiveSearchHit& hit);
  void ensure_worker();

  std::shared_ptr<db::Engine> engine_;
  std::function<bool(Section)> offered_;
  QMenu* popup_;
  std::vector<ArchiveSearchHit> section_hits_;
  std::vector<ArchiveSearchHit> hits_;
  qint64 generation_ = 0;
  std::shared_ptr<std::atomic<qint64>> latest_ = std::make_shared<std::atomic<qint64>>(0);
  bool pending_ = false;
  bool activate_on_answer_ = false;
  bool stopped_ = false;
  workers::ThreadRef thread_;
  QPointer<SearchWorker> worker_;
};

}  // namespace corvane::ui::window

Q_DECLARE_METATYPE(corvane::search::ArchiveSearchHit)
Q_DECLARE_METATYPE(std::vector<corvane::search::ArchiveSearchHit>)
