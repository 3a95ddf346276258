/*
 * Shows one project's combined figures in a panel: totals, filter cards, causes of exclusion and
 * nights. The constructor builds the fixed parts once and leaves three empty list layouts;
 * `set_detail` then replaces what they hold for each new detail. It clears the old rows first,
 * since `render_quality` and the loops after it only append, and a list of row pointers mirrors
 * each of these layouts so that `clear` can delete them. Requests from the buttons and embedded
 * blocks leave as the panel's own signals, apart from the goal editor, which opens in place.
 */
#include "ui/projects/project_analysis.hpp"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "domain/calibration/matching.hpp"
#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/calibration/calibration_text.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/projects/project_controls.hpp"
#include "ui/projects/project_goals.hpp"
#include "ui/projects/project_pixel_quality.hpp"
#include "ui/projects/project_nights.hpp"
#include "ui/projects/project_panels.hpp"
#include "util/text.hpp"

namespace corvane::ui::projects {

namespace {

// Must stay equal to the context spelled out in the QT_TRANSLATE_NOOP entries below: those texts
// are extracted under that literal and looked up by `tx` under this one.
constexpr const char* CONTEXT = "ProjectAnalysisPanel";
const QString DOT = QStringLiteral(" \u00b7 ");

QString tx(const char* text) { return QCoreApplication::translate(CONTEXT, text); }
QString q(const std::string& text) { return QString::fromStdString(text); }
QString duration(double seconds) { return q(quantities::format_duration(seconds)); }
QString general(double value) { return q(format_g(value)); }

QLabel* plain(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* named(const QString& text, const char* object_name, QWidget* parent) {
  QLabel* label = plain(text, parent);
  label->setObjectName(QLatin1String(object_name));
  return label;
}

QLabel* styled(const QString& text, const char* key, const char* value, QWidget* parent) {
  QLabel* label = plain(text, parent);
  label->setProperty(key, QLatin1String(value));
  return label;
}

QLabel* wrapped(const QString& text, const char* key, const char* value, QWidget* parent) {
  auto* label = new kit::WrappingLabel(text, parent);
  label->setProperty(key, QLatin1String(value));
  return label;
}

QVBoxLayout* list_layout() {
  auto* layout = new QVBoxLayout();
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  return layout;
}

// Deletes the rows at once, not through the event loop. Their child labels, bars and buttons go
// with them, so a pointer to one of these must not be kept across a refresh.
void clear(QVBoxLayout* layout, std::vector<QFrame*>& widgets) {
  for (QFrame* widget : widgets) {
    layout->removeWidget(widget);
    delete widget;
  }
  widgets.clear();
}

// Shared by the cause and night rows, which fill it alike: name over context in column 0, bar over
// counts in column 1, one total across both rows in column 2. The bar's column takes the spare
// width.
QGridLayout* row_grid(QFrame* frame) {
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(12, 8, 12, 8);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(2);
  grid->setColumnStretch(1, 1);
  return grid;
}

struct CalibrationKind {
  std::string_view kind;
  const char* label;
};

// The order here is the order of the pills on a calibration line. A kind missing from this table
// gets no pill, even when a group has a match for it.
constexpr std::array<CalibrationKind, 4> CALIBRATION_KINDS = {{
    {matching::FLAT, QT_TRANSLATE_NOOP("ProjectAnalysisPanel", "Flats")},
    {matching::DARK, QT_TRANSLATE_NOOP("ProjectAnalysisPanel", "Darks")},
    {matching::BIAS, QT_TRANSLATE_NOOP("ProjectAnalysisPanel", "Bias")},
    {matching::DARK_FLAT, QT_TRANSLATE_NOOP("ProjectAnalysisPanel", "Dark flats")},
}};

}  // namespace

// A key other than the four tested here still gets a text, so its row is not left without a name.
QString exclusion_cause_label(const QString& key) {
  if (key == QLatin1String(project_detail::CAUSE_MANUAL)) return tx("Excluded by hand");
  if (key == QLatin1String(project_detail::CAUSE_BACKGROUND_OUTLIER)) return tx("Unusually high background");
  if (key == QLatin1String(project_detail::CAUSE_MEASURED_SKY)) return tx("Measured sky too bright");
  if (key == QLatin1String(project_detail::CAUSE_OUTSIDE_WINDOW)) return tx("Outside the suitable window");
  return tx("Other model verdict");
}

// The order of the calls that add to `column` is the order on screen. The list layouts are added
// while empty, which holds their place for rows that come later, and each has its note or
// following section right below it.
ProjectAnalysisPanel::ProjectAnalysisPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("projectAnalysisPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 16);
  column->setSpacing(12);

  auto* heading = new QHBoxLayout();
  auto* titles = new QVBoxLayout();
  titles->setSpacing(4);
  titles->addWidget(styled(tx("Project analysis"), "role", "lead", this));
  titles->addWidget(wrapped(tx("All nights combined. Physical subframes are counted once; dual-band signals remain "
                               "separate below each filter."),
                            "role", "muted", this));
  heading->addLayout(titles, 1);
  open_frames_button = new QPushButton(tx("Open frames"), this);
  open_frames_button->setProperty("component", QStringLiteral("quiet-action"));
  heading->addWidget(open_frames_button, 0, Qt::AlignTop);
  column->addLayout(heading);
  connect(open_frames_button, &QPushButton::clicked, this, &ProjectAnalysisPanel::frames_requested);

  auto* focus = new QFrame(this);
  focus->setObjectName(QStringLiteral("projectAnalysisFocus"));
  auto* focus_grid = new QGridLayout(focus);
  focus_grid->setContentsMargins(12, 12, 12, 12);
  focus_grid->setHorizontalSpacing(8);
  focus_grid->setVerticalSpacing(2);
  QLabel* eyebrow = styled(tx("PROJECT FOCUS"), "role", "eyebrow", focus);
  eyebrow->setProperty("tone", QStringLiteral("accent"));
  focus_grid->addWidget(eyebrow, 0, 0);
  focus_name = styled(QString(), "role", "lead", focus);
  focus_grid->addWidget(focus_name, 0, 1);
  focus_grid->setColumnStretch(1, 1);
  focus_detail = wrapped(QString(), "tone", "muted", focus);
  focus_grid->addWidget(focus_detail, 1, 0, 1, 2);
  column->addWidget(focus);

  readiness_board = new ComputationReadinessBoard(this);
  readiness_board->setVisible(false);
  column->addWidget(readiness_board);

  plan = new CapturePlanBlock(CONTEXT, this);
  plan_button = new QPushButton(tx("Plan next night"), plan);
  plan_button->setProperty("component", QStringLiteral("primary-action"));
  // Stays hidden until `set_detail` finds capture goals with an incomplete plan.
  plan_button->setVisible(false);
  plan->heading_row->addWidget(plan_button, 0, Qt::AlignBottom);
  column->addWidget(plan);
  connect(plan_button, &QPushButton::clicked, this, &ProjectAnalysisPanel::planning_requested);
  connect(plan, &CapturePlanBlock::goals_saved, this, &ProjectAnalysisPanel::goals_saved);
  // Capture goals are edited in this panel's own plan block, so that one key is handled here; any
  // other key goes on to whoever listens to the panel.
  connect(readiness_board, &ComputationReadinessBoard::parameter_requested, this, [this](const QString& key) {
    if (key == QLatin1String("capture_goals"))
      plan->open_editor();
    else
      emit parameter_requested(key);
  });

  auto* metric_row = new QHBoxLayout();
  metric_row->setSpacing(8);
  // Paired by index with `metrics` and with `figures` in `set_detail`, so a change of order or
  // number has to be made in all three. The texts are only marked here; `tx` translates them
  // below, before toUpper, because the lookup needs the mixed-case source.
  const std::array<const char*, 4> captions = {QT_TRANSLATE_NOOP("ProjectAnalysisPanel", "Assessed"),
                                               QT_TRANSLATE_NOOP("ProjectAnalysisPanel", "Kept"),
                                               QT_TRANSLATE_NOOP("ProjectAnalysisPanel", "Excluded"),
                                               QT_TRANSLATE_NOOP("ProjectAnalysisPanel", "Still open")};
  for (size_t i = 0; i < captions.size(); ++i) {
    auto* cell = new QFrame(this);
    cell->setObjectName(QStringLiteral("projectAnalysisMetric"));
    auto* cell_column = new QVBoxLayout(cell);
    cell_column->setContentsMargins(12, 8, 12, 8);
    metrics[i] = styled(QStringLiteral("0"), "role", "lead", cell);
    cell_column->addWidget(metrics[i]);
    cell_column->addWidget(named(tx(captions[i]).toUpper(), "projectAnalysisMetricLabel", cell));
    metric_row->addWidget(cell, 1);
  }
  column->addLayout(metric_row);

  filter_layout_ = list_layout();
  column->addLayout(filter_layout_);
  no_filters_note = styled(tx("No light frames in this project."), "role", "muted", this);
  column->addWidget(no_filters_note);

  column->addWidget(named(tx("Quality diagnosis"), "projectAnalysisSubheading", this));
  quality_summary = wrapped(QString(), "role", "strong", this);
  column->addWidget(quality_summary);
  weakest_night = wrapped(QString(), "role", "muted", this);
  column->addWidget(weakest_night);
  cause_layout_ = list_layout();
  column->addLayout(cause_layout_);
  quality_note = wrapped(tx("Each physically excluded light frame appears in exactly one cause, derived from its "
                            "stored verdict. Signal losses remain separate in the filter rows above."),
                         "role", "muted", this);
  column->addWidget(quality_note);

  pixel_quality = new PixelQualitySection(this);
  column->addWidget(pixel_quality);
  connect(pixel_quality, &PixelQualitySection::measure_requested, this, &ProjectAnalysisPanel::measure_requested);
  connect(pixel_quality, &PixelQualitySection::session_requested, this, &ProjectAnalysisPanel::session_requested);

  column->addWidget(named(tx("Contribution by night"), "projectAnalysisSubheading", this));
  night_layout_ = list_layout();
  column->addLayout(night_layout_);
  no_nights_note = styled(tx("No assessed nights in this project."), "role", "muted", this);
  column->addWidget(no_nights_note);
  column->addStretch(1);
}

void ProjectAnalysisPanel::set_detail(const project_detail::ProjectDetail& detail,
                                      const std::map<std::string, std::string>& techniques,
                                      const std::optional<readiness::ProjectReadiness>& readiness) {
  detail_ = detail;
  // Set before the cards are built, because `filter_card` looks up its filter's technique in this
  // member.
  techniques_ = techniques;
  readiness_board->set_readiness(readiness);
  // The three lists have to be empty before the steps below, which only append; otherwise a second
  // call would show the old rows above the new ones.
  clear(filter_layout_, filter_cards_);
  clear(cause_layout_, cause_rows_);
  clear(night_layout_, night_rows_);
  no_filters_note->setVisible(detail.filters.empty());
  no_nights_note->setVisible(detail.project_nights.empty());

  // Collects the distinct signal lines in order of first appearance: Ha, OIII, Ha gives Ha, OIII.
  // Entries are kept per filter, so two filters can bring the same line.
  std::vector<std::string> lines;
  for (const auto& line : detail.lines)
    if (std::find(lines.begin(), lines.end(), line.line) == lines.end()) lines.push_back(line.line);
  plan->render(detail, lines, techniques_);

  const std::array<int64_t, 4> figures = {detail.assessed_lights(), detail.usable_lights(), detail.excluded_lights(),
                                          detail.unassessed_lights()};
  for (size_t i = 0; i < figures.size(); ++i) metrics[i]->setText(QString::number(figures[i]));

  // Needs both at least one goal and a plan that is not complete. The separate test for goals
  // keeps the button hidden in a project without any, whatever `capture_plan_complete` answers
  // then.
  plan_button->setVisible(!detail.capture_goals.empty() && !detail.capture_plan_complete());
  render_quality(detail);
  render_focus(detail);

  // The longest captured time of any filter is passed to each card's bar as a common reference:
  // with totals of 7200 s and 3600 s, both bars are given 7200. It stays 0 when there are no
  // filters.
  double largest = 0.0;
  for (const auto& filter : detail.filters) largest = std::max(largest, filter.seconds_total);
  std::vector<const project_detail::FilterAnalysis*> order;
  for (const auto& filter : detail.filters) order.push_back(&filter);
  // Most usable time first, then most captured time, then name: 3600 s usable of 7200 s comes
  // before 3600 s of 5400 s. Equal times must fall through to the next test, as the sort needs a
  // strict order. The pointers sorted here refer into the caller's `detail`.
  std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
    if (a->seconds_usable != b->seconds_usable) return a->seconds_usable > b->seconds_usable;
    if (a->seconds_total != b->seconds_total) return a->seconds_total > b->seconds_total;
    return a->filter_name < b->filter_name;
  });
  for (const auto* filter : order) {
    QFrame* card = filter_card(detail, *filter, largest);
    filter_layout_->addWidget(card);
    filter_cards_.push_back(card);
  }

