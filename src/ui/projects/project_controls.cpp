/*
 * Implements the small project widgets and the rules that turn a fixed analysis profile into a
 * night's options. Two static tables drive it: one gives the segments and tooltip of a technique,
 * the other the focus line, aggregate and coverage of a profile. The widgets keep their buttons in
 * vectors that run parallel to those tables or to the status list, so a position in one is a
 * position in the other. A click leaves as a signal, and the owner answers by calling set_status
 * or set_context, which check pills without sending those signals again.
 */
#include "ui/projects/project_controls.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <utility>

#include "ui/theme/palette.hpp"

namespace corvane::ui::projects {

namespace ao = analysis_options;

namespace {

// The text is what the pill shows and tone is the value of the techniqueTone property, which a
// style sheet can select on.
struct Segment {
  const char* text;
  const char* tone;
};

struct Technique {
  const char* key;
  std::vector<Segment> segments;
  const char* tooltip;
};

// Built on the first call and kept from then on, so the pointers find_technique returns stay
// valid. The tooltips are only marked here and are translated when a pill is made.
const std::vector<Technique>& techniques() {
  static const std::vector<Technique> table = {
      {"rgb", {{"R", "red"}, {"G", "green"}, {"B", "blue"}}, QT_TRANSLATE_NOOP("TechniquePill", "Colour camera")},
      {"ha", {{"Ha", "ha"}}, QT_TRANSLATE_NOOP("TechniquePill", "H-alpha filter")},
      {"s2", {{"S2", "s2"}}, QT_TRANSLATE_NOOP("TechniquePill", "S II filter")},
      {"o3", {{"O3", "o3"}}, QT_TRANSLATE_NOOP("TechniquePill", "O III filter")},
      {"ha_o3", {{"Ha", "ha"}, {"O3", "o3"}}, QT_TRANSLATE_NOOP("TechniquePill", "Dual narrowband: H-alpha and O III")},
      {"s2_o3", {{"S2", "s2"}, {"O3", "o3"}}, QT_TRANSLATE_NOOP("TechniquePill", "Dual narrowband: S II and O III")},
  };
  return table;
}

// Returns null for an unknown key, which callers must test: technique_label then gives an empty
// text and TechniquePill shows the key itself.
const Technique* find_technique(const QString& key) {
  for (const Technique& technique : techniques())
    if (key == QLatin1String(technique.key)) return &technique;
  return nullptr;
}

// Sets a dynamic property. Qt style sheets can match on it, but a widget that is already polished
// does not restyle by itself when the value changes, so these are set while the widget is being
// built.
void set_look(QWidget* widget, const char* name, const QString& value) { widget->setProperty(name, value); }

// One row of the profile table. A focus profile enables its own line and disables the others; a
// null focus enables all lines of the night.
struct Profile {
  const char* key;
  const char* label;
  const char* focus;  // line key, or null
  std::string_view aggregate;
  double coverage;
};

// The order carries meaning. The first row is the fallback for unknown or unavailable profiles,
// the first matching row wins in set_context, and profile_buttons_ is indexed by the same
// positions.
const std::array<Profile, 5>& profiles() {
  static const std::array<Profile, 5> table = {{
      {PROFILE_BALANCED, QT_TRANSLATE_NOOP("FixedAnalysisProfileSelector", "Balanced"), nullptr, ao::AGGREGATE_ANY,
       0.5},
      {PROFILE_STRICT, QT_TRANSLATE_NOOP("FixedAnalysisProfileSelector", "Strict"), nullptr, ao::AGGREGATE_ALL, 0.8},
      {PROFILE_HA_FOCUS, QT_TRANSLATE_NOOP("FixedAnalysisProfileSelector", "Ha focus"), "Ha", ao::AGGREGATE_ANY, 0.5},
      {PROFILE_O3_FOCUS, QT_TRANSLATE_NOOP("FixedAnalysisProfileSelector", "O3 focus"), "OIII", ao::AGGREGATE_ANY,
       0.5},
      {PROFILE_S2_FOCUS, QT_TRANSLATE_NOOP("FixedAnalysisProfileSelector", "S2 focus"), "SII", ao::AGGREGATE_ANY, 0.5},
  }};
  return table;
}

const Profile& find_profile(const std::string& key) {
  for (const Profile& profile : profiles())
    if (key == profile.key) return profile;
  return profiles().front();
}

// A profile without a focus line is offered for any night; a focus profile needs its line among
// the night's keys. With only Ha present, balanced, strict and ha_focus remain.
bool offered(const Profile& profile, const std::set<std::string>& line_keys) {
  return profile.focus == nullptr || line_keys.contains(profile.focus);
}

// The night's options are those of the profile: same aggregate, exactly the same coverage, and
// every line of the night enabled alike and judged in the modelled window.
bool matches(const ao::NightAnalysisOptions& profile, const ao::NightAnalysisOptions& night,
             const std::set<std::string>& line_keys) {
  if (profile.aggregate() != night.aggregate() || profile.min_coverage() != night.min_coverage()) return false;
  // Only the lines of this night are compared, so settings the options may hold for other lines do
  // not prevent a match.
  for (const std::string& key : line_keys) {
    const ao::LineOption wanted = profile.line(key);
    const ao::LineOption actual = night.line(key);
    if (wanted.enabled() != actual.enabled() || actual.window_mode() != ao::WINDOW_MODEL) return false;
  }
  return true;
}

}  // namespace

// Joins the segment texts without a separator, so "ha_o3" becomes "HaO3" and "rgb" becomes "RGB".
QString technique_label(const QString& key) {
  const Technique* technique = find_technique(key);
  if (technique == nullptr) return {};
  QString label;
  for (const Segment& segment : technique->segments) label += QLatin1String(segment.text);
  return label;
}

QString line_technique(const QString& line) {
  if (line == QLatin1String("Ha") || line == QLatin1String("Halpha")) return QStringLiteral("ha");
  if (line == QLatin1String("SII")) return QStringLiteral("s2");
  if (line == QLatin1String("OIII")) return QStringLiteral("o3");
  return {};
}

// An unknown key is still drawn, as a single muted label, so a technique the table lacks does not
// vanish from the row.
TechniquePill::TechniquePill(const QString& key, QWidget* parent) : QFrame(parent), key_(key) {
  set_look(this, "component", QStringLiteral("technique-pill"));
  set_look(this, "technique", key);
  setFixedHeight(theme::text_height(theme::FONT_LABEL) + theme::SPACE_XS);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 0);
  const Technique* technique = find_technique(key);
  // Two segments get a gap of one pixel, to part names such as Ha and O3; the three letters of RGB
  // stand together.
  row->setSpacing(technique != nullptr && technique->segments.size() == 2 ? 1 : 0);
  if (technique != nullptr) {
    for (const Segment& segment : technique->segments) {
      auto* text = new QLabel(QLatin1String(segment.text), this);
      // Plain text keeps the label from reading its content as markup, which matters for the
      // unknown key shown further down.
      text->setTextFormat(Qt::PlainText);
      set_look(text, "techniqueTone", QLatin1String(segment.tone));
      row->addWidget(text);
    }
    setToolTip(QCoreApplication::translate("TechniquePill", technique->tooltip));
  } else {
    auto* text = new QLabel(key, this);
    text->setTextFormat(Qt::PlainText);
    set_look(text, "techniqueTone", QStringLiteral("muted"));
    row->addWidget(text);
    // Tooltips have no text format to set and Qt guesses rich text from the content, so the raw
    // key is escaped here.
    setToolTip(key.toHtmlEscaped());
  }
  const QString label = technique_label(key);
  setAccessibleName(label.isEmpty() ? key : label);
}

