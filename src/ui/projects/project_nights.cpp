/*
 * Shows the observing nights of one project as selectable cards and as a short timeline, and keeps
 * a review of the selected night beneath the cards. ProjectNights holds the night list, the
 * selection and the running assessment; a click on a card goes through select_night to show_night,
 * which reads the catalogue in one session and fills the review. A fixed profile or an accepted
 * configuration dialog is stored first, then a worker thread assesses the nights concerned and the
 * result leaves by signal. While thread_ is set no second assessment starts. Cards take the talix
 * flag when they are built, so set_talix_enabled has to come before render_cards, and
 * restore_night after it.
 */
#include "ui/projects/project_nights.hpp"

#include <QCoreApplication>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "db/session.hpp"
#include "domain/assessment/hindsight.hpp"
#include "domain/calibration/measure_frames.hpp"
#include "domain/reference/capture_times.hpp"
#include "domain/reference/sites.hpp"
#include "domain/sky/analysis_options.hpp"
#include "domain/sky/settings.hpp"
#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/assessment/analysis_dialog.hpp"
#include "ui/assessment/assessment_worker.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/measure/measure_texts.hpp"
#include "ui/planning/night_review.hpp"
#include "ui/projects/project_controls.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::projects {

// The stored assessment settings, not the Settings workspace's widgets the dialog brings along.
namespace settings = corvane::settings;