  double longest = 0.0;
  for (const auto& night : detail.project_nights) longest = std::max(longest, night.seconds_total);
  // Walked backwards, so the last entry of `project_nights` becomes the top row.
  for (auto it = detail.project_nights.rbegin(); it != detail.project_nights.rend(); ++it) {
    QFrame* row = night_row(*it, longest);
    night_layout_->addWidget(row);
    night_rows_.push_back(row);
  }
}

// Has three outcomes: no focus gives a hint to import frames, a focus with assessed frames gives
// its usable time and kept count, and one without assessed frames gives captured time only, as
// there are no verdicts to count yet.
void ProjectAnalysisPanel::render_focus(const project_detail::ProjectDetail& detail) {
  const auto focus = detail.analysis_focus();
  if (!focus) {
    focus_name->setText(tx("Not enough data"));
    focus_detail->setText(tx("Import light frames to build the project analysis."));
    return;
  }
  focus_name->setText(q(focus->filter_name));
  // `translate` itself replaces %n with the assessed count and picks the plural form by it; the
  // arg calls then fill %1 to %3. With 40 usable of 50 assessed frames the text ends in "40 of 50
  // assessed frames kept".
  if (focus->assessed_frames > 0)
    focus_detail->setText(QCoreApplication::translate(CONTEXT, "%1 usable across %2 · %3 of %n assessed frames kept",
                                                      nullptr, static_cast<int>(focus->assessed_frames))
                              .arg(duration(focus->seconds_usable), q(plurals::nights_after_preposition(focus->nights)))
                              .arg(focus->usable_frames));
  else
    focus_detail->setText(tx("Largest recorded block: %1 across %2. Assessment is still pending.")
                              .arg(duration(focus->seconds_total), q(plurals::nights_after_preposition(focus->nights))));
}