// The position of a key here is also the position of its button in buttons_ and of its label in
// the constructor, so the three lists must change together.
const std::vector<QString>& ProjectStatusSelector::statuses() {
  static const std::vector<QString> keys = {QStringLiteral("active"), QStringLiteral("inactive"),
                                            QStringLiteral("completed")};
  return keys;
}

ProjectStatusSelector::ProjectStatusSelector(QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this)) {
  set_look(this, "component", QStringLiteral("status-selector"));
  // In an exclusive group a click cannot uncheck the pill that is already checked, so once one is
  // checked the user always leaves exactly one checked.
  group_->setExclusive(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  static const std::array<const char*, 3> labels = {QT_TRANSLATE_NOOP("ProjectStatusSelector", "Active"),
                                                    QT_TRANSLATE_NOOP("ProjectStatusSelector", "Inactive"),
                                                    QT_TRANSLATE_NOOP("ProjectStatusSelector", "Completed")};
  for (size_t i = 0; i < statuses().size(); ++i) {
    auto* button = new QToolButton(this);
    const QString text = QCoreApplication::translate("ProjectStatusSelector", labels[i]);
    button->setText(text);
    button->setAccessibleName(text);
    button->setCheckable(true);
    set_look(button, "component", QStringLiteral("status-pill"));
    set_look(button, "status", statuses()[i]);
    group_->addButton(button);
    buttons_.push_back(button);
    row->addWidget(button);
    const QString key = statuses()[i];
    // Connected to clicked and not to toggled: clicked comes from the user, while setChecked in
    // set_status does not send it, so showing a status does not look like choosing one.
    connect(button, &QToolButton::clicked, this, [this, key] { emit changed(key); });
  }
}

void ProjectStatusSelector::set_status(const QString& status) {
  QToolButton* found = button(status);
  if (found == nullptr) return;
  // Silences the group's own signals during the change. Exclusivity does not depend on them, so
  // the previously checked pill is still released.
  const QSignalBlocker blocker(group_);
  found->setChecked(true);
}

QString ProjectStatusSelector::status() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->isChecked()) return statuses()[i];
  return {};
}

