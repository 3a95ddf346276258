/*
 * Shows the observing nights of the catalogue as a year calendar with one card per capture block
 * of the chosen night, and carries out the edits asked for there. Data comes in through reload(),
 * on a CatalogueRead once bind_tasks() has run and directly otherwise, and lands in show_data(),
 * which rebuilds the indexes by id and by night and picks the night to show. show_day() builds the
 * cards and select_session() keeps card and calendar selection in step. Edits to a single block go
 * through write_block(), which refreshes the open night in place when its set of blocks is
 * unchanged; bulk assignments, filters and merges reload everything.
 */
#include "ui/nights/nights_page.hpp"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <algorithm>
#include <any>
#include <set>
#include <tuple>

#include "domain/nights/session_assignment.hpp"
#include "domain/nights/session_merge.hpp"
#include "domain/nights/session_merge_undo.hpp"
#include "domain/reference/equipment.hpp"
#include "domain/reference/filters.hpp"
#include "domain/reference/sites.hpp"
#include "domain/reference/target_identification.hpp"
#include "domain/text/quantities.hpp"
#include "domain/volumes/capture_purpose.hpp"
#include "ui/equipment/filter_assignment_dialog.hpp"
#include "ui/equipment/filter_dialog.hpp"
#include "ui/guide/tours.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/nights/assignment_dialog.hpp"
#include "ui/nights/session_merge_dialog.hpp"
#include "ui/nights/target_dialog.hpp"
#include "ui/overview/activity_heatmap.hpp"
#include "ui/tasks/catalogue_read.hpp"
#include "ui/window/fill.hpp"
#include "util/log.hpp"