// Writes the two summary texts and appends one row per cause. It does not clear `cause_layout_`
// itself, so calling it apart from `set_detail` would add the rows a second time.
void ProjectAnalysisPanel::render_quality(const project_detail::ProjectDetail& detail) {
  const auto focus = detail.quality_focus();
  if (!focus)
    quality_summary->setText(tx("No explicitly excluded light frames in this project."));
  else
    quality_summary->setText(tx("Leading loss: %1 \u00b7 %2 across %3")
                                 .arg(exclusion_cause_label(q(focus->key)), q(plurals::frames(focus->frames)),
                                      q(plurals::nights_after_preposition(focus->nights))));
  // Without such a night the label is emptied, since it may still show one from an earlier detail.
  const auto weakest = detail.weakest_night();
  if (!weakest)
    weakest_night->clear();
  else
    weakest_night->setText(tx("Lowest kept share: %1 \u00b7 %2/%3 frames kept")
                               .arg(night_date_text(weakest->night))
                               .arg(weakest->usable_lights)
                               .arg(weakest->assessed_lights));

  const int64_t assessed = detail.assessed_lights();
  for (const auto& cause : detail.exclusion_causes) {
    auto* row = new QFrame(this);
    row->setObjectName(QStringLiteral("projectQualityCauseRow"));
    QGridLayout* grid = row_grid(row);
    grid->addWidget(named(exclusion_cause_label(q(cause.key)), "projectCaptureGoalName", row), 0, 0);
    grid->addWidget(named(q(plurals::nights(cause.nights)) + DOT + duration(cause.seconds),
                          "projectAnalysisFilterContext", row),
                    1, 0);
    const double share = cause.share_of_assessed(assessed);
    auto* bar = new QProgressBar(row);
    bar->setObjectName(QStringLiteral("projectQualityCauseProgress"));
    // Counts in thousandths, finer than whole percent: a share of 0.125 sets the bar to 125.
    // QProgressBar ignores a value outside its range, so the share has to lie between 0 and 1.
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(round_half_even(share * 1000.0)));
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    grid->addWidget(bar, 0, 1);
    grid->addWidget(named(tx("%1 of assessed frames").arg(whole_percent(share)), "projectAnalysisFilterCounts", row),
                    1, 1);
    grid->addWidget(named(q(plurals::frames(cause.frames)), "projectAnalysisFilterIntegration", row), 0, 2, 2, 1,
                    Qt::AlignRight | Qt::AlignVCenter);
    cause_layout_->addWidget(row);
    cause_rows_.push_back(row);
  }
}

