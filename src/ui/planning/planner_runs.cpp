#include "ui/planning/planner_runs.hpp"

#include <QProgressBar>
#include <QVariant>

#include <utility>

#include "ui/planning/planner_widgets.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::planning {
namespace {

// How often a run's bar takes a report at most.
constexpr int PROGRESS_PACE_MS = 250;

// How often a run's queued night reports are handed to the page.
constexpr int PROGRESS_RELAY_MS = 50;

// "{done} of {total} · {night}" on a run's bar.
void apply_progress(QProgressBar& bar, int done, int total, const QString& night) {
  // The text first: `setValue` repaints at once, and that paint takes the new text along rather
  // than a second paint following for it.
  bar.setFormat(window::fill(tx("{done} of {total} · {night}"), {{QStringLiteral("done"), QString::number(done)},
                                                                 {QStringLiteral("total"), QString::number(total)},
                                                                 {QStringLiteral("night"), night}}));
  bar.setRange(0, total);
  bar.setValue(done);
}

// Lays a run's reports on its bar: a report arriving while the bar is quiet at once, the last
// night's at once, those in between as the latest of each PROGRESS_PACE_MS. Each costs the bar a
// relayout of its text and a repaint, which for every night of a year would cost the interface
// thread several times what the run's result does.
class ProgressPacer : public QObject {
 public:
  explicit ProgressPacer(QProgressBar* bar) : QObject(bar), bar_(bar) {
    timer_.setSingleShot(true);
    timer_.setInterval(PROGRESS_PACE_MS);
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (!pending_) return;
      pending_ = false;
      apply_progress(*bar_, done_, total_, night_);
      timer_.start();
    });
  }

  static ProgressPacer& of(QProgressBar& bar) {
    if (auto* pacer = static_cast<ProgressPacer*>(bar.property(PROPERTY).value<QObject*>())) return *pacer;
    auto* pacer = new ProgressPacer(&bar);
    bar.setProperty(PROPERTY, QVariant::fromValue<QObject*>(pacer));
    return *pacer;
  }

  void report(int done, int total, const QString& night) {
    if (timer_.isActive() && done < total) {
      done_ = done;
      total_ = total;
      night_ = night;
      pending_ = true;
      return;
    }
    pending_ = false;
    apply_progress(*bar_, done, total, night);
    if (done < total) timer_.start();
  }

  // A new run, or the end of one: what is held back belongs to the old run.
  void drop() {
    pending_ = false;
    timer_.stop();
  }

 private:
  static constexpr const char* PROPERTY = "corvane_progress_pacer";
  QProgressBar* bar_;
  QTimer timer_;
  bool pending_ = false;
  int done_ = 0;
  int total_ = 0;
  QString night_;
};

}  // namespace

void show_progress(QProgressBar& bar, int done, int total, const QString& night) {
  ProgressPacer::of(bar).report(done, total, night);
}

void reset_progress(QProgressBar& bar, int nights) {
  ProgressPacer::of(bar).drop();
  bar.setRange(0, nights);
  bar.setValue(0);
  bar.setFormat(QString());
  bar.show();
}

void end_progress(QProgressBar& bar) {
  ProgressPacer::of(bar).drop();
  bar.hide();
}

ProgressRelay::ProgressRelay(QObject* parent, std::function<void(int, int, const QString&)> handler)
    : QObject(parent), handler_(std::move(handler)) {
  timer_.setInterval(PROGRESS_RELAY_MS);
  connect(&timer_, &QTimer::timeout, this, &ProgressRelay::drain);
  timer_.start();
}

void ProgressRelay::push(int done, int total, const QString& night) {
  const std::lock_guard lock(mutex_);
  pending_.push_back({done, total, night});
}

void ProgressRelay::drain() {
  std::vector<Report> taken;
  {
    const std::lock_guard lock(mutex_);
    taken.swap(pending_);
  }
  for (const Report& report : taken) handler_(report.done, report.total, report.night);
}

void ProgressRelay::stop() {
  drain();
  timer_.stop();
}

}  // namespace corvane::ui::planning
