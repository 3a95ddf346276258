/*
 * Builds one scrolling column that describes a single setup, component or filter. The three show_
 * methods share a pattern: reset() empties the column, the block builders such as heading(),
 * rows() and listing() append to it from top to bottom, and finish() closes it. finish() has to
 * come last, since it searches for labels already in the column. A press on one of the buttons
 * only emits the matching signal; nothing is stored or changed here. `empty_` records whether the
 * column holds the empty state, which lets clear() return at once.
 */
#include "ui/equipment/equipment_detail.hpp"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "domain/text/plurals.hpp"
#include "ui/equipment/equipment_dialogs.hpp"
#include "ui/equipment/equipment_texts.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/states.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::equipment {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("EquipmentDetail", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// The format is set by hand because a QLabel otherwise guesses it: a header name such as
// “<b>M1</b>” would lose its tags and turn bold instead of appearing as written. The label has no
// parent yet; it gets one when its layout belongs to a widget.
QLabel* plain(const QString& text, const QString& role, const QString& tone = {}) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setProperty("role", role);
  if (!tone.isEmpty()) label->setProperty("tone", tone);
  return label;
}

kit::WrappingLabel* wrapping(const QString& text, const QString& role, const QString& tone = {}) {
  auto* label = new kit::WrappingLabel(text);
  label->setProperty("role", role);
  if (!tone.isEmpty()) label->setProperty("tone", tone);
  return label;
}

}  // namespace

EquipmentDetail::EquipmentDetail(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("equipmentDetail"));
  setFrameShape(QFrame::NoFrame);
  // Without sideways scrolling the body follows the width of the viewport, so long texts have to
  // wrap or be elided.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("equipmentDetailBody"));
  column_ = new QVBoxLayout(body_);
  column_->setContentsMargins(theme::SPACE_LG, theme::SPACE_MD, theme::SPACE_LG, theme::SPACE_LG);
  column_->setSpacing(theme::SPACE_MD);
  setWidget(body_);
  // Needs `column_`, so it comes after the layout is made. `empty_` starts as false, so this first
  // call does not return early and really builds the empty state.
  clear();
}

void EquipmentDetail::reset() {
  // Taking position 0 until takeAt() gives null empties the column whatever its length. The
  // stretch added by finish() has no widget, so for it only the item is deleted.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Later, not now: the surface may be replaced from a click on one of its own buttons.
      widget->hide();
      // Takes the widget out of the tree of `body_` at once, so that the label searches in
      // finish() do not meet labels of the old surface that still wait for their deletion.
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    // takeAt() passes the item to the caller. Deleting it leaves the widget alone, which is why
    // that one is handled separately above.
    delete item;
  }
  empty_ = false;
}

void EquipmentDetail::clear() {
  if (empty_) return;
  reset();
  // The stretch of 1 gives the empty state the whole height. finish() is not called here, since
  // its own stretch would take a share of that height.
  column_->addWidget(new kit::EmptyState(tx("Nothing selected"),
                                         tx("Pick a setup, a telescope, a camera or a filter on the left to see how "
                                            "it is used."),
                                         nullptr, QStringLiteral("🔭")),
                     1);
  empty_ = true;
}

// `described` chooses only the tone of the caption; the wording comes in through `state`. A caller
// has to pass two values that agree.
void EquipmentDetail::heading(const QString& name, const QString& group, const QString& state, bool described) {
  column_->addWidget(wrapping(name, QStringLiteral("title")));
  column_->addWidget(plain(group + QStringLiteral("  ·  ") + state, QStringLiteral("caption"),
                           described ? QStringLiteral("good") : QStringLiteral("muted")));
}

void EquipmentDetail::buttons(const std::vector<Button>& buttons) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(theme::SPACE_SM);
  for (const Button& button : buttons) {
    auto* push = new QPushButton(button.text, row);
    // The pointer to the signal is copied into the lambda, because `button` belongs to the
    // caller's list, which is gone by the time someone clicks.
    connect(push, &QPushButton::clicked, this, [this, signal = button.signal] { emit(this->*signal)(); });
    layout->addWidget(push);
  }
  layout->addStretch(1);
  column_->addWidget(row);
}

void EquipmentDetail::section(const QString& text, const QString& description) {
  column_->addWidget(new kit::SectionHeader(text, nullptr, description));
}

// Puts each value above its caption, one grid column per pair. The column after the last takes the
// spare width: two pairs fill columns 0 and 1 and column 2 stretches, so the figures stay together
// on the left.
void EquipmentDetail::figures(const std::vector<std::pair<QString, QString>>& figures) {
  auto* card = new kit::Card(QStringLiteral("quiet"));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(theme::SPACE_XL);
  grid->setVerticalSpacing(theme::SPACE_XS);
  int column = 0;
  for (const auto& [caption, value] : figures) {
    grid->addWidget(plain(value, QStringLiteral("headline")), 0, column);
    grid->addWidget(plain(caption, QStringLiteral("caption")), 1, column);
    ++column;
  }
  grid->setColumnStretch(column, 1);
  card->body->addLayout(grid);
  column_->addWidget(card);
}