// Picks the lines, acquisitions and calibration groups that belong to the card by filter name
// alone. The card gets the panel as parent but no place in a layout; the caller must add it to
// `filter_layout_` and also to `filter_cards_`, or the next `clear` would miss it.
QFrame* ProjectAnalysisPanel::filter_card(const project_detail::ProjectDetail& detail,
                                          const project_detail::FilterAnalysis& filter, double largest) {
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("projectAnalysisFilterRow"));
  card->setProperty("component", QStringLiteral("filter-capture-card"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(8);

  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  // A filter missing from the map gets its own name on the pill.
  const auto technique = techniques_.find(filter.filter_name);
  header->addWidget(new TechniquePill(q(technique != techniques_.end() ? technique->second : filter.filter_name), card));
  QLabel* name = named(q(filter.filter_name), "projectAnalysisFilterName", card);
  name->setProperty("role", QStringLiteral("strong"));
  header->addWidget(name);
  header->addWidget(
      styled(q(plurals::nights(filter.nights)) + DOT + q(plurals::lights(filter.frames)), "tone", "muted",
             card));
  header->addStretch(1);
  header->addWidget(named(tx("%1 usable / %2 captured").arg(duration(filter.seconds_usable), duration(filter.seconds_total)),
                          "projectAnalysisFilterIntegration", card));
  column->addLayout(header);

  auto* progress = new QHBoxLayout();
  progress->setSpacing(12);
  auto* bar = new ExposureBar(card);
  bar->set_values(filter.seconds_total, filter.seconds_usable, largest);
  progress->addWidget(bar, 1);
  progress->addWidget(styled(tx("%1 kept \u00b7 %2 excluded \u00b7 %3 open")
                                 .arg(filter.usable_frames)
                                 .arg(filter.excluded_frames)
                                 .arg(filter.unassessed_frames()),
                             "tone", "muted", card));
  column->addLayout(progress);

  // Gives one part per signal line, so a dual-band filter may read Ha 40/50 and OIII 35/50, usable
  // over recorded. Both lines can come from the same exposures, so these counts must not be added
  // up as physical frames.
  QStringList signal_parts;
  for (const auto& line : detail.lines)
    if (line.filter_name == filter.filter_name)
      signal_parts << QStringLiteral("%1 %2/%3").arg(q(line.line)).arg(line.usable_frames).arg(line.frames);
  if (!signal_parts.isEmpty()) column->addWidget(styled(signal_parts.join(DOT), "tone", "muted", card));

  for (const auto& acquisition : detail.acquisitions) {
    // An acquisition without a filter name counts as "-", so it appears on the card of a filter
    // with that name and on no other. The calibration groups below follow the same rule.
    if (acquisition.filter_name.value_or("-") != filter.filter_name) continue;
    auto* settings_row = new QFrame(card);
    settings_row->setProperty("component", QStringLiteral("capture-settings-row"));
    auto* line = new QHBoxLayout(settings_row);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(8);
    line->addWidget(styled(general(acquisition.exposure_seconds.value_or(0.0)) + QStringLiteral(" s"), "role", "strong",
                           settings_row));
    QStringList settings;
    // Unset values are skipped. A recorded gain of zero is still shown, while zero binning counts
    // as unset. Binning 2 reads "Bin 2×2", as arg replaces both %1 markers. The camera closes the
    // line even when it is unknown.
    if (acquisition.gain) settings << tx("Gain %1").arg(general(*acquisition.gain));
    if (acquisition.offset) settings << tx("Offset %1").arg(general(*acquisition.offset));
    if (acquisition.set_temp_c) settings << general(*acquisition.set_temp_c) + QStringLiteral(" \u00b0C");
    if (acquisition.binning && *acquisition.binning != 0)
      settings << QStringLiteral("Bin %1\u00d7%1").arg(*acquisition.binning);
    if (acquisition.read_mode && !acquisition.read_mode->empty()) settings << q(*acquisition.read_mode);
    settings << (acquisition.instrument && !acquisition.instrument->empty() ? q(*acquisition.instrument)
                                                                            : tx("Unknown camera"));
    line->addWidget(styled(settings.join(DOT), "tone", "muted", settings_row));
    line->addStretch(1);
    line->addWidget(plain(q(plurals::lights(acquisition.frames)) + DOT + duration(acquisition.seconds_total),
                          settings_row));
    column->addWidget(settings_row);
  }

  // The caption is added with the first group that matches, so a filter without calibration groups
  // gets no empty heading.
  bool captioned = false;
  for (const auto& group : detail.calibration_groups) {
    if (group.filter.value_or("-") != filter.filter_name) continue;
    if (!captioned) {
      column->addWidget(styled(tx("Calibration coverage"), "role", "eyebrow", card));
      captioned = true;
    }
    auto* line = new QHBoxLayout();
    line->setSpacing(4);
    QStringList context;
    if (group.night && !group.night->empty()) context << night_date_text(group.night);
    if (group.instrument && !group.instrument->empty()) context << q(*group.instrument);
    context << general(group.exposure_seconds.value_or(0.0)) + QStringLiteral(" s");
    // Groups of one night and camera often differ only in set temperature; without it two lines
    // would read the same.
    if (group.set_temp_c) context << general(*group.set_temp_c) + QStringLiteral(" \u00b0C");
    line->addWidget(styled(context.join(DOT), "tone", "muted", card));
    line->addStretch(1);
    // Walks the fixed table and not `group.matches`, so the pills keep one order on all lines. The
    // first match of a kind is used, and a kind without one is left out.
    for (const CalibrationKind& kind : CALIBRATION_KINDS) {
      const auto match = std::find_if(group.matches.begin(), group.matches.end(),
                                      [&](const matching::Match& m) { return m.kind == kind.kind; });
      if (match == group.matches.end()) continue;
      // A kind that is not needed shows its label alone; otherwise the frame count follows, as in
      // "Darks 30".
      const bool not_needed = match->status == matching::STATUS_NOT_NEEDED;
      QLabel* badge = plain(not_needed ? tx(kind.label) : tx(kind.label) + QLatin1Char(' ') + QString::number(match->frames),
                            card);
      badge->setProperty("component", QStringLiteral("calibration-pill"));
      // Blanks in the status become hyphens, which gives a single word for a style sheet selector.
      // Renaming a status therefore changes this property value too.
      badge->setProperty("state", q(match->status).replace(QLatin1Char(' '), QLatin1Char('-')));
      badge->setToolTip(calibration::match_detail(*match));
      line->addWidget(badge);
    }
    column->addLayout(line);
  }
  return card;
}

// Builds one night's row; `largest` is the longest captured time among the nights, the common
// reference for their bars. As with a filter card, the caller has to put the row in both the
// layout and `night_rows_`.
QFrame* ProjectAnalysisPanel::night_row(const project_detail::ProjectNight& night, double largest) {
  auto* row = new QFrame(this);
  row->setObjectName(QStringLiteral("projectAnalysisNightRow"));
  QGridLayout* grid = row_grid(row);
  auto* date = new QPushButton(night_date_text(night.night), row);
  date->setObjectName(QStringLiteral("projectAnalysisFilterName"));
  date->setFlat(true);
  date->setCursor(Qt::PointingHandCursor);
  date->setToolTip(tx("Open this night"));
  // Copied by value into the click handler: `night` refers to the caller's detail, which may be
  // gone by the time of the click.
  const int64_t session_id = night.session_id;
  connect(date, &QPushButton::clicked, this, [this, session_id] { emit session_requested(session_id); });
  grid->addWidget(date, 0, 0, Qt::AlignLeft);
  QStringList context;
  if (night.site_name && !night.site_name->empty()) context << q(*night.site_name);
  // The setup name takes precedence, and the instrument appears only when there is none. If site,
  // setup, instrument and filters are all empty, the label below falls back to "Capture session".
  if (night.setup_name && !night.setup_name->empty())
    context << q(*night.setup_name);
  else if (night.instrument && !night.instrument->empty())
    context << q(*night.instrument);
  if (!night.filters.empty()) context << q(night.filters);
  grid->addWidget(named(context.isEmpty() ? tx("Capture session") : context.join(DOT),
                        "projectAnalysisFilterContext", row),
                  1, 0);
  auto* bar = new ExposureBar(row);
  bar->set_values(night.seconds_total, night.seconds_usable, largest);
  grid->addWidget(bar, 0, 1);
  grid->addWidget(named(tx("%1 kept \u00b7 %2 out \u00b7 %3 open")
                            .arg(night.usable_lights)
                            .arg(night.excluded_lights)
                            .arg(night.unassessed_lights()),
                        "projectAnalysisFilterCounts", row),
                  1, 1);
  grid->addWidget(named(tx("%1 / %2").arg(duration(night.seconds_usable), duration(night.seconds_total)),
                        "projectAnalysisFilterIntegration", row),
                  0, 2, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
  return row;
}

}  // namespace corvane::ui::projects