QToolButton* ProjectStatusSelector::button(const QString& status) const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (statuses()[i] == status) return buttons_[i];
  return nullptr;
}

ExposureBar::ExposureBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(18);
  setMinimumWidth(110);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Keeps 0 ≤ usable ≤ total whatever comes in. A total of 10 with a usable of 12 is stored as 10
// and 10, and negative values become 0. The total is not limited by largest, so the caller must
// pass the largest total of the list for the bar to stay within its track.
void ExposureBar::set_values(double total, double usable, double largest) {
  total_ = std::max(0.0, total);
  usable_ = std::min(total_, std::max(0.0, usable));
  largest_ = std::max(0.0, largest);
  update();
}

// With a track of 100, a total of 4 and a largest of 8, the bar is 50 wide. The early return
// avoids dividing by zero for an empty list.
double ExposureBar::recorded_width(double track_width) const {
  if (largest_ <= 0.0 || total_ <= 0.0) return 0.0;
  return track_width * total_ / largest_;
}

// A share of the recorded width: with the same 50 and a usable of 3 out of 4, it is 37.5.
double ExposureBar::usable_width(double track_width) const {
  if (largest_ <= 0.0 || total_ <= 0.0) return 0.0;
  return recorded_width(track_width) * usable_ / total_;
}

void ExposureBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Of the fixed height of 18 pixels, five are taken off above and below, which leaves a track 8
  // high, centred in the widget.
  const QRectF track = QRectF(rect()).adjusted(0, 5, -1, -5);
  const auto fill = [&painter](const QRectF& area, const QColor& colour) {
    QPainterPath path;
    path.addRoundedRect(area, 4, 4);
    painter.fillPath(path, colour);
  };
  fill(track, theme::SURFACE_ALT);
  const double recorded = recorded_width(track.width());
  if (recorded <= 0.0) return;
  QColor muted = theme::TEXT_MUTED;
  muted.setAlpha(78);
  // Painted from back to front: the track, then the recorded part in translucent grey, then the
  // usable part on top of it. Another order would hide the shorter bars.
  fill(QRectF(track.left(), track.top(), recorded, track.height()), muted);
  const double usable = usable_width(track.width());
  if (usable > 0.0) fill(QRectF(track.left(), track.top(), usable, track.height()), theme::ACCENT);
}

std::vector<std::string> fixed_analysis_profile_keys(const std::set<std::string>& line_keys) {
  std::vector<std::string> keys;
  for (const Profile& profile : profiles())
    if (offered(profile, line_keys)) keys.emplace_back(profile.key);
  return keys;
}

// For the lines Ha and OIII, "o3_focus" gives Ha disabled, OIII enabled, any line sufficing, and a
// coverage of 0.5. The fallback to balanced replaces the rules but not the name, which stays as
// the caller passed it.
ao::NightAnalysisOptions fixed_analysis_options(const std::string& key, const std::set<std::string>& line_keys,
                                                const std::string& name) {
  const Profile* profile = &find_profile(key);
  if (!offered(*profile, line_keys)) profile = &profiles().front();
  ao::Lines lines;
  // Going through the set keeps the lines in ascending key order.
  for (const std::string& line : line_keys)  // a set: ascending
    lines.emplace_back(line, ao::LineOption(profile->focus == nullptr || line == profile->focus));
  return ao::NightAnalysisOptions(name, profile->aggregate, profile->coverage, std::move(lines));
}