void EquipmentDetail::rows(const std::vector<std::pair<QString, QString>>& rows) {
  auto* card = new kit::Card(QStringLiteral("quiet"));
  for (const auto& [label, value] : rows) {
    // Each pair has a line layout of its own rather than a row in a shared grid, so a long label
    // narrows the value on its own line only.
    auto* line = new QHBoxLayout;
    line->setSpacing(theme::SPACE_MD);
    line->addWidget(plain(label, QStringLiteral("caption")), 0, Qt::AlignTop);
    // The value takes the rest of the line and keeps to its right edge, wrapping only when short.
    auto* shown = wrapping(value, QStringLiteral("body"));
    shown->setAlignment(Qt::AlignRight | Qt::AlignTop);
    line->addWidget(shown, 1);
    card->body->addLayout(line);
  }
  column_->addWidget(card);
}

void EquipmentDetail::listing(const std::vector<std::pair<QString, QString>>& pairs, const QString& empty_text,
                              const std::optional<QString>& emphasis) {
  auto* card = new kit::Card(QStringLiteral("quiet"));
  // An empty list shows one explaining line instead of a bare card.
  if (pairs.empty()) card->add(wrapping(empty_text, QStringLiteral("caption")));
  for (const auto& [name, detail] : pairs) {
    auto* line = new QHBoxLayout;
    line->setSpacing(theme::SPACE_MD);
    // Compares the text as shown. With the emphasis “Cam A”, the pairs “Cam A” and “CAM-A” give
    // body text for the first and caption text for the second; without an emphasis every name is
    // in body text.
    const bool body = !emphasis || *emphasis == name;
    auto* shown = new kit::ElidedLabel(name);
    shown->setProperty("role", body ? "body" : "caption");
    line->addWidget(shown, 1);
    line->addWidget(plain(detail, QStringLiteral("caption")));
    card->body->addLayout(line);
  }
  column_->addWidget(card);
}

void EquipmentDetail::finish() {
  column_->addStretch(1);
  loosen_wrapped_labels(*body_);
  // A label that does not wrap needs the same height at any width, so only wrapping ones are
  // watched. Filters do not pile up from one surface to the next, since reset() discards the
  // labels.
  for (QLabel* label : body_->findChildren<QLabel*>()) {
    if (label->wordWrap()) label->installEventFilter(this);
  }
}

bool EquipmentDetail::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    const auto* resize = static_cast<QResizeEvent*>(event);
    // Only a new width counts. updateGeometry() makes the layout ask for heights again, and a
    // resize that follows from 300×40 to 300×60 keeps the width and so ends here instead of asking
    // once more. QScrollArea filters `body_` through this method too; it is a QWidget like the
    // labels, so the cast holds for both.
    if (resize->size().width() != resize->oldSize().width()) static_cast<QWidget*>(watched)->updateGeometry();
  }
  // The base class has to see the event as well: it watches the size of `body_` to keep its scroll
  // bars in step.
  return QScrollArea::eventFilter(watched, event);
}

void EquipmentDetail::show_setup(const corvane::equipment::SetupUsage& setup) {
  reset();
  // The state is fixed here, because a setup has no unconfirmed form as a component or a filter
  // has.
  heading(q(setup.name), group_label(text_of(SETUP)), tx("named rig"), true);
  buttons({{tx("Edit setup…"), &EquipmentDetail::edit_setup}, {tx("Delete"), &EquipmentDetail::delete_setup}});
  section(tx("Use in the archive"));
  figures({{tx("Sessions"), QString::number(setup.sessions)}, {tx("Projects"), QString::number(setup.projects)}});
  section(tx("What it is made of"));
  rows({{tx("Camera"), q(setup.camera_name)},
        {tx("Telescope / optic"), q(setup.telescope_name)},
        {tx("Sensor"), sensor_text(setup)}});
  finish();
}