namespace {

using project_nights::ProjectNight;

QString q(const std::string& text) { return QString::fromStdString(text); }
QString card_tx(const char* source) { return QCoreApplication::translate("ProjectNightCard", source); }
QString page_tx(const char* source) { return QCoreApplication::translate("ProjectDetailPage", source); }
QString duration(double seconds) { return q(quantities::format_duration(seconds)); }

// Style sheet selectors can match these dynamic properties. A value changed after the widget was
// polished shows only after a new unpolish and polish, as in set_selected.
void set_look(QWidget* widget, const char* name, const QString& value) { widget->setProperty(name, value); }

// Plain format keeps names literal: a QLabel left to detect the format would render a site called
// "<b>North</b>" in bold.
QLabel* plain(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The fixed profiles' labels in the card's menu.
QString profile_label(const std::string& key) {
  if (key == PROFILE_BALANCED) return card_tx("Balanced");
  if (key == PROFILE_STRICT) return card_tx("Strict");
  if (key == PROFILE_HA_FOCUS) return card_tx("Ha focus");
  if (key == PROFILE_O3_FOCUS) return card_tx("O3 focus");
  if (key == PROFILE_S2_FOCUS) return card_tx("S2 focus");
  // A key without a label of its own appears as it is, so a menu entry is not left blank.
  return q(key);
}

// Every capture block of the project, in night order.
std::vector<int64_t> project_blocks(db::Session& s, int64_t project_id) {
  std::vector<int64_t> ids;
  // The id settles the order of blocks that share a date, so the list comes out the same on each
  // call.
  for (const auto& row : s.query("SELECT id FROM session WHERE project_id = ? ORDER BY session_date, id", {project_id}))
    ids.push_back(row.integer(0));
  return ids;
}

}  // namespace

QString night_date_text(const std::optional<std::string>& night) {
  if (!night) return QStringLiteral("-");
  return q(quantities::short_date(*night));
}

QString capture_period_text(const ProjectNight& night) {
  // An empty string counts like a missing time, here and for the end below.
  if (!night.first_captured_at || night.first_captured_at->empty())
    return QCoreApplication::translate("ProjectNights", "No capture times");
  const std::string zone = night.timezone.value_or(std::string());
  // One flag picks both the zone passed to clock_text and the words after the times. A missing
  // zone, or an id this system does not know, gives the empty zone and the "UTC" label, so the
  // label cannot claim local time for a zone that was not applied.
  const bool known = !zone.empty() && QTimeZone::isTimeZoneIdAvailable(QByteArray::fromStdString(zone));
  const std::string used = known ? zone : std::string();
  const bool ended = night.ended_at && !night.ended_at->empty();
  const QString start = q(capture_times::clock_text(night.first_captured_at, used));
  // The recorded end of the night wins; the last capture time stands in when there is none.
  const QString end = q(capture_times::clock_text(ended ? night.ended_at : night.last_captured_at, used));
  return known ? QCoreApplication::translate("ProjectNights", "%1\u2013%2 local time").arg(start, end)
               : QCoreApplication::translate("ProjectNights", "%1\u2013%2 UTC").arg(start, end);
}

// Missing and empty parts are left out before joining, so no separator stands alone: without panel
// and site the line may read "21:10–03:40 UTC · Newton". The capture period is there in each case,
// since it has words for missing times too.
QString night_context_line(const ProjectNight& night, bool with_filters) {
  QStringList parts;
  const auto add = [&parts](const std::optional<std::string>& text) {
    if (text && !text->empty()) parts << q(*text);
  };
  add(night.panel_name);
  parts << capture_period_text(night);
  add(night.site_name);
  // The setup name takes precedence; the instrument is named only when the setup has no name.
  add(night.setup_name && !night.setup_name->empty() ? night.setup_name : night.instrument);
  if (with_filters && !night.filters.empty()) parts << q(night.filters);
  return parts.join(QStringLiteral(" \u00b7 "));
}

// ---------------------------------------------------------------------------------------------

ProjectNightCard::ProjectNightCard(ProjectNight record, double largest,
                                   const std::map<std::string, std::string>& filter_techniques, QWidget* parent,
                                   bool talix)
    : QFrame(parent), record_(std::move(record)) {
  set_look(this, "component", QStringLiteral("night-card"));
  setProperty("selected", false);
  setCursor(Qt::PointingHandCursor);
  // The card needs keyboard focus for keyPressEvent to receive Return, Enter and Space.
  setFocusPolicy(Qt::StrongFocus);
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(16, 12, 16, 12);
  grid_->setHorizontalSpacing(16);
  grid_->setVerticalSpacing(2);

  title = plain(night_date_text(record_.night), this);
  set_look(title, "role", QStringLiteral("lead"));
  context = plain(night_context_line(record_), this);
  set_look(context, "tone", QStringLiteral("muted"));
  context->setToolTip(context->text());

  filters = new QWidget(this);
  auto* filter_row = new QHBoxLayout(filters);
  filter_row->setContentsMargins(0, 0, 0, 0);
  filter_row->setSpacing(4);
  // The filters arrive as one comma-separated text. "Ha, OIII," yields the names "Ha" and "OIII":
  // blanks are trimmed and the empty piece after the last comma is skipped, as is the single empty
  // piece of an empty text. The trimmed name must match a key of filter_techniques exactly to get
  // a pill.
  for (const QString& part : q(record_.filters).split(QLatin1Char(','))) {
    const QString name = part.trimmed();
    if (name.isEmpty()) continue;
    const auto technique = filter_techniques.find(name.toStdString());
    if (technique != filter_techniques.end()) filter_row->addWidget(new TechniquePill(q(technique->second), filters));
    auto* label = plain(name, filters);
    set_look(label, "tone", QStringLiteral("muted"));
    filter_row->addWidget(label);
  }
  filter_row->addStretch(1);

  bar = new ExposureBar(this);
  // The longest night of the list sets the scale, which makes the bars of different cards
  // comparable. Without talix the total also stands for the usable time, so the bar shows no
  // excluded share.
  bar->set_values(record_.seconds_total, talix ? record_.seconds_usable : record_.seconds_total, largest);

  const QString lights = q(plurals::lights(record_.lights));
  counts = plain(talix ? card_tx("%1 · %2 kept · %3 excluded")
                             .arg(lights)
                             .arg(record_.usable_lights)
                             .arg(record_.excluded_lights)
                       : lights,
                 this);
  set_look(counts, "tone", QStringLiteral("muted"));
  integration = plain(talix ? card_tx("%1 usable / %2 captured")
                                  .arg(duration(record_.seconds_usable), duration(record_.seconds_total))
                            : duration(record_.seconds_total),
                      this);
  integration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  profile_button = new QToolButton(this);
  profile_button->setText(record_.analysis_profile ? q(*record_.analysis_profile) : card_tx("Not configured"));
  set_look(profile_button, "component", QStringLiteral("profile-label"));
  profile_button->setToolTip(card_tx("Choose analysis profile"));
  profile_button->setCursor(Qt::PointingHandCursor);
  profile_button->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(profile_button);
  // The set drops repeated lines before the profile keys are derived from them.
  const std::set<std::string> lines(record_.analysis_lines.begin(), record_.analysis_lines.end());
  for (const std::string& key : fixed_analysis_profile_keys(lines)) {
    QAction* action = menu->addAction(profile_label(key));
    action->setData(q(key));
    // The key is captured by value because the loop variable is gone by the time the entry is
    // chosen.
    connect(action, &QAction::triggered, this,
            [this, key] { emit profile_requested(record_.session_id, q(key)); });
  }
  profile_button->setMenu(menu);
  profile_button->setVisible(talix);

  // The first width measurement needs the wide arrangement in place. This call must get past the
  // early return in arrange, so compact_arrangement_ must not already equal false here.
  arrange(false);
  ensurePolished();  // the style sheet's fonts decide the widths
  // Taken from the wide grid, margins included, so it compares directly with width(). align may
  // raise it later.
  wide_minimum_ = grid_->minimumSize().width();
}

// Switches between the two arrangements by taking the same seven widgets out of the grid and
// adding them again at other cells. The early return spares a new layout when nothing changes,
// which matters because each resize may call this.
void ProjectNightCard::arrange(bool compact) {
  if (compact_arrangement_ == compact) return;
  compact_arrangement_ = compact;
  compact_ = compact;
  // Removing a widget from the grid leaves it a child of the card, so it keeps its text, state and
  // connections. Adding it again without this step would leave it in the grid twice.
  for (QWidget* part : {static_cast<QWidget*>(title), static_cast<QWidget*>(context), filters,
                        static_cast<QWidget*>(bar), static_cast<QWidget*>(counts), static_cast<QWidget*>(integration),
                        static_cast<QWidget*>(profile_button)})
    grid_->removeWidget(part);
  // Stretch belongs to the column, not to the widgets in it. Without the reset, column 0 would
  // keep the compact arrangement's stretch in the wide one, and column 1 the reverse.
  for (int column = 0; column < 4; ++column) grid_->setColumnStretch(column, 0);
  if (!compact) {
    grid_->addWidget(title, 0, 0);
    grid_->addWidget(context, 1, 0);
    grid_->addWidget(filters, 0, 1);
    grid_->addWidget(bar, 1, 1);
    grid_->addWidget(counts, 0, 2);
    grid_->addWidget(integration, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid_->addWidget(profile_button, 0, 3, 2, 1);
    grid_->setColumnStretch(1, 1);
    grid_->setVerticalSpacing(2);
    // The compact arrangement clears these minimums, so the widths last given to align are put
    // back here; otherwise a card that returns to wide would fall out of line with its neighbours.
    grid_->setColumnMinimumWidth(0, aligned_.lead);
    grid_->setColumnMinimumWidth(2, aligned_.figures);
    grid_->setColumnMinimumWidth(3, aligned_.profile);
  } else {
    // Columns 2 and 3 hold nothing in this arrangement, yet their minimum widths would still claim
    // space and keep the card from becoming narrow.
    for (int column = 0; column < 4; ++column) grid_->setColumnMinimumWidth(column, 0);
    grid_->addWidget(title, 0, 0);
    grid_->addWidget(profile_button, 0, 1, Qt::AlignRight);
    grid_->addWidget(context, 1, 0, 1, 2);
    grid_->addWidget(filters, 2, 0, 1, 2);
    grid_->addWidget(bar, 3, 0, 1, 2);
    grid_->addWidget(counts, 4, 0);
    grid_->addWidget(integration, 4, 1, Qt::AlignRight | Qt::AlignVCenter);
    grid_->setColumnStretch(0, 1);
    grid_->setVerticalSpacing(4);
  }
}

// Built from the size hints of the parts rather than from the grid, so the answer does not depend
// on whether the card is wide or compact. The profile column asks isHidden, not isVisible: before
// the window is shown isVisible is false for every child, which would make the column 0 wide for
// all cards.
ProjectNightCard::Columns ProjectNightCard::natural_columns() const {
  return {.lead = std::max(title->sizeHint().width(), context->sizeHint().width()),
          .figures = std::max(counts->sizeHint().width(), integration->sizeHint().width()),
          .profile = profile_button->isHidden() ? 0 : profile_button->sizeHint().width()};
}

// Takes the common column widths of all cards. They are remembered even by a compact card, which
// applies them when arrange makes it wide again.
void ProjectNightCard::align(const Columns& columns) {
  aligned_ = columns;
  if (!compact_) {
    grid_->setColumnMinimumWidth(0, columns.lead);
    grid_->setColumnMinimumWidth(2, columns.figures);
    grid_->setColumnMinimumWidth(3, columns.profile);
  }
  // The wide arrangement now needs the aligned columns beside the bar's own minimum.
  const QMargins m = grid_->contentsMargins();
  // Four columns have three gaps between them; with the profile column at 0 only two are counted.
  const int spacing = grid_->horizontalSpacing() * (columns.profile > 0 ? 3 : 2);
  // For example, margins of 16 and 16, columns of 200, 120 and 90, three gaps of 16 and a bar
  // needing 80 give 32 + 410 + 48 + 80 = 570.
  const int wide = m.left() + m.right() + columns.lead + columns.figures + columns.profile + spacing +
                   std::max(bar->minimumSizeHint().width(), filters->minimumSizeHint().width());
  // The limit only grows here, so it does not drop below what the card's own wide grid asked for
  // in the constructor.
  wide_minimum_ = std::max(wide_minimum_, wide);
  // A card already on screen may have become too narrow through the new columns without any
  // resize, so it is switched here. One not yet shown has no settled width and is left to
  // resizeEvent.
  if (!compact_ && width() > 0 && isVisible() && width() < wide_minimum_) arrange(true);
}

// Works in two passes, since no card can be aligned before the widest value of each column is
// known from all of them. Each column has its own maximum, so the three widths may come from three
// different cards. An empty list does nothing.
void align_cards(const std::vector<ProjectNightCard*>& cards) {
  ProjectNightCard::Columns widest;
  for (const ProjectNightCard* card : cards) {
    const ProjectNightCard::Columns own = card->natural_columns();
    widest.lead = std::max(widest.lead, own.lead);
    widest.figures = std::max(widest.figures, own.figures);
    widest.profile = std::max(widest.profile, own.profile);
  }
  for (ProjectNightCard* card : cards) card->align(widest);
}

void ProjectNightCard::set_selected(bool selected) {
  setProperty("selected", selected);
  // The style evaluates property selectors when it polishes a widget, so the changed "selected"
  // value needs both calls to become visible.
  style()->unpolish(this);
  style()->polish(this);
  update();
}

// Capped so the page lays the cards out at a width that does not depend on their arrangement;
// otherwise wide and compact would feed each other without end.
QSize ProjectNightCard::minimumSizeHint() const {
  const QSize own = layout() ? layout()->minimumSize() : QFrame::minimumSizeHint();
  // Only the width is capped. The height follows the current arrangement, so a compact card can
  // claim its additional rows.
  return {std::min(own.width(), WIDTH_CAP), own.height()};
}

// The two limits differ on purpose. With a wide minimum of 570 the card turns compact at 569 but
// becomes wide again only at 570 + HYSTERESIS; in between it keeps its arrangement, so a drag
// around the limit does not make it flip back and forth.
void ProjectNightCard::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const int w = width();
  if (!compact_ && w < wide_minimum_)
    arrange(true);
  else if (compact_ && w >= wide_minimum_ + HYSTERESIS)
    arrange(false);
}

void ProjectNightCard::mousePressEvent(QMouseEvent* event) {
  // The card is still used after the signal, so a slot connected directly to it must not delete
  // the card. The same holds for the key press below.
  if (event->button() == Qt::LeftButton) emit activated(record_.session_id);
  QFrame::mousePressEvent(event);
}

void ProjectNightCard::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      emit activated(record_.session_id);
      event->accept();
      return;
    default:
      // Other keys go to the base class, which lets them travel on to the parent, so scrolling and
      // shortcuts of the page keep working.
      QFrame::keyPressEvent(event);
  }
}