namespace corvane::ui::nights {

using window::fill;

namespace {

const log::Logger& logger() {
  static const log::Logger instance("corvane.ui.nights");
  return instance;
}

// Looks texts up in the "NightsPage" context. The overload with a count also puts the number in
// place of %n and lets the translation pick the plural form.
QString tx(const char* source) { return QCoreApplication::translate("NightsPage", source); }
QString tx(const char* source, int64_t count) {
  return QCoreApplication::translate("NightsPage", source, nullptr, static_cast<int>(count));
}

QString q(const std::string& text) { return QString::fromStdString(text); }

// Marked for translation here and looked up later by nothing_changed(), since a lookup at
// namespace scope would run before any translator is installed.
constexpr const char* NOTHING_CHANGED =
    QT_TRANSLATE_NOOP("NightsPage", "Nothing was changed. The details are in the log.\n\n{error}");

// The error's own text.
QString own_text(const std::exception_ptr& error) {
  // An exception_ptr can't be inspected directly, so it is thrown again and caught by type.
  // Anything that is not a std::exception carries no text to show and gets the fixed wording.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

QString nothing_changed(const QString& error) { return fill(tx(NOTHING_CHANGED), {{QStringLiteral("error"), error}}); }

// Keeps the order of the query and pairs each id with its name, in the shape the cards' choosers
// take.
Choices setup_choices_of(const std::vector<corvane::equipment::SetupUsage>& setups) {
  Choices out;
  for (const corvane::equipment::SetupUsage& setup : setups) out.emplace_back(setup.setup_id, q(setup.name));
  return out;
}

Choices site_choices_of(const std::vector<corvane::sites::SiteUsage>& sites) {
  Choices out;
  for (const corvane::sites::SiteUsage& site : sites) out.emplace_back(site.site_id, q(site.name));
  return out;
}

// Copies the blocks that are not auxiliary. Merging works on these, so an auxiliary block neither
// counts towards a possible merge nor appears in the merge dialog.
std::vector<NightSummary> non_auxiliary(const std::vector<NightSummary>& blocks) {
  std::vector<NightSummary> out;
  for (const NightSummary& block : blocks)
    if (!block.is_auxiliary()) out.push_back(block);
  return out;
}

std::vector<int64_t> ids_of(const std::vector<NightSummary>& blocks) {
  std::vector<int64_t> ids;
  for (const NightSummary& block : blocks) ids.push_back(block.session_id);
  return ids;
}

// True when a non-auxiliary block misses its target, setup or site. One missing answer is enough,
// while an auxiliary block is never reported, whatever it lacks.
bool lacks_an_answer(const NightSummary& block) {
  return !block.is_auxiliary() && (!block.project_name || !block.setup_id || !block.site_id);
}

}  // namespace

// Fills everything show_data() needs from one session. The dossiers are left out: show_day() reads
// them for the one night it opens.
NightsData read_nights(db::Session& session) {
  NightsData data;
  data.summaries = night_summaries::night_summaries(session);
  data.activity = activity::session_activity(session);
  data.setups = setup_choices_of(corvane::equipment::setups(session));
  data.sites = site_choices_of(corvane::sites::inventory(session));
  data.outstanding = session_assignment::outstanding_blocks(session);
  return data;
}

// The small counterpart of read_nights() for refreshing one night in place. Summaries and activity
// are limited to that night, and the dossiers are read for exactly the summaries found.
NightData read_night(db::Session& session, const std::string& night) {
  NightData data;
  const std::vector<std::string> days{night};
  data.summaries = night_summaries::night_summaries(session, days);
  data.dossiers = night_summaries::session_dossiers(session, ids_of(data.summaries));
  data.activity = activity::session_activity(session, days);
  // Asked without the night, as in read_nights(), because the line above the calendar counts
  // outstanding blocks across the catalogue.
  data.outstanding = session_assignment::outstanding_blocks(session);
  return data;
}

// Counts distinct targets, all blocks and the auxiliary exposures. Two blocks of M 31 with 0 and 2
// auxiliary lights and an auxiliary block with 5 give 1 target, 3 capture blocks and 7 auxiliary
// exposures.
QString night_summary_line(const std::vector<NightSummary>& blocks) {
  std::vector<std::string> targets;
  int64_t auxiliary = 0;
  for (const NightSummary& block : blocks) {
    // Added before the skip below, so auxiliary lights inside a block with a target count as well.
    auxiliary += block.auxiliary_lights;
    if (block.is_auxiliary() || !block.project_name) continue;
    // A linear search is enough for the few targets of one night and counts a target once however
    // many blocks it has.
    if (std::find(targets.begin(), targets.end(), *block.project_name) == targets.end())
      targets.push_back(*block.project_name);
  }
  return fill(tx("{targets} · {blocks} · {auxiliary}"),
              {{QStringLiteral("targets"), tx("%n targets", static_cast<int64_t>(targets.size()))},
               {QStringLiteral("blocks"), tx("%n capture blocks", static_cast<int64_t>(blocks.size()))},
               {QStringLiteral("auxiliary"), tx("%n auxiliary exposures", auxiliary)}});
}

// ---------------------------------------------------------------------------------------------

NightsPage::NightsPage(QWidget* parent, std::shared_ptr<db::Engine> engine)
    : PageOf(parent), engine_(std::move(engine)) {
  // Carries the outcome of the bulk, filter and merge actions, through its failed and finished
  // signals.
  work_ = new kit::WorkReporter(this);
  model_ = new kit::RecordTableModel({}, {}, {}, {}, this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 24);
  layout->setSpacing(16);
  header_ = new kit::PageHeader(tx("Sessions"),
                                tx("Choose an observing night from the year. Target and auxiliary capture blocks stay "
                                   "visible separately below."),
                                this, tx("Observing archive"));
  layout->addWidget(header_);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  outstanding_ = kit::label({}, QStringLiteral("caption"));
  actions->addWidget(outstanding_, 1);
  // Takes the room while the count line is hidden, so the buttons stay together at the right.
  actions->addStretch(1);
  assign_ = new QPushButton(tx("Assign setups and sites…"), this);
  assign_->setToolTip(tx("One choice per rig and per place, applied to every capture block that carries it."));
  assign_->setProperty(guide::ANCHOR_PROPERTY, QStringLiteral("nights.assign"));
  filter_ = new QPushButton(tx("Assign a filter…"), this);
  filter_->setToolTip(
      tx("For sessions whose header names no filter, or the wrong one: say which filter they were "
         "shot through. Kept in CORVANE; no file is changed."));
  merge_ = new QPushButton(tx("Merge capture blocks…"), this);
  merge_->setToolTip(
      tx("Put capture blocks of the open night back together when one night came out as several. Can "
         "be undone."));
  // A fixed size policy and top alignment keep the buttons at their own size when the count line
  // beside them wraps or grows.
  for (QPushButton* button : {assign_, filter_, merge_}) {
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    actions->addWidget(button, 0, Qt::AlignTop);
  }
  layout->addLayout(actions);
  connect(assign_, &QPushButton::clicked, this, &NightsPage::assign_in_bulk);
  connect(filter_, &QPushButton::clicked, this, &NightsPage::assign_filter_to_sessions);
  connect(merge_, &QPushButton::clicked, this, &NightsPage::merge_blocks_of_night);

  calendar_ = new overview::YearHeatmap(tx("Observing nights"),
                                        tx("Green nights have target, setup and site assigned for every capture "
                                           "block. Red marks an incomplete night."),
                                        this, true);
  connect(calendar_, &overview::YearHeatmap::day_activated, this, &NightsPage::activate_day);
  layout->addWidget(calendar_);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Lets the content follow the width of the viewport; without it the panel would stay at its own
  // size hint.
  scroll_->setWidgetResizable(true);
  scroll_->setProperty("component", QStringLiteral("session-detail-scroll"));
  auto* content = new QWidget(scroll_);
  auto* content_layout = new QVBoxLayout(content);
  content_layout->setContentsMargins(0, 0, 0, 0);
  auto* selection = new QFrame(content);
  selection->setObjectName(QStringLiteral("sessionSelection"));
  auto* panel = new QVBoxLayout(selection);
  panel->setContentsMargins(16, 16, 16, 16);
  panel->setSpacing(12);
  panel->addWidget(kit::label(tx("SELECTED NIGHT"), QStringLiteral("eyebrow"), QStringLiteral("accent")));
  title_ = new QLabel(selection);
  title_->setObjectName(QStringLiteral("sessionSelectionTitle"));
  // Plain text, so that nothing in the title is taken for markup.
  title_->setTextFormat(Qt::PlainText);
  panel->addWidget(title_);
  summary_ = kit::label({}, QStringLiteral("secondary"));
  panel->addWidget(summary_);
  panel->addWidget(kit::label(tx("Capture timeline"), QStringLiteral("strong")));
  panel->addWidget(
      kit::label(tx("Times use the assigned site's local time. Capture blocks without a site remain in UTC."),
                 QStringLiteral("body"), QStringLiteral("muted")));
  timeline_ = new NightCaptureTimeline(selection);
  panel->addWidget(timeline_);
  // Filled by show_day() and emptied by clear_cards(). It stands above the stretch added next,
  // which keeps a short list of cards at the top of the panel.
  cards_ = new QVBoxLayout;
  cards_->setSpacing(8);
  panel->addLayout(cards_);
  panel->addStretch(1);
  content_layout->addWidget(selection);
  scroll_->setWidget(content);
  layout->addWidget(scroll_, 1);

  // The state before any data has landed: no buttons, no count and no selection. It has to come
  // last, because these calls use the labels, the timeline and the card layout built above.
  show_assignment_offer(0, false);
  merge_->setEnabled(false);
  show_empty_selection();
}

// Opens the process-wide catalogue on first use when the constructor was given no engine, and
// keeps it from then on.
std::shared_ptr<db::Engine> NightsPage::engine() {
  if (!engine_) engine_ = db::init();
  return engine_;
}

// The number of capture blocks loaded, not of nights. It stays 0 until show_data() has filled the
// model.
int NightsPage::count() const { return model_->rowCount(); }

// Takes effect for cards built afterwards, as show_day() hands the value to each new card; the
// cards on screen are not touched here.
void NightsPage::set_talix_enabled(bool enabled) { talix_ = enabled; }

// Switches the page from direct reads to reads run by the task controller. A null runtime or the
// one already bound changes nothing, so calling it again is harmless; a different runtime replaces
// the reader.
void NightsPage::bind_tasks(task_controller::TaskController* runtime, const window::ShowTask&) {
  if (!runtime || runtime == runtime_) return;
  runtime_ = runtime;
  delete reader_;
  // The engine is fetched here, when the lambda is made, and captured by value. The job therefore
  // works without touching the page, which belongs to the GUI thread.
  reader_ = new tasks::CatalogueRead(
      runtime,
      [engine = engine()]() -> std::any {
        return db::session_scope(engine, [](db::Session& session) { return read_nights(session); });
      },
      this);
  connect(reader_, &tasks::CatalogueRead::loaded, this, [this](const std::any& values) {
    loading_ = false;
    // The pointer form of any_cast gives null for another type instead of throwing, so a result
    // that is not NightsData is ignored.
    if (const auto* data = std::any_cast<NightsData>(&values)) show_data(*data);
  });
  // What is on screen stays as it was. The remembered wishes are dropped, so that a later,
  // unrelated reload does not suddenly jump to an old night or block.
  connect(reader_, &tasks::CatalogueRead::failed, this, [this](const QString& error) {
    loading_ = false;
    pending_show_.reset();
    pending_day_.reset();
    logger().warning("reading the observing nights failed: " + error.toStdString());
  });
}

// With a reader the call returns before the data is there and show_data() runs later; without one
// the data is shown before it returns. Callers that need to land on a certain night use
// reload_then_show() instead of selecting after the call.
void NightsPage::reload() {
  if (reader_) {
    // While this is set, show_session() remembers an id it cannot find yet instead of dropping it.
    loading_ = true;
    reader_->request();
    // A runtime that takes no more work sends nothing; nothing will land.
    if (!reader_->in_flight()) loading_ = false;
    return;
  }
  show_data(read([](db::Session& session) { return read_nights(session); }));
}

// The wishes must be stored before reload(), because without a reader show_data() runs inside that
// call and consumes them.
void NightsPage::reload_then_show(const std::optional<QString>& night, std::optional<int64_t> preferred) {
  pending_day_ = night;
  pending_preferred_ = preferred;
  reload();
}

// Replaces all that the page holds. The night shown is the one asked for if it still exists, else
// the night of the selected block, else that of the first summary. With block 7 selected and still
// present, its night stays open; if 7 is gone, the first summary decides.
void NightsPage::show_data(const NightsData& data) {
  show_assignment_offer(data.outstanding, !data.summaries.empty());
  // Stored before any night is shown, since show_day() passes both lists to the cards it builds.
  setup_choices_ = data.setups;
  site_choices_ = data.sites;

  dossiers_.clear();
  model_->set_records(kit::records(data.summaries));
  records_.clear();
  records_by_date_.clear();
  for (const NightSummary& summary : data.summaries) {
    records_[summary.session_id] = summary;
    // A block without a night is filed under the empty string, the same key the lookups elsewhere
    // derive from a missing night, so it can still be opened.
    records_by_date_[q(summary.night.value_or(std::string()))].push_back(summary);
  }
  calendar_->set_records(data.activity);

  // Taken and cleared in one step, so a wish counts for one load and cannot steer the next.
  const std::optional<QString> day = std::exchange(pending_day_, std::nullopt);
  const std::optional<int64_t> preferred = std::exchange(pending_preferred_, std::nullopt);
  if (day && records_by_date_.contains(*day)) {
    show_day(*day, preferred);
  } else if (data.summaries.empty()) {
    selected_.reset();
    clear_cards();
    shown_day_.reset();
    merge_->setEnabled(false);
    show_empty_selection();
  } else {
    const int64_t chosen = selected_ && records_.contains(*selected_) ? *selected_ : data.summaries.front().session_id;
    show_day(q(records_.at(chosen).night.value_or(std::string())), chosen);
  }

  // Comes after the choice of night above, so a block asked for during loading wins over it. If
  // the block is not in the new data either, the request ends here, unless another load has begun.
  if (const std::optional<int64_t> asked = std::exchange(pending_show_, std::nullopt)) show_session(*asked);
  emit loaded();
}

// The buttons depend on whether there are any blocks, the count line also on whether something is
// missing. With 3 outstanding the line appears; with 0 it is emptied and hidden and the buttons
// stay.
void NightsPage::show_assignment_offer(int64_t outstanding, bool populated) {
  for (QPushButton* button : {assign_, filter_, merge_}) button->setVisible(populated);
  outstanding_->setText(outstanding > 0 ? fill(tx("Capture blocks still without a setup or a site: {count}"),
                                               {{QStringLiteral("count"), QString::number(outstanding)}})
                                        : QString());
  outstanding_->setVisible(populated && outstanding > 0);
}

// Opens the night of a block, selects it and scrolls to its card. An unknown id is kept for the
// running load, or ignored when nothing is loading.
void NightsPage::show_session(int64_t session_id) {
  const auto found = records_.find(session_id);
  if (found == records_.end()) {
    if (loading_) pending_show_ = session_id;
    return;
  }
  show_day(q(found->second.night.value_or(std::string())), session_id);
  // The card can be missing although the record is known, because show_day() skips a block whose
  // dossier was not found.
  if (SessionBlock* card = blocks_.contains(session_id) ? blocks_.at(session_id) : nullptr) {
    if (QWidget* content = scroll_->widget()) {
      // The cards were only just added, so the layout is made to place them now; otherwise
      // scrolling would go by positions not yet set.
      if (content->layout()) content->layout()->activate();
    }
    scroll_->ensureWidgetVisible(card);
  }
}

// Prefers the first block that still lacks a target, setup or site, so clicking an incomplete
// night leads to the work left. A complete night falls back to the first session of its activity.
void NightsPage::activate_day(const QString& night, const activity::SessionActivity& day) {
  const auto found = records_by_date_.find(night);
  std::optional<int64_t> preferred;
  if (found != records_by_date_.end()) {
    for (const NightSummary& block : found->second) {
      if (lacks_an_answer(block)) {
        preferred = block.session_id;
        break;
      }
    }
  }
  if (!preferred && !day.session_ids.empty()) preferred = day.session_ids.front();
  show_day(night, preferred);
}

// A card can be the sender of the signal that led here, for instance when its setup change ends in
// a direct reload. Deleting it at once would destroy it during its own signal, so it is hidden now
// and deleted from the event loop.
void NightsPage::clear_cards() {
  for (auto& [id, card] : blocks_) {
    cards_->removeWidget(card);
    card->hide();
    card->deleteLater();
  }
  blocks_.clear();
}

// Builds the cards of one night afresh and selects `preferred`, or the first block when that is
// absent or belongs to another night. A night without blocks shows the empty selection and leaves
// no night open for merging.
void NightsPage::show_day(const QString& night, std::optional<int64_t> preferred) {
  const auto found = records_by_date_.find(night);
  const std::vector<NightSummary> blocks =
      found == records_by_date_.end() ? std::vector<NightSummary>{} : found->second;
  clear_cards();
  shown_day_ = blocks.empty() ? std::nullopt : std::optional<QString>(night);
  merge_->setEnabled(can_merge_or_undo(blocks));
  if (blocks.empty()) {
    show_empty_selection();
    return;
  }
  show_day_heading(night, blocks);
  // The dossiers are read now, later than the summaries, so the two can differ when the catalogue
  // changed in between.
  dossiers_ = read([&](db::Session& session) { return night_summaries::session_dossiers(session, ids_of(blocks)); });
  timeline_->set_records(blocks, dossiers_);

  int number = 0;
  for (const NightSummary& block : blocks) {
    ++number;
    const auto dossier = dossiers_.find(block.session_id);
    // A block that vanished between the two reads gets no card; the numbers do not close up.
    if (dossier == dossiers_.end()) continue;
    auto* card = new SessionBlock(number, block, dossier->second, setup_choices_, site_choices_, nullptr, talix_);
    connect(card, &SessionBlock::activated, this, [this](qint64 id) { select_session(id); });
    connect(card, &SessionBlock::target_requested, this, [this](qint64 id) { assign_selected_target(id); });
    connect(card, &SessionBlock::purpose_requested, this, [this](qint64 id) { toggle_capture_purpose(id); });
    connect(card, &SessionBlock::setup_changed, this,
            [this](qint64 id, std::optional<qint64> setup) { assign_setup(id, setup); });
    connect(card, &SessionBlock::site_changed, this,
            [this](qint64 id, std::optional<qint64> site) { assign_site(id, site); });
    cards_->addWidget(card);
    blocks_[block.session_id] = card;
  }

  const bool here = preferred && std::any_of(blocks.begin(), blocks.end(),
                                             [&](const NightSummary& block) { return block.session_id == *preferred; });
  select_session(here ? *preferred : blocks.front().session_id);
}

// Marks a block as selected on the page, in the calendar and on the cards. The cards must exist
// already, which is why show_day() calls this last. An unknown id leaves the selection alone.
void NightsPage::select_session(int64_t session_id) {
  const auto found = records_.find(session_id);
  if (found == records_.end()) return;
  selected_ = session_id;
  calendar_->select_date(q(found->second.night.value_or(std::string())));
  for (auto& [id, card] : blocks_) card->set_selected(id == session_id);
}

void NightsPage::show_day_heading(const QString& night, const std::vector<NightSummary>& blocks) {
  summary_->setText(night_summary_line(blocks));
  summary_->show();
  title_->setText(q(quantities::long_date(night.toStdString())));
}

// Clears cards, heading and timeline together, so nothing of the previous night remains beside the
// title.
void NightsPage::show_empty_selection() {
  clear_cards();
  title_->setText(tx("No session selected"));
  summary_->clear();
  summary_->hide();
  timeline_->set_records({}, {});
}

// Two non-auxiliary blocks can be merged, which needs no query; none means nothing to offer. One
// science block beside three auxiliary ones counts as one, so there the merge history decides.
bool NightsPage::can_merge_or_undo(const std::vector<NightSummary>& blocks) {
  const std::vector<NightSummary> candidates = non_auxiliary(blocks);
  if (candidates.size() >= 2) return true;
  if (candidates.empty()) return false;
  // One block left: offered only when an earlier merge kept it and can be taken back.
  return !read([&](db::Session& session) {
            return session_merge_undo::records(session, std::vector<int64_t>{candidates.front().session_id});
          }).empty();
}

// Updates the open night without rebuilding its cards. It returns false when the stored night no
// longer matches the screen, and the caller then reloads. With cards 4 and 7 on screen and only 4
// read back, the answer is false.
bool NightsPage::refresh_night(const QString& night) {
  const NightData data = read([&](db::Session& session) { return read_night(session, night.toStdString()); });
  std::set<int64_t> read_ids;
  for (const NightSummary& summary : data.summaries) read_ids.insert(summary.session_id);
  std::set<int64_t> shown_ids;
  for (const auto& [id, card] : blocks_) shown_ids.insert(id);
  if (read_ids != shown_ids) return false;
  // Checked up front because the loop over the cards below uses at(), which would throw for a
  // missing dossier.
  for (const int64_t id : read_ids)
    if (!data.dossiers.contains(id)) return false;
  // The last of the checks, as update_day() may already change the calendar. The page's own
  // records are replaced only after all of them have passed.
  if (data.activity.size() != 1 || !calendar_->update_day(data.activity.front())) return false;

  for (const NightSummary& summary : data.summaries) records_[summary.session_id] = summary;
  records_by_date_[night] = data.summaries;
  dossiers_ = data.dossiers;
  show_day_heading(night, data.summaries);
  timeline_->set_records(data.summaries, dossiers_);
  for (const NightSummary& summary : data.summaries)
    blocks_.at(summary.session_id)->refresh(summary, dossiers_.at(summary.session_id));
  show_assignment_offer(data.outstanding, !records_.empty());
  return true;
}

// Tries the in-place refresh first and falls back to a full reload. Either way the rest of the
// application hears of the change.
void NightsPage::assignment_made(int64_t session_id) {
  const auto found = records_.find(session_id);
  if (found == records_.end() || !refresh_night(q(found->second.night.value_or(std::string())))) reload();
  emit changed();
}

// The common path of every change to a single block: select it, run `change` in a session, then
// refresh. Despite its name, read() carries the write here.
template <class F>
void NightsPage::write_block(int64_t session_id, F&& change) {
  select_session(session_id);
  try {
    read(std::forward<F>(change));
  } catch (...) {
    // The write was rolled back: the card shows what is stored, not the refused choice.
    if (const auto card = blocks_.find(session_id); card != blocks_.end())
      card->second->refresh(card->second->record(), card->second->dossier());
    // The application's handler says why, from the event loop rather than from inside the
    // chooser or button that asked for the write.
    QMetaObject::invokeMethod(
        this, [error = std::current_exception()] { std::rethrow_exception(error); }, Qt::QueuedConnection);
    return;
  }
  // Outside the try block, so an error while refreshing is not treated as a refused write.
  assignment_made(session_id);
}

void NightsPage::assign_setup(int64_t session_id, std::optional<int64_t> setup_id) {
  write_block(session_id,
              [&](db::Session& session) { corvane::equipment::assign_setup(session, session_id, setup_id); });
}

void NightsPage::assign_site(int64_t session_id, std::optional<int64_t> site_id) {
  write_block(session_id, [&](db::Session& session) { corvane::sites::assign_site(session, session_id, site_id); });
}

// Flips the purpose according to the record held by the page: an auxiliary block becomes
// "science", any other becomes "auxiliary".
void NightsPage::toggle_capture_purpose(int64_t session_id) {
  const auto found = records_.find(session_id);
  if (found == records_.end()) return;
  const std::string purpose = found->second.is_auxiliary() ? "science" : "auxiliary";
  write_block(session_id,
              [&](db::Session& session) { capture_purpose::set_session_purpose(session, session_id, purpose); });
}

// Asks for a target by dialog and stores it. Nothing is written when the query yields no
// candidate, the dialog is cancelled or the name is empty.
void NightsPage::assign_selected_target(int64_t session_id) {
  select_session(session_id);
  const std::optional<target_identification::SessionCandidate> candidate =
      read([&](db::Session& session) { return target_identification::unattributed_session(session, session_id); });
  if (!candidate) return;
  TargetDialog dialog(*candidate, this);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  const std::optional<QString> name = dialog.selected_name();
  if (!name || name->isEmpty()) return;
  const std::string target = name->toStdString();
  write_block(session_id,
              [&](db::Session& session) { target_identification::assign_session(session, session_id, target); });
}

// The dialog only collects choices; the writing happens here, with setups and sites applied
// together in one call. Groups left at "Keep as is" are not in the maps and so are not touched.
void NightsPage::assign_in_bulk() {
  AssignmentsDialog dialog(this, engine());
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  const session_assignment::SetupChoices setups = dialog.setup_choices();
  const session_assignment::SiteChoices places = dialog.site_choices();
  session_assignment::AssignmentResult result;
  try {
    result = read([&](db::Session& session) { return session_assignment::apply(session, setups, places); });
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logger().error("assigning setups and sites in bulk failed", error);
    emit work_->failed(tx("The assignment was not carried out"), nothing_changed(own_text(error)));
    return;
  }
  // A bulk change can reach blocks of many nights, so refreshing the open night alone would leave
  // the calendar and the other records out of date.
  reload();
  emit changed();
  emit work_->finished(fill(tx("Setups assigned: {setups} · Sites assigned: {sites}"),
                            {{QStringLiteral("setups"), QString::number(result.setup_blocks)},
                             {QStringLiteral("sites"), QString::number(result.site_blocks)}}));
}

// Offers all loaded blocks, not just those of the open night. No chosen filter means that the
// sessions go back to the filter in their headers.
void NightsPage::assign_filter_to_sessions() {
  std::vector<NightSummary> blocks;
  for (const auto& [id, summary] : records_) blocks.push_back(summary);
  if (blocks.empty()) return;
  const auto key = [](const NightSummary& s) {
    return std::tuple(s.night.value_or(std::string()), s.project_name.value_or(std::string()), s.session_id);
  };
  // Compares night, target and id in descending order, so with ISO dates the latest night comes
  // first: 2024-01-05 stands before 2024-01-02. Blocks without a night have an empty key and come
  // last.
  std::stable_sort(blocks.begin(), blocks.end(),
                   [&](const NightSummary& a, const NightSummary& b) { return key(a) > key(b); });
  QStringList names;
  for (const filters::FilterUsage& usage : read([](db::Session& session) { return filters::filter_usage(session); }))
    if (!usage.raw_name.empty()) names.append(q(usage.raw_name));

  // make_filter() sets this while the dialog is open. A filter made there is stored at once, so
  // leaving by cancel, empty selection or error must still announce a change.
  filter_made_ = false;
  equipment::FilterAssignmentDialog dialog(blocks, names, this, [this] { return make_filter(); });
  if (kit::exec_dialog(dialog) != QDialog::Accepted) {
    if (filter_made_) emit changed();
    return;
  }
  const std::vector<int64_t> ids = dialog.selected_session_ids();
  const std::optional<QString> chosen = dialog.chosen_filter();
  if (ids.empty()) {
    if (filter_made_) emit changed();
    return;
  }
  try {
    read([&](db::Session& session) {
      if (chosen) {
        filters::assign_to_sessions(session, ids, chosen->toStdString());
      } else {
        filters::clear_override(session, ids);
      }
    });
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logger().error("assigning a filter to sessions failed", error);
    emit work_->failed(tx("The filter was not assigned"), nothing_changed(q(db::describe(error))));
    // A filter made by hand meanwhile was stored all the same.
    if (filter_made_) emit changed();
    return;
  }
  reload();
  emit changed();
  const auto count = static_cast<int64_t>(ids.size());
  // The count goes in before the filter name, so a name that happens to contain %n is shown as it
  // is.
  const QString done = chosen ? fill(tx("Filter “{filter}” set for %n sessions", count), {{QStringLiteral("filter"), *chosen}})
                              : tx("%n sessions go by their headers again", count);
  emit work_->finished(done + QStringLiteral(". ") +
                       tx("Changed filters need reassessment. Manual decisions have been kept."));
}

// Called by the assignment dialog to create a filter in the middle of its own run. Returns the
// stored name, or none when the person cancels or the name exists already.
std::optional<QString> NightsPage::make_filter() {
  QStringList taken;
  for (const filters::FilterUsage& usage : read([](db::Session& session) { return filters::filter_usage(session); }))
    if (!usage.raw_name.empty()) taken.append(q(usage.raw_name));
  equipment::FilterDialog dialog(filters::FilterUsage{}, this, true, taken);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return std::nullopt;
  const std::string name = filters::clean_name(dialog.filter_name().toStdString());
  const filters::Description description = dialog.result_values();
  db::FilterDefinition made;
  try {
    // The record handed back supplies the name to return, so the dialog gets the name as stored
    // rather than as typed.
    made = read([&](db::Session& session) { return filters::create_filter(session, name, description); });
  } catch (const filters::FilterExists&) {
    return std::nullopt;
  }
  filter_made_ = true;
  return q(made.raw_name);
}

// Merges blocks of the open night or takes an earlier merge back; the dialog decides which.
// Auxiliary blocks are left out of both.
void NightsPage::merge_blocks_of_night() {
  if (!shown_day_) return;
  const std::vector<NightSummary>& day_blocks = records_by_date_[*shown_day_];
  const std::vector<NightSummary> blocks = non_auxiliary(day_blocks);
  if (blocks.empty() || !can_merge_or_undo(day_blocks)) return;
  const std::vector<int64_t> ids = ids_of(blocks);
  const std::vector<session_merge::MergeRecord> history =
      read([&](db::Session& session) { return session_merge_undo::records(session, ids); });
  // The dialog gets functions instead of finished plans, because the plan depends on the blocks or
  // the batch picked in it. Each call reads in a session of its own.
  const MergePlanner planner = [this](int64_t kept, const std::vector<int64_t>& sources) {
    return read([&](db::Session& session) { return session_merge::plan(session, kept, sources); });
  };
  const UndoPlanner undo_planner = [this](const std::string& batch) {
    return read([&](db::Session& session) { return session_merge_undo::plan_undo(session, batch); });
  };
  SessionMergeDialog dialog(blocks, planner, history, this, undo_planner);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;

  const QString day = *shown_day_;
  const std::optional<std::string> undo = dialog.undo_requested();
  // An undo takes precedence and leaves no kept block. With neither an undo nor a kept block there
  // is nothing to carry out.
  const std::optional<int64_t> kept = undo ? std::nullopt : dialog.target_id();
  if (!undo && !kept) return;
  const std::vector<int64_t> sources = dialog.source_ids();
  try {
    read([&](db::Session& session) {
      if (undo) {
        session_merge_undo::undo(session, *undo);
      } else {
        session_merge::merge(session, *kept, sources);
      }
    });
  } catch (const session_merge::MergeBlocked& blocked) {
    QStringList reasons;
    for (const std::string& key : blocked.blockers()) reasons.append(blocker_text(q(key)));
    emit work_->failed(tx("The capture blocks were not merged"), reasons.join(QLatin1Char('\n')));
    return;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logger().error("merging capture blocks failed", error);
    emit work_->failed(tx("The capture blocks were not merged"), nothing_changed(q(db::describe(error))));
    return;
  }
  // The kept block is also the fallback selection in show_data() should the night itself not be
  // found. After an undo there is none, so the first block of the night is selected.
  if (kept) selected_ = kept;
  reload_then_show(day, kept);
  emit changed();
  emit work_->finished(undo ? tx("The merge was undone") : tx("Capture blocks merged"));
}

// Registers how the page is made. Without a runtime in the context the page is still usable and
// reads the catalogue directly; the catalogue itself is opened on first use.
void add_nights_workspace(window::Workspaces& workspaces) {
  workspaces.add(window::Section::NIGHTS, [](const window::PageContext& context, QWidget* parent) -> window::Page* {
    auto* page = new NightsPage(parent);
    if (context.runtime) page->bind_tasks(context.runtime, context.show_task);
    return page;
  });
}

}  // namespace corvane::ui::nights