void EquipmentDetail::show_component(const corvane::equipment::EquipmentUsage& usage,
                                     const std::vector<corvane::equipment::EquipmentUsage>& spellings,
                                     const std::vector<corvane::equipment::SetupUsage>& setups,
                                     const corvane::equipment::Suggestion& suggestion,
                                     const std::optional<corvane::equipment::CameraHeaderValues>& camera_header) {
  namespace eq = corvane::equipment;
  reset();
  const bool confirmed = usage.resolved();
  heading(q(usage.display_name()), group_label(q(usage.kind)),
          confirmed ? tx("confirmed name") : tx("header spelling, not confirmed"), confirmed);

  std::vector<Button> actions;
  // An unconfirmed single spelling gets Confirm and Merge, a confirmed one all three actions, and
  // a merged component only Merge, since confirming and taking back act on one raw name.
  if (!usage.merged()) actions.push_back({tx("Confirm name…"), &EquipmentDetail::confirm_name});
  if (confirmed && !usage.merged()) actions.push_back({tx("Take confirmation back"), &EquipmentDetail::forget_name});
  actions.push_back({tx("Merge…"), &EquipmentDetail::merge_component});
  buttons(actions);

  // `suggestion` is read only in this block, so a caller may pass a default one for a confirmed
  // component.
  if (!confirmed) {
    QString note;
    if (suggestion.source == eq::FROM_CONFIRMED) {
      note = window::fill(tx("Looks like a near miss for “{name}”, which is already confirmed for another spelling "
                             "in this archive."),
                          {{QStringLiteral("name"), q(suggestion.canonical_name.value_or(""))}});
    } else if (suggestion.source == eq::FROM_MOUNT) {
      note = tx("This looks like a mount rather than a telescope. Capture software writes the mount into TELESCOP, "
                "and what the telescope actually was is not in the file.");
    } else {
      note = tx("Nothing in the archive suggests a name for this one.");
    }
    // The tone follows is_mount() and not the source of the suggestion, so the warning does not
    // depend on which note was chosen.
    column_->addWidget(
        wrapping(note, QStringLiteral("body"), usage.is_mount() ? QStringLiteral("warning") : QStringLiteral("muted")));
  }

  section(tx("Use in the archive"));
  figures({{tx("Frames"), QString::number(usage.frames)},
           {tx("Lights"), QString::number(usage.lights)},
           {tx("Sessions"), QString::number(usage.nights)}});

  if (usage.kind == eq::INSTRUMENT) {
    section(tx("Known from FITS headers"), tx("Values recorded for this camera across the archive. More than one "
                                              "value means that different capture modes or image sizes occur."));
    // Missing header values count as empty ones, so a camera without them ends at the explaining
    // text below.
    const auto header_rows = camera_header_rows(camera_header.value_or(eq::CameraHeaderValues{}));
    if (header_rows.empty()) {
      listing({}, tx("No camera details were found in the FITS headers."));
    } else {
      rows(header_rows);
    }
  }

  section(tx("Spellings in the headers"), tx("Every string in the archive that is filed under this name."));
  std::vector<std::pair<QString, QString>> names;
  for (const auto& spelling : spellings) names.emplace_back(q(spelling.raw_name), q(plurals::frames(spelling.frames)));
  listing(names, tx("This name occurs in no frame header."), q(usage.raw_name));

  section(tx("Setups using it"));
  std::vector<std::pair<QString, QString>> used;
  for (const auto& setup : setups) used.emplace_back(q(setup.name), details_line(setup));
  listing(used, tx("No named setup uses this component yet."));
  finish();
}

void EquipmentDetail::show_filter(const filters::FilterUsage& usage, const std::vector<filters::FilterUsage>& spellings) {
  reset();
  const bool described = usage.assigned();
  heading(filter_name(usage), group_label(text_of(FILTER)),
          described ? tx("described") : tx("not described yet"), described);
  buttons({{tx("Describe filter…"), &EquipmentDetail::describe_filter},
           {tx("Merge…"), &EquipmentDetail::merge_filter}});
  if (!described) {
    column_->addWidget(wrapping(tx("Until this filter is described, no frame taken through it can be assessed "
                                   "against its own line."),
                                QStringLiteral("body"), QStringLiteral("muted")));
  }
  section(tx("Use in the archive"));
  figures({{tx("Frames"), QString::number(usage.frames)},
           {tx("Lights"), QString::number(usage.lights)},
           {tx("Sessions"), QString::number(usage.nights)}});
  section(tx("What it passes"));
  std::vector<std::pair<QString, QString>> passes{{tx("Name in header"), q(usage.label())},
                                                  {tx("Passes"), filter_summary(usage)}};
  // Without a width the row is left out rather than shown blank.
  if (usage.effective_width_nm) {
    passes.emplace_back(tx("Effective width"),
                        window::fill(tx("{width} nm"), {{QStringLiteral("width"), number_text(*usage.effective_width_nm)}}));
  }
  rows(passes);
  section(tx("Spellings in the headers"), tx("Every filter string filed under this component."));
  std::vector<std::pair<QString, QString>> names;
  for (const auto& spelling : spellings) names.emplace_back(q(spelling.label()), q(plurals::frames(spelling.frames)));
  // The emphasis is a label because the list shows labels; a raw name would find no match wherever
  // the two differ.
  listing(names, tx("This filter occurs in no frame header."), q(usage.label()));
  finish();
}

}  // namespace corvane::ui::equipment