// ---------------------------------------------------------------------------------------------

ProjectNightTimeline::ProjectNightTimeline(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("projectNightTimeline"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(4);
  empty_label = plain(QCoreApplication::translate("ProjectNightTimeline", "No observing nights yet."), this);
  set_look(empty_label, "role", QStringLiteral("muted"));
  column_->addWidget(empty_label);
  // The stretch stays the last item of the column; set_records relies on that when it inserts rows
  // in front of it.
  column_->addStretch(1);
}

// Rebuilds all rows from scratch. The records are read from the end, so the last one appears on
// top, and at most SHOWN of them get a row.
void ProjectNightTimeline::set_records(const std::vector<ProjectNight>& records) {
  for (QFrame* row : rows_) {
    column_->removeWidget(row);
    delete row;
  }
  rows_.clear();
  empty_label->setVisible(records.empty());
  double largest = 0.0;
  // The scale covers all records, including those without a row, so a bar shows its night's share
  // of the longest night in the whole list.
  for (const ProjectNight& night : records) largest = std::max(largest, night.seconds_total);
  const size_t shown = std::min<size_t>(records.size(), SHOWN);
  // Every row's date and figures take the widest of them, so the bars line up.
  std::vector<QWidget*> dates;
  std::vector<QWidget*> figure_labels;
  for (size_t i = 0; i < shown; ++i) {
    // With 10 records, i = 0 takes index 9 and i = 1 index 8.
    const ProjectNight& night = records[records.size() - 1 - i];
    auto* row = new QFrame(this);
    row->setObjectName(QStringLiteral("projectTimelineRow"));
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    auto* date = new QPushButton(night_date_text(night.night), row);
    date->setObjectName(QStringLiteral("projectTimelineDate"));
    date->setCursor(Qt::PointingHandCursor);
    // The id is copied for the click handler, which outlives the records passed in.
    const int64_t id = night.session_id;
    connect(date, &QPushButton::clicked, this, [this, id] { emit session_activated(id); });
    grid->addWidget(date, 0, 0, 2, 1);
    auto* dot = new QLabel(QStringLiteral("\u25cf"), row);
    dot->setObjectName(QStringLiteral("projectTimelineColour"));
    const auto present = [](const std::optional<std::string>& text) { return text && !text->empty(); };
    // The setup's colour comes first, then the site's, then the accent colour.
    const QString colour = present(night.setup_color) ? q(*night.setup_color)
                           : present(night.site_color) ? q(*night.site_color)
                                                       : theme::ACCENT.name(QColor::HexRgb);
    // Stored text that QColor cannot parse falls back to the accent colour. Only the normalised
    // name of a parsed colour enters the style sheet, not the stored text itself.
    dot->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(colour).isValid() ? QColor(colour).name(QColor::HexRgb)
                                                                                    : theme::ACCENT.name(QColor::HexRgb)));
    const QString tip = present(night.setup_name) ? q(*night.setup_name)
                        : present(night.site_name) ? q(*night.site_name)
                                                   : QString();
    dot->setToolTip(tip.isEmpty() ? QString() : tip.toHtmlEscaped());
    grid->addWidget(dot, 0, 1, 2, 1);
    auto* context = new kit::ElidedLabel(night_context_line(night, true), row);
    set_look(context, "role", QStringLiteral("muted"));
    grid->addWidget(context, 0, 2, 1, 2);
    auto* bar = new ExposureBar(row);
    bar->set_values(night.seconds_total, talix_ ? night.seconds_usable : night.seconds_total, largest);
    bar->setToolTip(talix_ ? QCoreApplication::translate("ProjectNightTimeline", "%1 usable of %2")
                                 .arg(duration(night.seconds_usable), duration(night.seconds_total))
                           : duration(night.seconds_total));
    grid->addWidget(bar, 1, 2);
    auto* figures = plain(talix_ ? QStringLiteral("%1 / %2").arg(duration(night.seconds_usable), duration(night.seconds_total))
                                 : duration(night.seconds_total),
                          row);
    set_look(figures, "role", QStringLiteral("muted"));
    figures->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(figures, 1, 3);
    dates.push_back(date);
    figure_labels.push_back(figures);
    grid->setColumnStretch(2, 1);
    // The index before the last item keeps the rows above the closing stretch and in the order of
    // the loop.
    column_->insertWidget(column_->count() - 1, row);
    rows_.push_back(row);
  }
  for (std::vector<QWidget*>* column : {&dates, &figure_labels}) {
    int widest = 0;
    for (QWidget* widget : *column) {
      // The size hint depends on the font, which the style sheet may set only when the widget is
      // polished; measuring earlier could give a width too small for the text.
      widget->ensurePolished();
      widest = std::max(widest, widget->sizeHint().width());
    }
    for (QWidget* widget : *column) widget->setMinimumWidth(widest);
  }
}