// Creates a pill for each profile of the table, in table order; set_context later hides those a
// night cannot use. The scope pills have no click handler of their own, since their state is read
// when a profile is clicked.
FixedAnalysisProfileSelector::FixedAnalysisProfileSelector(QWidget* parent)
    : QFrame(parent), profiles_(new QButtonGroup(this)), scopes_(new QButtonGroup(this)) {
  set_look(this, "component", QStringLiteral("profile-selector"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(8);
  auto* title = new QLabel(QCoreApplication::translate("FixedAnalysisProfileSelector", "Analysis profile"), this);
  set_look(title, "role", QStringLiteral("strong"));
  row->addWidget(title);
  profiles_->setExclusive(true);
  for (const Profile& profile : profiles()) {
    auto* button = new QToolButton(this);
    button->setText(label(QLatin1String(profile.key)));
    button->setCheckable(true);
    set_look(button, "component", QStringLiteral("analysis-profile-pill"));
    set_look(button, "profile", QLatin1String(profile.key));
    profiles_->addButton(button);
    profile_buttons_.push_back(button);
    row->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, button] { on_profile_clicked(button); });
  }
  row->addStretch(1);
  auto* apply = new QLabel(QCoreApplication::translate("FixedAnalysisProfileSelector", "Apply to"), this);
  set_look(apply, "tone", QStringLiteral("muted"));
  row->addWidget(apply);
  static const std::array<std::pair<const char*, const char*>, 2> scope_labels = {{
      {SCOPE_NIGHT, QT_TRANSLATE_NOOP("FixedAnalysisProfileSelector", "This night")},
      {SCOPE_PROJECT, QT_TRANSLATE_NOOP("FixedAnalysisProfileSelector", "Entire project")},
  }};
  scopes_->setExclusive(true);
  for (const auto& [key, text] : scope_labels) {
    auto* button = new QToolButton(this);
    button->setText(QCoreApplication::translate("FixedAnalysisProfileSelector", text));
    button->setCheckable(true);
    set_look(button, "component", QStringLiteral("analysis-scope-pill"));
    set_look(button, "scope", QLatin1String(key));
    scopes_->addButton(button);
    scope_buttons_.push_back(button);
    row->addWidget(button);
  }
  // One scope is checked from the start, so a profile click applies to the night unless the user
  // picks the project.
  scope_buttons_.front()->setChecked(true);
}

QString FixedAnalysisProfileSelector::label(const QString& key) const {
  for (const Profile& profile : profiles())
    if (key == QLatin1String(profile.key))
      return QCoreApplication::translate("FixedAnalysisProfileSelector", profile.label);
  return key;
}

// Must run before a profile click can have an effect, because it stores the session. The scope
// choice is left as the user set it.
void FixedAnalysisProfileSelector::set_context(int64_t session_id, const std::set<std::string>& line_keys,
                                               const ao::NightAnalysisOptions& options) {
  session_id_ = session_id;
  line_keys_ = line_keys;
  std::optional<size_t> match;
  for (size_t i = 0; i < profiles().size(); ++i) {
    const Profile& profile = profiles()[i];
    const bool shown = offered(profile, line_keys);
    profile_buttons_[i]->setVisible(shown);
    // The first match wins. A night with Ha alone gives the same options under balanced and
    // ha_focus, and balanced is checked because it comes first. Later rows still pass through the
    // loop so that their visibility is set.
    if (!shown || match) continue;
    const QString name = label(QLatin1String(profile.key));
    if (matches(fixed_analysis_options(profile.key, line_keys, name.toStdString()), options, line_keys)) match = i;
  }
  // Lifted so that no pill at all may be checked.
  profiles_->setExclusive(false);
  // setChecked does not send clicked, so showing a night's profile does not request it anew.
  for (size_t i = 0; i < profile_buttons_.size(); ++i) profile_buttons_[i]->setChecked(match && *match == i);
  profiles_->setExclusive(true);
}

QString FixedAnalysisProfileSelector::checked_profile() const {
  for (size_t i = 0; i < profile_buttons_.size(); ++i)
    if (profile_buttons_[i]->isChecked()) return QLatin1String(profiles()[i].key);
  return {};
}

QToolButton* FixedAnalysisProfileSelector::profile_button(const QString& key) const {
  for (size_t i = 0; i < profile_buttons_.size(); ++i)
    if (key == QLatin1String(profiles()[i].key)) return profile_buttons_[i];
  return nullptr;
}

QToolButton* FixedAnalysisProfileSelector::scope_button(const QString& scope) const {
  for (QToolButton* button : scope_buttons_)
    if (button->property("scope").toString() == scope) return button;
  return nullptr;
}

// Does nothing until set_context has named a night. The key and scope are read back from the
// properties the constructor put on the pills, and the checked pill is not evidence that the
// profile was applied: that is left to the receiver of the signal.
void FixedAnalysisProfileSelector::on_profile_clicked(QToolButton* button) {
  if (!session_id_) return;
  const QString key = button->property("profile").toString();
  QString scope = QLatin1String(SCOPE_NIGHT);
  for (QToolButton* candidate : scope_buttons_)
    if (candidate->isChecked()) scope = candidate->property("scope").toString();
  emit profile_requested(*session_id_, key, scope);
}

}  // namespace corvane::ui::projects
