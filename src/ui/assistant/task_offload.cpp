/*
 * Runs an assistant task that parks the working copies of finished stacking runs in a folder the
 * user picks. The base class drives it through the overrides below. read_finding lists the runs;
 * the chosen keys and folder then go to plan_job, whose job builds a plan inside a database
 * session. adopt_plan takes that plan over and words it for display, and move_job hands a copy of
 * it to the job that moves the files. Planning job and task share built_, which the job fills and
 * adopt_plan empties, so adopt_plan may only follow a job that succeeded.
 */
#include "ui/assistant/task_offload.hpp"

#include <QCoreApplication>
#include <QDir>

#include "domain/archive/raw_data.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/text/quantities.hpp"
#include "ui/assistant/task_backup.hpp"
#include "ui/fileops/destination_text.hpp"
#include "ui/kit/page_widgets.hpp"

namespace corvane::ui::assistant {
namespace {

namespace fs = std::filesystem;
using offload::OffloadGroup;

constexpr auto RIGHT = Qt::AlignRight | Qt::AlignVCenter;

// Free functions have no tr(), so the translation context is spelled out here. total_text passes
// the same context by hand for its plural forms; both must stay equal to find their texts.
QString ox(const char* text, const char* disambiguation = nullptr) {
  return QCoreApplication::translate("OffloadTask", text, disambiguation);
}
QString from(const std::string& text) { return QString::fromStdString(text); }
QString bytes(int64_t count) { return from(quantities::format_bytes(count)); }
QString number(int64_t value) { return QString::number(value); }

// Joins the master names with commas, so files a and b read "a, b"; a run with no master files
// shows a dash.
QString masters(const OffloadGroup& group) {
  if (group.master_files.empty()) return QStringLiteral("-");
  QStringList out;
  for (const auto& file : group.master_files) out << from(file);
  return out.join(QStringLiteral(", "));
}

// The two figure columns carry the raw number as their sort value, because their formatted text
// would sort 10 before 9.
std::vector<kit::Column> offload_columns() {
  using kit::on;
  using kit::Value;
  return {
      {.heading = ox("Project"),
       .value = on<OffloadGroup>([](const OffloadGroup& g) { return Value(g.project_name ? from(*g.project_name) : QStringLiteral("-")); })},
      {.heading = ox("Configuration"), .value = on<OffloadGroup>([](const OffloadGroup& g) { return Value(g.configuration); })},
      {.heading = ox("Master"), .value = on<OffloadGroup>([](const OffloadGroup& g) { return Value(masters(g)); })},
      {.heading = ox("Files"),
       .value = on<OffloadGroup>([](const OffloadGroup& g) { return Value(spaced_count(g.files)); }),
       .align = RIGHT,
       .sort_value = on<OffloadGroup>([](const OffloadGroup& g) { return Value(g.files); })},
      {.heading = ox("Can be freed"),
       .value = on<OffloadGroup>([](const OffloadGroup& g) { return Value(bytes(g.bytes)); }),
       .align = RIGHT,
       .sort_value = on<OffloadGroup>([](const OffloadGroup& g) { return Value(g.bytes); })},
  };
}

}  // namespace

// The key lambda returns the same OffloadGroup::key that read_finding puts first in each
// ParkGroup. Both must go on naming a run the same way.
OffloadTask::OffloadTask(kit::WorkReporter* work, QWidget* parent)
    : ParkingTask(
          work,
          {.context = "OffloadTask",
           .title = ox("Free up space"),
           .description = ox("Move the working copies of finished stacking runs off the archive volume. Masters and raw "
                             "frames are never touched."),
           .steps = {{ox("Finding"), ox("What can go, and why")},
                     {ox("Destination"), ox("Where it should be parked")},
                     {ox("Summary"), ox("Check, then move")}},
           .finding_section = ox("Finished runs still holding their working copies"),
           .finding_description = ox("A run appears here only when its master exists and every one of its files has "
                                     "been read. Anything unfinished stays silent."),
           .empty_title = ox("Nothing to free up"),
           .empty_body = ox("No stacking run here is both finished and still holding its working copies."),
           .destination_section = ox("Where should the working copies go?"),
           .destination_description = ox("Choose a folder on another drive. A folder on the archive's own drive gives "
                                         "the archive nothing back."),
           .placeholder = ox("Where the working copies should be parked"),
           .caption = ox("Nothing is deleted. The files keep their place in the catalogue at their new location, and "
                         "the move is recorded so it can be undone."),
           .nothing_selected_reason = ox("Select at least one finished run."),
           .failure_title = ox("Free up space"),
           .move_started = ox("Moving working copies\u2026"),
           .settings_key = OFFLOAD_ROOT_KEY,
           .plan_thread = QStringLiteral("offload-plan"),
           .move_thread = QStringLiteral("offload-move")},
          offload_columns(), 2, [](const kit::Record& r) { return r.as<OffloadGroup>().key; }, parent) {
  // Zeros stand in until read_finding has run. Labels and order match the ones set there, and the
  // plan strip below matches plan_figures, so change them in pairs.
  finding_metrics()->set_metrics({{ox("Finished runs"), number(0)},
                                  {ox("Working copies"), number(0)},
                                  {ox("Can be freed"), bytes(0)},
                                  {ox("Processing output in total"), bytes(0)}});
  plan_metrics()->set_metrics(
      {{ox("Files"), number(0)}, {ox("Volume"), bytes(0)}, {ox("Runs"), number(0)}, {ox("Frees the archive"), ox("no")}});
}

// Called here and not left to the base destructor, because by then groups_, plan_ and built_ are
// already destroyed and the overrides can no longer be reached.
OffloadTask::~OffloadTask() { shutdown(); }

// Keeps the groups in groups_ and returns a key, file count and size for each. Two runs of 3 files
// with 10 bytes and 2 files with 5 bytes give the totals 2 runs, 5 files and 15 bytes. It updates
// a model and widgets, so it has to run on the GUI thread.
std::vector<ParkGroup> OffloadTask::read_finding(db::Session& session) {
  groups_ = offload::groups(session);
  // Read separately from the groups: the total for processing output does not come from the loop
  // below and need not equal what can be freed.
  const raw_data::ArchiveComposition composition = raw_data::composition(session);
  std::vector<ParkGroup> out;
  int64_t files = 0;
  int64_t size = 0;
  for (const auto& group : groups_) {
    out.push_back({group.key, group.files, group.bytes});
    files += group.files;
    size += group.bytes;
  }
  finding_model()->set_records(kit::records(groups_));
  finding_metrics()->set_metrics({{ox("Finished runs"), number(static_cast<int64_t>(groups_.size()))},
                                  {ox("Working copies"), number(files)},
                                  {ox("Can be freed"), bytes(size)},
                                  {ox("Processing output in total"), bytes(composition.artifact_bytes)}});
  return out;
}

// The size parameter must not be called bytes as in the header, since that name would hide the
// bytes() helper used below.
QString OffloadTask::total_text(int64_t count, int64_t files, int64_t size) const {
  // Qt picks the plural form from an int, hence the cast. Without a translation, "%n files" with
  // 40 becomes "40 files".
  const auto counted = [](const char* text, int64_t n) {
    return QCoreApplication::translate("OffloadTask", text, nullptr, static_cast<int>(n));
  };
  return ox("%1: %2, %3.", "runs, files, size")
      .arg(counted("%n runs selected", count), counted("%n files", files), bytes(size));
}

ParkPlanWorker::Job OffloadTask::plan_job(std::set<std::string> keys, fs::path root) {
  // Each planning run gets a new, empty holder. The job keeps its own reference, so the holder
  // outlives a reset of built_ while the job is still running.
  built_ = std::make_shared<std::optional<offload::OffloadPlan>>();
  return [built = built_, keys = std::move(keys), root = std::move(root)](db::Session& session) {
    *built = offload::build_plan(session, keys, root);
  };
}

// Needs a filled holder: if build_plan throws, the optional stays empty and must not be
// dereferenced here. The plan is moved out, so a second call needs another plan_job first.
ParkPlanView OffloadTask::adopt_plan() {
  plan_ = std::move(**built_);
  built_.reset();
  const offload::OffloadPlan& plan = *plan_;
  ParkPlanView view{.ready = static_cast<int64_t>(plan.ready_items().size()),
                    .required = plan.required_bytes(),
                    .groups = static_cast<int64_t>(plan.groups.size()),
                    .frees_archive = plan.frees_archive,
                    .can_execute = plan.can_execute(),
                    .root = from(plan.root.string())};
  for (const auto& item : plan.items) {
    view.rows.push_back(park_row(item.source, item.relative_target, item.size_bytes, item.reason));
    // Replaces the target text of the row just added with the full path, written with the
    // platform's separators.
    view.rows.back().target = QDir::toNativeSeparators(from(item.target.string()));
    if (item.status == corvane::file_output::READY) view.ready_bytes += item.size_bytes;
  }
  // Kept in a local because it is read twice below. front() is only reached when the list has
  // entries, and free space that is unknown counts as 0 while enough_space() is passed on
  // separately.
  const auto blocked = plan.blocked_items();
  const ParkFacts facts{.root_issue = plan.root_issue.has_value(),
                        .destination_issue = plan.destination_issue,
                        .enough_space = plan.enough_space(),
                        .required = plan.required_bytes(),
                        .free = static_cast<int64_t>(plan.free_bytes.value_or(0)),
                        .blocked = static_cast<int64_t>(blocked.size()),
                        .first_blocked = blocked.empty() ? QString() : fileops::describe(blocked.front().reason)};
  // Sentences are collected in order: the scanned-folder problem, the shared findings, then the
  // same-drive note. Several can apply at once and are joined with spaces.
  QStringList verdict;
  if (facts.root_issue) {
    verdict << ox("The destination is inside a folder CORVANE scans, so the files would be read straight back in. "
                  "Choose one outside it.");
  }
  verdict << shared_verdict(facts);
  // With no file ready there is nothing to move, so the remark about the drive would be beside the
  // point.
  if (!plan.frees_archive && view.ready > 0) {
    verdict << ox("The destination is on the same drive as the files, so this tidies the archive but gives it no "
                  "space back.");
  }
  // Reached only when no sentence was added above, so the reassuring text cannot stand next to a
  // problem.
  if (verdict.isEmpty()) {
    verdict << (view.can_execute ? ox("Checked. The masters and every raw frame stay exactly where they are, and this "
                                      "move can be undone.")
                                 : ox("There is nothing to move to this destination."));
  }
  view.verdict = verdict.join(QLatin1Char(' '));
  return view;
}

// Copies the plan into the job, so forget_plan can clear plan_ without touching a move under way.
// plan_ must hold a plan when this is called.
ParkMoveWorker::Job OffloadTask::move_job() const {
  return [plan = *plan_](db::Session& session, const ParkMoveWorker::Progress& progress) {
    return offload::execute(session, plan, [&progress](int64_t at, int64_t total, const offload::OffloadItem& item) {
      progress(at, total, from(item.source.filename().string()));
    });
  };
}

std::vector<std::pair<QString, QString>> OffloadTask::plan_figures(const ParkPlanView& view) const {
  return {{ox("Files"), number(view.ready)},
          {ox("Volume"), bytes(view.required)},
          {ox("Runs"), number(view.groups)},
          {ox("Frees the archive"), view.frees_archive ? ox("yes") : ox("no")}};
}

}  // namespace corvane::ui::assistant