// ---------------------------------------------------------------------------------------------

template <class F>
auto ProjectNights::in_session(F&& fn) {
  // Runs fn in one session of the given engine, or of the default one when none was given, and
  // hands back its result. The return type is deduced, so this definition has to stay above the
  // methods that call it.
  return engine_ ? db::session_scope(engine_, std::forward<F>(fn)) : db::session_scope(std::forward<F>(fn));
}

ProjectNights::ProjectNights(kit::WorkReporter* work, QWidget* parent, std::shared_ptr<db::Engine> engine)
    : QWidget(parent), work_(work), engine_(std::move(engine)) {
  // The work reporter is used without a check once an assessment starts, so it must not be null
  // and must outlive this widget.
  setObjectName(QStringLiteral("projectNights"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(24);

  auto* top = new QWidget(this);
  // The upper part takes no more height than its cards need; spare height goes to the stretch at
  // the end of the column.
  top->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* top_column = new QVBoxLayout(top);
  top_column->setContentsMargins(0, 0, 0, 0);
  top_column->setSpacing(8);
  nights_header = new kit::SectionHeader(page_tx("Observing nights"), top);
  top_column->addWidget(nights_header);
  card_list_ = new QVBoxLayout();
  card_list_->setContentsMargins(0, 0, 0, 0);
  card_list_->setSpacing(8);
  top_column->addLayout(card_list_);
  empty_label = plain(page_tx("No observing nights yet."), top);
  set_look(empty_label, "tone", QStringLiteral("muted"));
  top_column->addWidget(empty_label);
  column->addWidget(top);

  review_shell = new QWidget(this);
  auto* shell = new QVBoxLayout(review_shell);
  shell->setContentsMargins(0, 0, 0, 0);
  shell->setSpacing(12);
  shell->addWidget(new kit::SectionHeader(
      page_tx("What was possible, and what was shot"), review_shell,
      page_tx("The modelled windows for this night, next to the subframes that were actually recorded in them.")));
  profile_selector = new FixedAnalysisProfileSelector(review_shell);
  profile_selector->hide();
  shell->addWidget(profile_selector);
  review = new planning::NightReviewPanel(review_shell);
  review->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  review->configuration_button()->hide();
  shell->addWidget(review);
  column->addWidget(review_shell);
  column->addStretch(1);

  connect(profile_selector, &FixedAnalysisProfileSelector::profile_requested, this,
          [this](qint64 id, const QString& profile, const QString& scope) { apply_fixed_profile(id, profile, scope); });
  connect(review, &planning::NightReviewPanel::assessment_requested, this,
          [this](qint64 id) { assess_sessions({id}); });
  connect(review, &planning::NightReviewPanel::filters_requested, this, &ProjectNights::filters_requested);
  connect(review, &planning::NightReviewPanel::configuration_requested, this,
          [this](qint64 id) { configure_night(id); });
  // Comes last because it touches review_shell and nights_header, which have to exist by then.
  set_talix_enabled(true);
  empty_label->show();
}

// Changes the flag and the surrounding parts only. Cards already built keep their old look until
// render_cards runs again, and the review is refilled only by the next show_night.
void ProjectNights::set_talix_enabled(bool enabled) {
  talix_ = enabled;
  review_shell->setVisible(enabled);
  nights_header->description->setText(enabled ? page_tx("Pick the night the review below is about.") : QString());
  nights_header->description->setVisible(enabled);
}

// Replaces the cards and the copies of the nights and project lines. The selection in session_id_
// is left alone and the new cards start unselected, so restore_night has to follow to mark one and
// fill the review.
void ProjectNights::render_cards(const std::vector<ProjectNight>& nights,
                                 const std::map<std::string, std::string>& filter_techniques,
                                 const std::vector<std::string>& project_lines) {
  for (ProjectNightCard* card : cards_) {
    card_list_->removeWidget(card);
    delete card;
  }
  cards_.clear();
  nights_ = nights;
  project_lines_ = project_lines;
  empty_label->setVisible(nights_.empty());
  double largest = 0.0;
  for (const ProjectNight& night : nights_) largest = std::max(largest, night.seconds_total);
  QWidget* host = empty_label->parentWidget();
  // Walks the list backwards, so the last night gets the top card.
  for (auto it = nights_.rbegin(); it != nights_.rend(); ++it) {
    auto* card = new ProjectNightCard(*it, largest, filter_techniques, host, talix_);
    connect(card, &ProjectNightCard::activated, this, [this](qint64 id) { select_night(id); });
    connect(card, &ProjectNightCard::profile_requested, this, [this](qint64 id, const QString& profile) {
      // Selecting first makes the review show the night whose profile is being changed, even if
      // another one was selected before.
      select_night(id);
      apply_fixed_profile(id, profile, QLatin1String(SCOPE_NIGHT));
    });
    card_list_->addWidget(card);
    cards_.push_back(card);
  }
  // Possible only once all cards exist, since the widest one decides.
  align_cards(cards_);
}

// Keeps the selected night if the new list still holds it, otherwise takes the last one, whose
// card is on top. With nights 4, 7 and 9 and 7 selected, 7 stays; once 7 has gone, 9 is selected.
// An empty list clears the selection.
void ProjectNights::restore_night() {
  if (nights_.empty()) {
    session_id_.reset();
    show_night(std::nullopt);
    return;
  }
  const bool kept = session_id_ && std::any_of(nights_.begin(), nights_.end(), [this](const ProjectNight& night) {
                      return night.session_id == *session_id_;
                    });
  select_night(kept ? *session_id_ : nights_.back().session_id);
}

void ProjectNights::select_night(std::optional<int64_t> session_id) {
  session_id_ = session_id;
  // Without an id every card is deselected.
  for (ProjectNightCard* card : cards_) card->set_selected(session_id && card->record().session_id == *session_id);
  show_night(session_id);
}

// Fills the review for one night. An id outside nights_ clears the selection, and a night that
// cannot be modelled shows its reason while staying selected.
void ProjectNights::show_night(std::optional<int64_t> session_id) {
  // Only the choice is remembered while talix is off, so restore_night can show the same night
  // once it is on again.
  if (!talix_) {
    session_id_ = session_id;
    return;
  }
  const bool known = session_id && std::any_of(nights_.begin(), nights_.end(), [&](const ProjectNight& night) {
                       return night.session_id == *session_id;
                     });
  if (!known) {
    session_id_.reset();
    review->clear(page_tx("Select a night."));
    profile_selector->hide();
    return;
  }
  session_id_ = session_id;
  const int64_t id = *session_id;
  struct Read {
    settings::AssessmentSettings settings;
    std::optional<retrospect::NightRetrospect> night;
    std::optional<Json> config;
    bool block = false;
    QStringList sky_reasons;
  };
  // Everything is read in one session and copied into Read; the widgets are filled after the
  // session has ended.
  Read read = in_session([id](db::Session& s) {
    Read r;
    r.settings = settings::load(s);
    r.night = retrospect::retrospect(s, id, r.settings);
    // Reasons are looked up only when the night has frames without a sky measurement. They come
    // from the groups of the stored measuring run that include this night and were not usable, and
    // a text shared by several groups is listed once.
    if (r.night && r.night->sky_unmeasured_frames > 0) {
      if (const auto sky_run = measure_frames::load_record(s)) {
        for (const measure_frames::GroupNote& group : sky_run->groups) {
          const bool here = std::find(group.session_ids.begin(), group.session_ids.end(), id) != group.session_ids.end();
          const QString reason = measure::group_reason(group);
          if (here && !group.usable && !r.sky_reasons.contains(reason)) r.sky_reasons << reason;
        }
      }
    }
    const auto block = db::get<db::ObservingSession>(s, id);
    r.block = block.has_value();
    // Anything but a JSON object counts as no configuration, and from_record then starts without
    // one.
    if (block && block->analysis_config && block->analysis_config->is_object()) r.config = block->analysis_config;
    return r;
  });
  if (!read.night || !read.night->computed()) {
    const QString reason = read.night && read.night->skipped ? q(*read.night->skipped) : QStringLiteral("no night date");
    review->clear(page_tx("This night cannot be modelled: %1.").arg(reason));
    profile_selector->hide();
    return;
  }
  review->set_result(*read.night, read.settings.min_altitude_deg());
  review->set_sky_reasons(read.sky_reasons);
  if (!read.block) {
    review->configuration_button()->hide();
    return;
  }
  // The dialog's choice is stored while no assessment holds the catalogue.
  if (thread_) review->configuration_button()->setEnabled(false);
  std::set<std::string> keys;
  for (const auto& line : read.night->lines) keys.insert(line.line);
  const auto options =
      analysis_options::from_record(read.config, keys, read.settings.aggregate(), read.settings.min_coverage());
  profile_selector->set_context(id, keys, options);
  profile_selector->show();
}

// Stores a fixed profile for one night or for its whole project, then assesses the same nights. If
// the block or its retrospect is missing, nothing is stored and no assessment starts.
void ProjectNights::apply_fixed_profile(int64_t session_id, const QString& profile, const QString& scope) {
  const std::string key = profile.toStdString();
  const std::string name = profile_selector->label(profile).toStdString();
  const bool whole = scope == QLatin1String(SCOPE_PROJECT);
  const std::vector<std::string> cached = project_lines_;
  const std::optional<std::vector<int64_t>> blocks = in_session([&](db::Session& s) -> std::optional<std::vector<int64_t>> {
    const auto settings = settings::load(s);
    const auto block = db::get<db::ObservingSession>(s, session_id);
    if (!block) return std::nullopt;
    const auto night = retrospect::retrospect(s, session_id, settings);
    if (!night) return std::nullopt;
    std::vector<int64_t> ids;
    std::set<std::string> keys;
    // A block without a project is treated as a single night, even when the project scope was
    // asked for.
    if (whole && block->project_id) {
      ids = project_blocks(s, *block->project_id);
      // The project's lines take precedence over those of this night: if the project uses two
      // lines and this night only one, the record covers both and so suits the other nights too.
      // The night's lines serve only when no project lines are known.
      if (!cached.empty()) keys.insert(cached.begin(), cached.end());
      else
        for (const auto& line : night->lines) keys.insert(line.line);
    } else {
      ids.push_back(session_id);
      for (const auto& line : night->lines) keys.insert(line.line);
    }
    analysis_options::save_record(s, ids, fixed_analysis_options(key, keys, name).as_record());
    return ids;
  });
  // Runs after the session above has closed, so the record is stored before the worker reads the
  // nights.
  if (blocks) assess_sessions(*blocks);
}

// Uses two separate sessions, one to fill the dialog and one to store the choice, so none stays
// open while the user thinks it over.
void ProjectNights::configure_night(int64_t session_id) {
  if (thread_) return;
  struct Read {
    std::optional<retrospect::NightRetrospect> night;
    analysis_options::NightAnalysisOptions options;
    night::WindowSettings window;
    int nights = 1;
  };
  const std::optional<Read> read = in_session([session_id](db::Session& s) -> std::optional<Read> {
    const auto block = db::get<db::ObservingSession>(s, session_id);
    if (!block) return std::nullopt;
    const auto settings = settings::load(s);
    Read r;
    r.night = retrospect::retrospect(s, session_id, settings);
    if (!r.night || !r.night->computed()) return std::nullopt;
    // The limits the assessment will judge this night by: the site's own thresholds when it has some.
    const auto site = sites::resolve_site(*block, sites::all_sites(s));
    // A site's thresholds are derived from the general settings; without a site those settings
    // apply unchanged.
    const auto applied = site ? site->thresholds_for(settings) : settings;
    r.window = applied.window();
    std::set<std::string> keys;
    for (const auto& line : r.night->lines) keys.insert(line.line);
    r.options = analysis_options::for_session(*block, keys, applied.aggregate(), applied.min_coverage());
    if (block->project_id) r.nights = static_cast<int>(project_blocks(s, *block->project_id).size());
    return r;
  });
  if (!read) return;
  assessment::AnalysisConfigDialog dialog(*read->night, read->options, read->window, this, read->nights, engine_);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  const bool whole = dialog.scope() == "project";
  const Json record = dialog.record();
  // One session for every night of the scope: either all of them take the record or none does.
  const std::vector<int64_t> blocks = in_session([&](db::Session& s) {
    // The block is read again because its project may have changed while the dialog was open. If
    // it has none by now, the record goes to this night alone.
    const auto block = db::get<db::ObservingSession>(s, session_id);
    std::vector<int64_t> ids = whole && block && block->project_id ? project_blocks(s, *block->project_id)
                                                                     : std::vector<int64_t>{session_id};
    analysis_options::save_record(s, ids, record);
    return ids;
  });
  assess_sessions(blocks);
}

// Starts the worker for the given nights. A call during a running assessment is dropped, not
// queued.
void ProjectNights::assess_sessions(const std::vector<int64_t>& session_ids) {
  if (thread_) return;
  const auto settings = in_session([](db::Session& s) { return settings::load(s); });
  review->set_assessing(true);
  profile_selector->setEnabled(false);
  const int count = static_cast<int>(session_ids.size());
  emit work_->started(QCoreApplication::translate("ProjectDetailPage", "Analysing %n nights…", nullptr, count),
                      count);
  QThread* thread = workers::create_thread(this, QLatin1String(assessment::THREAD_NAME));
  // Set before the worker starts, so every later check of thread_ already sees this run.
  thread_ = thread;
  auto* worker = new assessment::AssessmentWorker(settings, session_ids, engine_);
  connect(worker, &assessment::AssessmentWorker::progress, work_, &kit::WorkReporter::progress);
  // Naming this widget as the context makes the lambda run in the widget's thread, where it may
  // touch the controls, although the worker signals from its own.
  connect(worker, &assessment::AssessmentWorker::finished, this,
          [this](const corvane::assessment::AssessmentResult& result) {
            // The run is ended before the result goes out, so a listener that refreshes the night
            // or starts another assessment finds thread_ empty.
            stop_assessment();
            emit assessed(result);
          });
  connect(worker, &assessment::AssessmentWorker::failed, this, &ProjectNights::assessment_failed);
  // Started only after all connections are made, so not even an immediate failure goes unheard.
  workers::start_worker(thread, worker, &assessment::AssessmentWorker::run);
}

void ProjectNights::assessment_failed(const QString& error) {
  // Ends the run first, as on success, then takes the review out of its assessing state and
  // reports the error.
  stop_assessment();
  review->set_assessing(false);
  emit work_->failed(page_tx("Assessment failed"), error);
}

// Does nothing without a run, so it can be called at any time. The thread is stopped before it is
// handed over for deletion, and thread_ is cleared last because both steps still need it.
void ProjectNights::stop_assessment() {
  if (!thread_) return;
  workers::stop_thread(thread_);
  thread_->deleteLater();
  thread_.reset();
  profile_selector->setEnabled(true);
}

}  // namespace corvane::ui::projects
