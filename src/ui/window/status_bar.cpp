/*
 * Shows the progress of one piece of work at a time in the status bar, beside permanent archive
 * totals. Starting or updating work records the step's text and start time, and a timer then adds
 * the elapsed seconds once a step takes long. Finishing or failing stops that timer and hides the
 * progress bar; a failure also opens a message box.
 */
#include "ui/window/status_bar.hpp"

#include "ui/kit/modal.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/time_text.hpp"

namespace corvane::ui::window {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("MainWindow", text); }
QString from(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QString archive_text(const stats::ArchiveTotals& totals) {
  if (totals.frames == 0) return tx("No archive scanned");
  // Named placeholders let a translation put the three parts in another order.
  return fill(tx("{frames}, {lights}, {integration} integration"),
              {{QStringLiteral("frames"), from(plurals::frames(totals.frames))},
               {QStringLiteral("lights"), from(plurals::lights(totals.lights))},
               {QStringLiteral("integration"), from(quantities::format_duration(totals.integration_seconds))}});
}

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  setContentsMargins(0, 0, theme::SPACE_MD, 0);

  progress_ = new QProgressBar;
  progress_->setMaximumWidth(PROGRESS_MAX_WIDTH);
  progress_->setTextVisible(false);
  progress_->hide();
  // Adding the widget gives it the status bar as parent, which then owns it. Permanent widgets are
  // not covered by the temporary messages of `showMessage`.
  addPermanentWidget(progress_);

  scan_stop_ = new QPushButton(tx("Stop scan"));
  scan_stop_->setObjectName(QStringLiteral("scanStopButton"));
  scan_stop_->setToolTip(tx("Stop the scan. Nothing half finished is left behind: stopped while it is still reading "
                            "headers it adds nothing at all, and stopped after that it keeps every frame it has "
                            "written."));
  scan_stop_->hide();
  addPermanentWidget(scan_stop_);
  hash_stop_ = new QPushButton(tx("Stop"));
  hash_stop_->setObjectName(QStringLiteral("hashStopButton"));
  hash_stop_->setToolTip(tx("Stop computing checksums. Every checksum already read is kept; the rest can be computed "
                            "later from the same button."));
  hash_stop_->hide();
  addPermanentWidget(hash_stop_);

  archive_ = new QLabel;
  archive_->setObjectName(QStringLiteral("archiveTotals"));
  // Plain text keeps the label from interpreting its content as markup.
  archive_->setTextFormat(Qt::PlainText);
  addPermanentWidget(archive_);
  storage_ = new QLabel;
  storage_->setObjectName(QStringLiteral("archiveSize"));
  storage_->setTextFormat(Qt::PlainText);
  addPermanentWidget(storage_);

  // Only the interval is set here; the timer starts with the first step.
  slow_timer_.setInterval(SLOW_WORK_TICK_MS);
  connect(&slow_timer_, &QTimer::timeout, this, &StatusBar::check_slow_step);
}

// Index 0 places the button before the permanent widgets added in the constructor.
void StatusBar::set_task_button(QWidget* button) { insertPermanentWidget(0, button); }

void StatusBar::start_work(const QString& message, int total) {
  // A total of zero or less gives the range 0 to 0, which Qt draws as a busy indicator without a
  // percentage.
  progress_->setRange(0, std::max(total, 0));
  progress_->setValue(0);
  progress_->show();
  show_step(message);
}

void StatusBar::update_work(int current, int total, const QString& name) {
  progress_->setRange(0, std::max(total, 0));
  progress_->setValue(current);
  // The name is inserted last, so a "%1" inside it is not taken for a placeholder. Item 3 of 12
  // reads "3/12", followed by the name.
  show_step(QStringLiteral("%1/%2  %3").arg(current).arg(total).arg(name));
}

void StatusBar::show_step(const QString& message) {
  step_ = message;
  step_shown_at_ = clock::monotonic_seconds();
  // Starting a running timer restarts it, so each step gets a full interval before its first
  // check.
  slow_timer_.start();
  showMessage(message);
}

void StatusBar::check_slow_step() {
  // Whole seconds, rounded down: 7.9 counts as 7. A monotonic clock keeps changes to the system
  // time out of the result.
  const auto seconds = static_cast<int64_t>(std::floor(clock::monotonic_seconds() - step_shown_at_));
  if (seconds < SLOW_WORK_SECONDS) return;
  // Built from the stored step, so repeated ticks don't pile up suffixes. Going through
  // `show_step` would reset the start time and the count would begin again.
  showMessage(fill(tx("{step} — {seconds} s on this one"),
                   {{QStringLiteral("step"), step_}, {QStringLiteral("seconds"), QString::number(seconds)}}));
}

void StatusBar::finish_work(const QString& message) {
  // A tick after this point would replace the outcome with the old step's text.
  slow_timer_.stop();
  progress_->hide();
  if (message.isEmpty()) clearMessage();
  else showMessage(message, LOCAL_OUTCOME_MS);
}

void StatusBar::fail_work(const QString& title, const QString& error) {
  // The bar is tidied before the box opens, so no stale progress stands behind it.
  slow_timer_.stop();
  progress_->hide();
  clearMessage();
  QMessageBox box(QMessageBox::Critical, title, error, QMessageBox::Ok, window());
  box.setTextFormat(Qt::PlainText);
  kit::exec_message_box(box);
}

void StatusBar::show_loading() { archive_->setText(tx("Loading archive overview…")); }

void StatusBar::show_totals(const stats::ArchiveTotals& totals) {
  archive_->setText(archive_text(totals));
  // Without frames the size is left blank, since the neighbouring label already says that nothing
  // was scanned.
  storage_->setText(totals.frames == 0 ? QString() : from(quantities::format_bytes(totals.total_bytes)));
}

}  // namespace corvane::ui::window
