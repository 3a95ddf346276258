/*
 * Turns the stored result of one observing night into display texts and chart lanes, and shows
 * them in a panel. The free functions derive texts and tones from a night without touching a
 * widget, and the panel copies those values into its labels, cards and chart. set_result stores a
 * copy of the night, which later calls read: set_sky_reasons, set_assessing and show_frame show
 * nothing new until a result is held. The panel runs no assessment itself; its buttons emit
 * signals, and the state last applied decides whether the main button asks for an assessment or
 * for filter descriptions.
 */
#include "ui/planning/night_review.hpp"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "domain/assessment/assessment.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/planning/scientific_provenance.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::planning {

using retrospect::FrameRetrospect;
using retrospect::LineRetrospect;
using retrospect::NightRetrospect;
using window::fill;

namespace {

// Translation context shared by the free functions and the panel. The captions marked with
// QT_TRANSLATE_NOOP in the constructor name the same context; if the two differed, those captions
// would no longer find their translations.
constexpr const char* CONTEXT = "NightReviewPanel";
QString tr_(const char* text) { return QCoreApplication::translate(CONTEXT, text); }
// A text whose noun follows `count` (Qt numerus forms, "%n" in the text).
QString counted(const char* text, int64_t count) {
  // Qt replaces "%n" here, before a caller passes the text on to fill. A filter or line name that
  // happens to contain "%n" is therefore inserted unchanged. The count is narrowed to int because
  // Qt's plural lookup takes no wider type.
  return QCoreApplication::translate(CONTEXT, text, nullptr, static_cast<int>(count));
}

const QString SEPARATOR = QStringLiteral(" · ");
const QString DASH = QStringLiteral("–");

QString q(const std::string& text) { return QString::fromStdString(text); }
QString fixed(double value, int decimals) { return q(format_fixed(value, decimals)); }
QString general(double value) { return q(format_g(value)); }
QString duration(double seconds) { return q(quantities::format_duration(seconds)); }

// The result refers either to the frame's own string or to the static placeholder, so it must not
// outlive the frame. A subframe without a filter takes the placeholder name and is then compared
// with line and filter names like any other.
const std::string& filter_of(const FrameRetrospect& frame) {
  static const std::string none(retrospect::NO_FILTER);
  return frame.filter_name ? *frame.filter_name : none;
}

// A style sheet rule that selects on a dynamic property is not evaluated again when the property
// changes. Unpolishing and polishing the widget forces that, so a tone changed after the widget
// was first shown becomes visible. Properties set while building a widget can use plain
// setProperty.
void set_property(QWidget* widget, const char* name, const QString& value) {
  widget->setProperty(name, value);
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

QLabel* plain_label(const QString& text = {}, QWidget* parent = nullptr) {
  auto* label = new QLabel(text, parent);
  // QLabel guesses the format by default and would render a name that looks like markup as rich
  // text. Plain text shows file, filter and target names literally.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* named_label(const char* object_name, const QString& text = {}) {
  QLabel* label = plain_label(text);
  label->setObjectName(QLatin1String(object_name));
  return label;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

QStringList undescribed_filters(const NightRetrospect& night) {
  // An empty list means that the usual pending or partial status applies. Nights without light
  // frames or without waiting subframes leave here, so a completely assessed night can't be
  // reported as undescribed.
  if (night.light_frames <= 0 || night.pending_frames() <= 0) return {};
  const std::vector<std::string> described = night.filters();
  QStringList names;
  int64_t waiting = 0;
  for (const FrameRetrospect& frame : night.frames) {
    if (frame.assessed()) continue;
    const std::string& filter = filter_of(frame);
    // One waiting subframe with a described filter is enough to make an assessment worthwhile, so
    // the search stops with an empty list. With "L", "L" and "Ha" waiting and "Ha" described, the
    // result is empty; with "L" and "L" waiting and "L" not described, it is "L", named once.
    if (std::find(described.begin(), described.end(), filter) != described.end()) return {};
    ++waiting;
    if (!names.contains(q(filter))) names << q(filter);
  }
  // Lights the night has no shutter interval for are not on the timeline; they decide nothing.
  return waiting > 0 ? names : QStringList();
}

ReviewStatus review_status(const NightRetrospect& night) {
  // The order of the checks matters. A night without a model can't be assessed whatever its frames
  // say, an empty one has nothing to assess, and undescribed filters have to be found before the
  // pending and partial cases, which would otherwise offer an assessment that changes nothing. A
  // state matched by none of the checks is reported as complete.
  if (!night.computed()) {
    return {STATE_UNAVAILABLE, tr_("Analysis unavailable"),
            tr_("Complete the missing night inputs before running TALIX."), {}, false};
  }
  const std::string_view state = night.analysis_state();
  if (state == retrospect::ANALYSIS_EMPTY) {
    return {q(std::string(state)), tr_("No light frames"),
            tr_("There are no captured light frames to assess in this night."), {}, false};
  }
  // When every subframe still waiting has a filter without a described pass band, an assessment
  // would judge none of them and leave the night as it is, so the action leads to where filters
  // are described instead.
  if (const QStringList filters = undescribed_filters(night); !filters.isEmpty()) {
    // This state is more than a label: the panel keeps it in state_, and the assess button then
    // emits filters_requested instead of assessment_requested. Changing the action text alone
    // would not change what the button does.
    return {STATE_UNDESCRIBED, tr_("Filters not described"),
            fill(tr_("TALIX judges each subframe by the pass bands of its filter. The subframes still waiting were "
                     "taken through filters that are not described yet ({filters}). Describe them on the "
                     "Equipment page, then assess the night."),
                 {{"filters", filters.join(QStringLiteral(", "))}}),
            tr_("Describe filters…"), true};
  }
  if (state == retrospect::ANALYSIS_PENDING) {
    return {q(std::string(state)), tr_("Analysis pending"),
            counted("%n captured subframes have no TALIX verdict yet.", night.pending_frames()), tr_("Assess night"),
            true};
  }
  if (state == retrospect::ANALYSIS_PARTIAL) {
    // Two substitutions follow each other: counted puts the assessed number in for "%n", then fill
    // adds the total. With 7 of 20 subframes assessed the text reads "7 of 20 subframes", and the
    // plural form follows the 7.
    return {q(std::string(state)), tr_("Analysis incomplete"),
            fill(counted("%n of {total} subframes have a stored verdict.", night.assessed_frames),
                 {{"total", QString::number(night.light_frames)}}),
            tr_("Complete analysis"), true};
  }
  return {q(std::string(state)), tr_("Analysis complete"),
          counted("All %n captured subframes have a stored verdict.", night.light_frames), tr_("Assess again"), true};
}

ReviewStatus running_status() {
  // The buttons flag stays true because the buttons remain in view during a run; set_assessing
  // disables them itself.
  return {STATE_RUNNING, tr_("Analysis running…"), tr_("TALIX is evaluating this night's captured subframes."),
          tr_("Please wait…"), true};
}

QString status_tone(const QString& state) {
  // Maps both the stored analysis states and the panel's own states to the tone of the status dot.
  // A state without a line here, such as that of a night without light frames, ends up muted.
  if (state == QLatin1String("pending") || state == QLatin1String("partial")) return QStringLiteral("warning");
  if (state == QLatin1String("complete")) return QStringLiteral("good");
  if (state == QLatin1String(STATE_RUNNING)) return QStringLiteral("accent");
  if (state == QLatin1String(STATE_UNAVAILABLE)) return QStringLiteral("danger");
  if (state == QLatin1String(STATE_UNDESCRIBED)) return QStringLiteral("warning");
  return QStringLiteral("muted");
}

QString verdict_tone(const QString& state) {
  // Anything that is neither included nor excluded is shown as a warning, which covers the
  // "pending" state that frame_detail_text sets for inactive lines and missing verdicts.
  if (state == QLatin1String(STATE_INCLUDED)) return QStringLiteral("good");
  if (state == QLatin1String(STATE_EXCLUDED)) return QStringLiteral("danger");
  return QStringLiteral("warning");
}

QString review_title(const NightRetrospect& night) {
  // A missing project name is replaced by a general wording, while a missing night date drops the
  // second half of the title, so no dangling separator is left.
  const QString target = night.project_name ? q(*night.project_name) : tr_("Unassigned target");
  if (!night.night) return target;
  return fill(tr_("{target} · {night}"), {{"target", target}, {"night", q(*night.night)}});
}

QString review_detail(const NightRetrospect& night) {
  // Without a model there are no windows to describe, so the stored skip reason takes the place of
  // the site line. The analysis profile is appended further down when one is known.
  if (!night.computed()) {
    return fill(tr_("This night cannot be modelled: {reason}."),
                {{"reason", night.skipped ? q(*night.skipped) : tr_("missing inputs")}});
  }
  QString detail = fill(tr_("{site} · windows and subframes share the same time axis"),
                        {{"site", night.site_name ? q(*night.site_name) : tr_("Unknown site")}});
  if (night.analysis_profile) {
    detail += SEPARATOR + fill(tr_("profile {profile}"), {{"profile", q(*night.analysis_profile)}});
  }
  return detail;
}

std::vector<std::pair<QString, QString>> review_metrics(const NightRetrospect& night) {
  // A night without a computed model counts as zero minutes here, so the first metric shows a zero
  // duration while the assessment metrics show dashes.
  const double night_minutes = night.computed_night ? night.computed_night->night_minutes : 0.0;
  const std::string_view state = night.analysis_state();
  QString assessed = DASH;
  QString ready = DASH;
  if (state == retrospect::ANALYSIS_PENDING) {
    // A night that cannot be modelled cannot be assessed either: nothing is pending.
    if (night.computed()) {
      assessed = tr_("Pending");
      ready = tr_("Available after analysis");
    }
  } else if (state == retrospect::ANALYSIS_PARTIAL || state == retrospect::ANALYSIS_COMPLETE) {
    // Partial and complete nights share this wording, since the assessed number against all light
    // frames already tells them apart: 7 assessed of 20 gives "7 of 20 subs". The stacking figure
    // has no such total and is marked preliminary while subframes are still waiting.
    assessed = fill(counted("{assessed} of %n subs", night.light_frames),
                    {{"assessed", QString::number(night.assessed_frames)}});
    const char* text = state == retrospect::ANALYSIS_PARTIAL ? "%n subs · {duration} · preliminary"
                                                             : "%n subs · {duration}";
    ready = fill(counted(text, night.stacking_ready_frames), {{"duration", duration(night.stacking_ready_seconds)}});
  }
  return {{tr_("Astronomical night"), duration(night_minutes * 60.0)},
          {tr_("Captured"), duration(night.exposure_seconds)},
          {tr_("Assessed"), assessed},
          {tr_("Ready for stacking"), ready}};
}

// The same four captions in the same order as review_metrics, so the strip keeps its shape when no
// night is selected. A metric added to one list has to be added to the other.
std::vector<std::pair<QString, QString>> empty_metrics() {
  return {{tr_("Astronomical night"), DASH}, {tr_("Captured"), DASH}, {tr_("Assessed"), DASH},
          {tr_("Ready for stacking"), DASH}};
}

QString source_word(const std::optional<std::string>& source) {
  // An absent source matches none of the known words and falls through to "not assessed", and so
  // does a word this version does not know. A new source needs its own line here to be named.
  const std::string value = source.value_or(std::string());
  if (value == "measured") return tr_("measured sky");
  if (value == "modelled") return tr_("modelled sky");
  if (value == "manual") return tr_("manual decision");
  if (value == "talix_window") return tr_("automatic TALIX verdict");
  if (value == "mixed") return tr_("mixed evidence");
  return tr_("not assessed");
}

QString window_span_text(const std::vector<night::Interval>& window, const QTimeZone& zone) {
  if (window.empty()) return tr_("No suitable window");
  QStringList spans;
  // Each stretch of an interrupted window is listed separately, joined with wider spacing than the
  // dash inside a span. The times carry no date, so a window across midnight ends at a smaller
  // clock time than it began.
  for (const night::Interval& interval : window) spans << clock_text(interval.start, zone) + u'–' + clock_text(interval.end, zone);
  return spans.join(QStringLiteral("  ·  "));
}

WindowCardText window_card_text(const LineRetrospect& line, const QTimeZone& zone) {
  WindowCardText out;
  out.line = q(line.line);
  // Inactivity is tested before the window mode, so a line the profile does not classify reads as
  // inactive even when a manual or restricted window is stored for it. Any other mode counts as
  // the automatic one.
  if (!line.active) {
    out.mode = tr_("inactive");
  } else if (line.window_mode == "restrict") {
    out.mode = tr_("restricted");
  } else if (line.window_mode == "manual") {
    out.mode = tr_("manual");
  } else {
    out.mode = tr_("TALIX");
  }
  out.band = fill(tr_("{filter} · {band} nm"), {{"filter", q(line.filter_name)}, {"band", general(line.bandwidth_nm)}});
  out.time = window_span_text(line.window, zone);
  // Minutes outside are what remains of the exposed time: 90 min exposed with 60 min inside leaves
  // 30 min. The clamp keeps a small rounding excess of the inside minutes from appearing as a
  // negative number.
  out.comparison = fill(tr_("{inside} min inside · {outside} min outside"),
                        {{"inside", fixed(line.inside_minutes, 0)},
                         {"outside", fixed(std::max(0.0, line.exposed_minutes - line.inside_minutes), 0)}});
  // Progress needs assessed subframes as its base and is left empty without them, which keeps
  // "nothing assessed" apart from "0% suitable".
  if (line.active && line.frames > 0) {
    // A half rounds to the even neighbour: a fraction of 0.125 is 12.5% and gives 12.
    out.progress = static_cast<int>(round_half_even(line.usable_fraction() * 100.0));
    out.progress_tooltip = fill(counted("{usable} of %n assessed subframes suitable for this line", line.frames),
                                {{"usable", QString::number(line.usable_frames)}});
  }
  // line.frames counts the assessed subframes and captured_frames those taken, so 20 captured and
  // 12 assessed leave 8 pending. The clamp covers a line with more assessed than captured
  // subframes.
  const int64_t pending = std::max<int64_t>(0, line.captured_frames - line.frames);
  if (!line.active) {
    out.verdict = tr_("Not classified in this profile");
  } else if (line.frames == 0 && line.captured_frames > 0) {
    out.verdict = counted("Analysis pending · %n captured subs", line.captured_frames);
  } else if (pending > 0) {
    out.verdict = fill(tr_("{usable}/{assessed} suitable · {pending} pending"),
                       {{"usable", QString::number(line.usable_frames)},
                        {"assessed", QString::number(line.frames)},
                        {"pending", QString::number(pending)}});
  } else {
    out.verdict = fill(tr_("{usable}/{total} suitable · {source}"),
                       {{"usable", QString::number(line.usable_frames)},
                        {"total", QString::number(line.frames)},
                        {"source", source_word(line.sky_source)}});
  }
  return out;
}

QString measured_sky_text(const NightRetrospect& night, const QStringList& reasons) {
  QStringList lines;
  for (const LineRetrospect& line : night.lines) {
    // A comparison needs both magnitudes and at least one measured subframe. Lines lacking any of
    // these are left out instead of being shown with gaps.
    if (line.sky_frames == 0 || !line.measured_mag || !line.predicted_mag) continue;
    QString text = fill(counted("{line} ({filter}): measured {measured} · model {model} mag/arcsec² over %n subframes",
                                line.sky_frames),
                        {{"line", q(line.line)},
                         {"filter", q(line.filter_name)},
                         {"measured", fixed(*line.measured_mag, 2)},
                         {"model", fixed(*line.predicted_mag, 2)}});
    if (line.excess_mag) {
      const QString amount = fixed(std::abs(*line.excess_mag), 2);
      // The words come from the sign of the stored excess, where positive means brighter, and the
      // number is printed without its sign: 0.35 reads "0.35 mag brighter" and -0.20 reads "0.20
      // mag darker". Magnitudes fall as the sky gets brighter, so comparing the two printed values
      // needs the opposite sign.
      text += SEPARATOR + fill(*line.excess_mag >= 0.0 ? tr_("{excess} mag brighter than modelled")
                                                      : tr_("{excess} mag darker than modelled"),
                               {{"excess", amount}});
    }
    lines << text;
  }
  // This count belongs to the whole night, not to one line, and so follows the line entries. The
  // caller's reasons are attached to it and do not appear when no subframe lacks a measured sky.
  if (night.sky_unmeasured_frames > 0) {
    QString text = counted("%n measured subframes have no measured sky", night.sky_unmeasured_frames);
    if (!reasons.isEmpty()) text += QStringLiteral(": ") + reasons.join(QStringLiteral("; "));
    lines << text;
  }
  return lines.join(u'\n');
}

QString provenance_text(const NightRetrospect& night) {
  const std::string_view state = night.analysis_state();
  if (state == retrospect::ANALYSIS_PENDING) {
    return tr_("No quality verdicts are stored yet. The coloured bars show modelled windows and the white track "
               "shows captured subframes. This view never moves files.");
  }
  // One line with a measured or mixed source is enough for the wording about measured values, even
  // if the others rest on the model.
  const bool measured = std::any_of(night.lines.begin(), night.lines.end(), [](const LineRetrospect& line) {
    return line.sky_source == "measured" || line.sky_source == retrospect::SKY_MIXED;
  });
  QString basis = measured ? tr_("Stored verdicts include measured sky values.")
                           : tr_("Stored verdicts use the modelled sky where available.");
  if (state == retrospect::ANALYSIS_PARTIAL) {
    // The caveat goes in front of the basis, so the reader meets "preliminary" before the
    // statement about where the verdicts come from.
    basis = counted("The result is preliminary because %n subframes are still pending.", night.pending_frames()) +
            u' ' + basis;
  }
  return basis + u' ' + model_notice(night.timezone) + u' ' +
         tr_("Suitability stays stored per filter line, ready for a later explicit stacking file plan. This view "
             "never moves files.");
}

std::vector<ChartBand> review_bands(const NightRetrospect& night) {
  std::vector<ChartBand> bands;
  bands.reserve(night.lines.size());
  for (const LineRetrospect& line : night.lines) {
    // Designated initialisers have to follow the declaration order of ChartBand. The recorded
    // seconds are divided by 60 because the band holds minutes: 5400 s become 90 min.
    ChartBand band{.key = q(line.line),
                   .label = q(line.line),
                   .segments = line.window,
                   .minutes = line.window_minutes,
                   .exposed = line.exposed,
                   .exposed_minutes = line.exposed_minutes,
                   .usable_minutes = line.seconds_usable / 60.0,
                   .inside_minutes = line.inside_minutes,
                   .assessed_minutes = line.seconds_total / 60.0,
                   .frames = {},
                   .model_segments = line.model_window,
                   .active = line.active};
    for (const FrameRetrospect& frame : night.frames) {
      // Subframes are assigned by filter name, not by line. When two lines share a filter, as with
      // a dual-band one, each lane gets its own copy of the same subframe, and a click tells the
      // lines apart by the lane it happened in.
      if (filter_of(frame) == line.filter_name) band.frames.push_back(frame);
    }
    bands.push_back(std::move(band));
  }
  return bands;
}

FrameDetailText frame_detail_text(const NightRetrospect& night, const FrameRetrospect& frame, const QString& line) {
  const QTimeZone zone = display_zone(night.timezone);
  FrameDetailText out;
  out.title = q(frame.file_name);

  // Capture facts come from the frame alone. Gain and temperature follow on a second line, which
  // is left out when neither is recorded.
  out.capture = fill(tr_("{time} · {duration} s · {filter}"),
                     {{"time", clock_text(frame.start_ms, zone)},
                      {"duration", general(frame.exposure_seconds)},
                      {"filter", frame.filter_name ? q(*frame.filter_name) : tr_("Unknown filter")}});
  QStringList settings;
  if (frame.gain) settings << fill(tr_("Gain {value}"), {{"value", general(*frame.gain)}});
  if (frame.temperature_c) {
    settings << fill(tr_("Sensor {value} {unit}"), {{"value", fixed(*frame.temperature_c, 1)}, {"unit", QStringLiteral("°C")}});
  }
  if (!settings.isEmpty()) out.capture += u'\n' + settings.join(SEPARATOR);

  // A stored background value decides whether the subframe counts as measured; the deviation and
  // the sky comparison are nested under it and stay hidden without it, even if they have values.
  if (!frame.background) {
    out.quality = tr_("No pixel measurements stored. Image measurement is not available in this workflow.");
  } else {
    out.quality = fill(tr_("Background {background} · noise {noise}"),
                       {{"background", fixed(*frame.background, 2)}, {"noise", fixed(frame.noise.value_or(0.0), 2)}}) +
                  u'\n' +
                  fill(tr_("Clipped {clipped}%"), {{"clipped", fixed(frame.clipped_fraction.value_or(0.0) * 100.0, 3)}});
    if (frame.background_z) {
      QString score = fixed(*frame.background_z, 1);
      // The plus sign is added by looking at the rounded text, so 2.34 reads "+2.3" and -1.26
      // keeps its own minus.
      if (!score.startsWith(u'-')) score.prepend(u'+');
      out.quality += SEPARATOR + fill(tr_("deviation {score}σ"), {{"score", score}});
    }
    if (frame.sky_excess) {
      out.quality += u'\n' + fill(*frame.sky_excess >= 0.0 ? tr_("Measured sky {excess} mag brighter than modelled")
                                                            : tr_("Measured sky {excess} mag darker than modelled"),
                                   {{"excess", fixed(std::abs(*frame.sky_excess), 2)}});
    }
  }

  const std::string key = line.toStdString();
  const auto found = std::find_if(night.lines.begin(), night.lines.end(),
                                  [&](const LineRetrospect& candidate) { return candidate.line == key; });
  const std::optional<retrospect::FrameLineRetrospect> verdict = frame.verdict_for(key);
  const QString reason = frame.reason ? q(*frame.reason) : tr_("No reason stored");
  QString reason_text;
  // Inactivity comes first because an inactive line may still carry a stored verdict from another
  // profile setting, and showing that would contradict the lane. A missing verdict is pending, and
  // the stored reason is shown when a verdict exists.
  if (found != night.lines.end() && !found->active) {
    out.verdict = fill(tr_("{line}: not classified"), {{"line", line}});
    reason_text = tr_("This signal is inactive in the current night profile.");
    out.state = QStringLiteral("pending");
  } else if (!verdict) {
    out.verdict = tr_("Analysis pending");
    reason_text = tr_("TALIX has not stored a verdict for this subframe yet.");
    out.state = QStringLiteral("pending");
  } else {
    const char* text = verdict->usable ? "{line}: suitable · {source}" : "{line}: excluded · {source}";
    out.verdict = fill(tr_(text), {{"line", line}, {"source", source_word(frame.source)}});
    reason_text = reason;
    out.state = verdict->usable ? QLatin1String(STATE_INCLUDED) : QLatin1String(STATE_EXCLUDED);
  }
  // The first verdict line concerns this filter line, the second the subframe as a whole. They
  // come from different fields and can disagree, so both are shown; the state, and with it the
  // colour, follows the filter line.
  if (frame.assessed() && verdict) {
    out.verdict += u'\n' + (frame.status == STATE_INCLUDED ? tr_("overall suitable") : tr_("overall excluded"));
  }
  out.reason = fill(tr_("Reason: {reason}"), {{"reason", reason_text}});
  return out;
}

// ---------------------------------------------------------------------------------------------

NightReviewPanel::NightReviewPanel(QWidget* parent) : QWidget(parent) {
  // Widgets and nested layouts are created without a parent. They get one when their layout is
  // added to a layout already installed on a widget, so each part has to end up in the column to
  // be owned by the panel.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_MD);

  auto* heading = new QVBoxLayout;
  heading->setSpacing(theme::SPACE_HAIR);
  auto* eyebrow_row = new QHBoxLayout;
  eyebrow_row->setSpacing(theme::SPACE_XS);
  QLabel* eyebrow = plain_label(tr_("TALIX NIGHT REVIEW"));
  eyebrow->setProperty("role", "eyebrow");
  eyebrow->setToolTip(kit::glossary(QStringLiteral("TALIX")));
  eyebrow_row->addWidget(eyebrow);
  eyebrow_row->addWidget(new kit::HelpDot(QStringLiteral("TALIX")));
  eyebrow_row->addStretch(1);
  heading->addLayout(eyebrow_row);
  title_ = plain_label();
  title_->setProperty("role", "lead");
  heading->addWidget(title_);
  detail_ = new kit::WrappingLabel;
  detail_->setProperty("role", "muted");
  heading->addWidget(detail_);
  column->addLayout(heading);

  status_ = new QFrame;
  status_->setObjectName(QStringLiteral("nightAssessmentStatus"));
  auto* status_row = new QHBoxLayout(status_);
  status_row->setContentsMargins(theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD);
  status_row->setSpacing(theme::SPACE_MD);
  dot_ = plain_label(QStringLiteral("●"));
  dot_->setProperty("role", "lead");
  status_row->addWidget(dot_, 0, Qt::AlignTop);
  auto* status_text = new QVBoxLayout;
  status_text->setSpacing(theme::SPACE_HAIR);
  status_title_ = plain_label();
  status_title_->setProperty("role", "strong");
  status_detail_ = new kit::WrappingLabel;
  status_detail_->setProperty("tone", "muted");
  status_text->addWidget(status_title_);
  status_text->addWidget(status_detail_);
  status_row->addLayout(status_text, 1);
  configure_ = new QPushButton(tr_("Configure analysis…"));
  configure_->setObjectName(QStringLiteral("nightConfigurationAction"));
  assess_ = new QPushButton(tr_("Assess night"));
  assess_->setObjectName(QStringLiteral("nightAssessmentAction"));
  status_row->addWidget(configure_, 0, Qt::AlignVCenter);
  status_row->addWidget(assess_, 0, Qt::AlignVCenter);
  column->addWidget(status_);

  metrics_ = new kit::MetricStrip;
  column->addWidget(metrics_);

  column->addWidget(new kit::SectionHeader(tr_("Windows by filter line"), nullptr, {}, QStringLiteral("sub")));
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("nightWindowScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Cards sit in a single row and scroll sideways when their minimum widths no longer fit: five
  // cards of 210 px need 1050 px plus spacing. The vertical bar is off, so the height limits below
  // must leave room for a card and the horizontal bar; taller card content means raising them.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setMinimumHeight(146);
  scroll_->setMaximumHeight(166);
  auto* cards_host = new QWidget;
  cards_host->setObjectName(QStringLiteral("nightWindowRow"));
  row_ = new QHBoxLayout(cards_host);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(theme::SPACE_SM);
  scroll_->setWidget(cards_host);
  column->addWidget(scroll_);
  sky_ = new kit::WrappingLabel;
  sky_->setObjectName(QStringLiteral("nightMeasuredSky"));
  sky_->setProperty("role", "body");
  // Line and filter names and the caller's reasons reach this label, so its format is fixed to
  // plain text.
  sky_->setTextFormat(Qt::PlainText);
  sky_->hide();
  column->addWidget(sky_);

  column->addWidget(
      new kit::SectionHeader(tr_("Night context and recorded exposures"), nullptr, {}, QStringLiteral("sub")));
  chart_ = new NightChart;
  // Lane and area heights in the chart are fixed pixel values, so extra height would be of no use
  // to it. Spare space goes to the stretch at the end of the column.
  chart_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(chart_);

  frame_detail_ = new QFrame;
  frame_detail_->setObjectName(QStringLiteral("nightFrameDetail"));
  auto* detail_column = new QVBoxLayout(frame_detail_);
  detail_column->setContentsMargins(theme::SPACE_LG, theme::SPACE_MD, theme::SPACE_LG, theme::SPACE_MD);
  detail_column->setSpacing(theme::SPACE_SM);
  auto* detail_head = new QHBoxLayout;
  auto* detail_names = new QVBoxLayout;
  detail_names->setSpacing(theme::SPACE_HAIR);
  detail_names->addWidget(named_label("nightFrameContext", tr_("SELECTED SUBFRAME")));
  frame_title_ = new kit::WrappingLabel;
  frame_title_->setProperty("role", "strong");
  frame_title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  detail_names->addWidget(frame_title_);
  detail_head->addLayout(detail_names, 1);
  frame_close_ = new QToolButton;
  frame_close_->setObjectName(QStringLiteral("nightFrameClose"));
  frame_close_->setText(QStringLiteral("×"));
  frame_close_->setToolTip(tr_("Close subframe details"));
  detail_head->addWidget(frame_close_, 0, Qt::AlignTop);
  detail_column->addLayout(detail_head);
  auto* facts = new QGridLayout;
  facts->setHorizontalSpacing(theme::SPACE_XL);
  facts->setVerticalSpacing(theme::SPACE_HAIR);
  const char* captions[] = {QT_TRANSLATE_NOOP("NightReviewPanel", "CAPTURE"),
                            QT_TRANSLATE_NOOP("NightReviewPanel", "PIXEL QUALITY"),
                            QT_TRANSLATE_NOOP("NightReviewPanel", "TALIX VERDICT")};
  // Pointers to the member pointers let the loop below create three labels and store each in its
  // member. The order must match the captions, and the glossary tooltip depends on the verdict
  // being at index 2.
  QLabel** values[] = {&frame_capture_, &frame_quality_, &frame_verdict_};
  for (int c = 0; c < 3; ++c) {
    QLabel* caption = named_label("nightFrameFactLabel", tr_(captions[c]));
    if (c == 2) caption->setToolTip(kit::glossary(QStringLiteral("TALIX")));
    facts->addWidget(caption, 0, c);
    auto* value = new kit::WrappingLabel;
    value->setProperty("role", "body");
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    facts->addWidget(value, 1, c, Qt::AlignTop);
    facts->setColumnStretch(c, 1);
    *values[c] = value;
  }
  detail_column->addLayout(facts);
  frame_reason_ = new kit::WrappingLabel;
  frame_reason_->setObjectName(QStringLiteral("nightFrameReason"));
  frame_reason_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  detail_column->addWidget(frame_reason_);
  column->addWidget(frame_detail_);

  provenance_ = new kit::WrappingLabel;
  provenance_->setProperty("role", "muted");
  column->addWidget(provenance_);
  column->addStretch(1);

  connect(frame_close_, &QToolButton::clicked, frame_detail_, &QWidget::hide);
  connect(chart_, &NightChart::frame_activated, this, &NightReviewPanel::show_frame);
  // The state is read at the moment of the click, so this one connection serves all action texts
  // apply_status gives the button. Without a held result there is no session to name and nothing
  // is emitted.
  connect(assess_, &QPushButton::clicked, this, [this] {
    if (!result_) return;
    if (state_ == QLatin1String(STATE_UNDESCRIBED)) {
      emit filters_requested();
    } else {
      emit assessment_requested(result_->session_id);
    }
  });
  connect(configure_, &QPushButton::clicked, this, [this] {
    if (result_) emit configuration_requested(result_->session_id);
  });
  // Has to come last: clear writes to nearly all the widgets created above, and it puts a new
  // panel into the same empty state as a later deselection.
  clear();
}

void NightReviewPanel::clear(const QString& reason) {
  // Dropping the result first disarms the button handlers and show_frame, which return without
  // one. The status box is hidden as a whole and comes back through apply_status.
  result_.reset();
  state_.clear();
  title_->setText(tr_("Select an observing night"));
  detail_->setText(reason.isEmpty() ? tr_("Modelled windows and actual subframes will be compared here.") : reason);
  status_->hide();
  metrics_->set_metrics(empty_metrics());
  clear_cards();
  chart_->show_night(std::nullopt, std::nullopt, std::nullopt, {});
  frame_detail_->hide();
  sky_->clear();
  sky_->hide();
  provenance_->clear();
}

void NightReviewPanel::set_result(const NightRetrospect& night, double min_altitude) {
  // Stored before anything else because set_sky_reasons, called near the end, reads the held copy
  // and not the argument. The subframe details are closed because they describe a subframe of the
  // previous night.
  result_ = night;
  frame_detail_->hide();
  title_->setText(review_title(night));
  detail_->setText(review_detail(night));
  apply_status(review_status(night));
  metrics_->set_metrics(review_metrics(night));
  clear_cards();
  // A night that can't be modelled keeps its title, status and metrics, which explain why, but the
  // chart, sky text and provenance of the previous night must go.
  if (!night.computed()) {
    chart_->show_night(std::nullopt, std::nullopt, std::nullopt, {});
    sky_->clear();
    sky_->hide();
    provenance_->clear();
    return;
  }
  const QTimeZone zone = display_zone(night.timezone);
  for (const LineRetrospect& line : night.lines) add_card(line, zone);
  if (night.lines.empty()) {
    note_ = plain_label(tr_("No filter-line windows available."));
    note_->setProperty("role", "muted");
    row_->addWidget(note_, 1);
  }
  chart_->show_night(night.computed_night, night.target, night.sky, review_bands(night), min_altitude, night.timezone);
  // Clears reasons left from the previous night and shows the measured sky without any. A caller
  // that has reasons must pass them after set_result, since each new result resets them.
  set_sky_reasons({});
  provenance_->setText(provenance_text(night));
}

void NightReviewPanel::set_sky_reasons(const QStringList& reasons) {
  const QString text = result_ && result_->computed() ? measured_sky_text(*result_, reasons) : QString();
  sky_->setText(text);
  sky_->setVisible(!text.isEmpty());
}

void NightReviewPanel::set_assessing(bool running) {
  if (!result_) return;
  // The end of a run restores the status from the held result, which is still the one from before
  // the run. New verdicts appear once set_result is called with the updated night.
  if (!running) {
    apply_status(review_status(*result_));
    return;
  }
  const ReviewStatus status = running_status();
  // Written directly and not through apply_status, which would enable both buttons again and allow
  // a second request during the run. A set_result during a run does go through it and so ends the
  // running display.
  state_ = status.state;
  status_title_->setText(status.title);
  status_detail_->setText(status.detail);
  assess_->setText(status.action);
  set_property(dot_, "tone", status_tone(status.state));
  configure_->setEnabled(false);
  assess_->setEnabled(false);
}

void NightReviewPanel::show_frame(const FrameRetrospect& frame, const QString& line) {
  if (!result_) return;
  // The texts are built from the held night as well as the clicked subframe, because the time zone
  // and the line's active flag belong to the night.
  const FrameDetailText text = frame_detail_text(*result_, frame, line);
  frame_title_->setText(text.title);
  frame_capture_->setText(text.capture);
  frame_quality_->setText(text.quality);
  frame_verdict_->setText(text.verdict);
  set_property(frame_verdict_, "tone", verdict_tone(text.state));
  frame_reason_->setText(text.reason);
  frame_detail_->show();
}

void NightReviewPanel::apply_status(const ReviewStatus& status) {
  state_ = status.state;
  status_->show();
  status_title_->setText(status.title);
  status_detail_->setText(status.detail);
  // Statuses without an action also hide the buttons, so the old text left on the button is not
  // seen.
  if (!status.action.isEmpty()) assess_->setText(status.action);
  configure_->setVisible(status.buttons);
  assess_->setVisible(status.buttons);
  configure_->setEnabled(true);
  assess_->setEnabled(true);
  set_property(dot_, "tone", status_tone(status.state));
}

void NightReviewPanel::clear_cards() {
  for (QFrame* card : cards_) {
    // Taken out of the row and hidden at once, because deleteLater frees the card when control
    // returns to the event loop. Until then the old cards would otherwise share the row with the
    // new ones that set_result adds straight after.
    row_->removeWidget(card);
    card->hide();
    card->deleteLater();
  }
  cards_.clear();
  if (note_) {
    row_->removeWidget(note_);
    note_->hide();
    note_->deleteLater();
    // Reset so that the next call does not touch a label that has been deleted by then.
    note_ = nullptr;
  }
}

void NightReviewPanel::add_card(const LineRetrospect& line, const QTimeZone& zone) {
  const WindowCardText text = window_card_text(line, zone);
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("nightWindowCard"));
  card->setMinimumWidth(210);
  auto* body = new QVBoxLayout(card);
  body->setContentsMargins(theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD);
  body->setSpacing(theme::SPACE_XS);
  auto* header = new QHBoxLayout;
  QLabel* key = named_label("nightWindowLine", text.line);
  // The line name is also set as a property, so a style rule can choose a colour per line. It is
  // set before the label is first shown, so no repolishing is needed.
  key->setProperty("line", text.line);
  header->addWidget(key);
  header->addWidget(named_label("nightWindowMode", text.mode));
  header->addStretch(1);
  header->addWidget(named_label("nightWindowBand", text.band));
  body->addLayout(header);
  body->addWidget(named_label("nightWindowTime", text.time));
  body->addWidget(named_label("nightWindowComparison", text.comparison));
  auto* bar = new QProgressBar;
  bar->setObjectName(QStringLiteral("nightWindowProgress"));
  bar->setRange(0, 100);
  bar->setTextVisible(false);
  bar->setValue(text.progress.value_or(0));
  bar->setVisible(text.progress.has_value());
  bar->setToolTip(text.progress_tooltip);
  body->addWidget(bar);
  body->addWidget(named_label("nightWindowVerdict", text.verdict));
  body->addStretch(1);
  row_->addWidget(card, 1);
  // Remembered for clear_cards. The row's host widget owns the card, so this list is for removal
  // and not for ownership.
  cards_.push_back(card);
}

}  // namespace corvane::ui::planning
