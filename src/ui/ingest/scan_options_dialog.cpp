/*
 * Builds a modal dialog with two check boxes, each followed by a text on what it costs or brings,
 * and reads the answers straight from the boxes. The checksum box drives a two-page stack: page 0
 * holds the warning and page 1 an empty widget, and show_hint picks between them on each toggle.
 * On each resize the base class refits the wrapped labels first, and the stack's minimum height is
 * then set from the warning's text.
 */
#include "ui/ingest/scan_options_dialog.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/theme/palette.hpp"

namespace corvane::ui::ingest {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("ScanOptionsDialog", text); }

}  // namespace

ScanOptionsDialog::ScanOptionsDialog(bool compute_hashes, bool skip_xisf, QWidget* parent)
    : kit::FittedDialog(parent) {
  setWindowTitle(tx("Scan options"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(theme::SPACE_MD);

  checksums_ = new QCheckBox(tx("Compute checksums (SHA-256)"), this);
  checksums_->setChecked(compute_hashes);
  layout->addWidget(checksums_);
  layout->addWidget(kit::label(tx("Checksums are what lets CORVANE evidence a copy on the \"Storage and copies\" page "
                                  "- without one, two files can never be recognised as the same raw frame."),
                               QStringLiteral("muted")));
  hint_ = kit::label(tx("Every new or changed file is read completely, not just its header. From a network drive or "
                        "over Wi-Fi that takes as long as copying the file, so a large import can run for hours. If "
                        "you only want to get the frames in, leave this off: \"Compute missing checksums…\" on "
                        "\"Storage and copies\" adds them later, in the background, and a stopped run keeps what it "
                        "has finished."),
                     QStringLiteral("body"), QStringLiteral("warning"));
  hint_->setObjectName(QStringLiteral("scanChecksumHint"));
  // The warning shares a stack with an empty page: the stack is as tall as the warning either
  // way, so ticking the box never moves OK away from the pointer.
  hint_stack_ = new QStackedWidget(this);
  hint_stack_->addWidget(hint_);
  hint_stack_->addWidget(new QWidget(hint_stack_));
  // Set by hand because the toggled signal is connected only at the end, so the preset above
  // reaches no slot. With compute_hashes true the warning page 0 shows, otherwise the blank page
  // 1.
  hint_stack_->setCurrentIndex(compute_hashes ? 0 : 1);
  layout->addWidget(hint_stack_);

  xisf_ = new QCheckBox(tx("Skip XISF files (do not open them)"), this);
  xisf_->setChecked(skip_xisf);
  layout->addWidget(xisf_);
  layout->addWidget(kit::label(tx("CORVANE needs to know what was made from your frames so it can free up space on the "
                                  "archive drive later - and that includes opening XISF files, which on a machine with "
                                  "an on-access virus scanner takes seconds per file. Skipped files are still recorded "
                                  "with name and size, but not opened. A later scan without this option reads them "
                                  "in."),
                               QStringLiteral("muted")));

  // Cancel leaves the boxes as they were last clicked, so the getters mean something only after
  // the dialog was accepted.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(checksums_, &QCheckBox::toggled, this, &ScanOptionsDialog::show_hint);
}

bool ScanOptionsDialog::compute_hashes() const { return checksums_->isChecked(); }

bool ScanOptionsDialog::skip_xisf() const { return xisf_->isChecked(); }

// Uses the same page numbers as the constructor; the two must change together.
void ScanOptionsDialog::show_hint(bool shown) { hint_stack_->setCurrentIndex(shown ? 0 : 1); }

void ScanOptionsDialog::resizeEvent(QResizeEvent* event) {
  kit::FittedDialog::resizeEvent(event);
  // Measured at the stack's width, not the label's own: a page that is not on show is not resized
  // along with the stack, so its width may be out of date.
  const int needed = hint_->heightForWidth(hint_stack_->width());
  // A label without a height for this width answers -1, which is passed over. An equal height is
  // skipped too, so a settled dialog asks nothing more of its layout.
  if (needed > 0 && needed != hint_stack_->minimumHeight()) hint_stack_->setMinimumHeight(needed);
}

}  // namespace corvane::ui::ingest
