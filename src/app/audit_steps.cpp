// The nine steps of the acceptance audit. Each builds on the catalogue the earlier ones left,
// drives the real operations and, where the behaviour lives in the interface, the real pages
// and dialogs, and fails at the first requirement that does not hold.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <set>

#include "app/app.hpp"
#include "app/audit_acceptance.hpp"
#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/migrations.hpp"
#include "db/session.hpp"
#include "db/snapshots.hpp"
#include "db/sqlite.hpp"
#include "domain/assessment/assessment.hpp"
#include "domain/assessment/hand_verdicts.hpp"
#include "domain/assessment/position_refresh.hpp"
#include "domain/headers/fits_reader.hpp"
#include "domain/ingest/scanner.hpp"
#include "domain/nights/session_merge.hpp"
#include "domain/nights/session_merge_undo.hpp"
#include "domain/projects/field_of_view.hpp"
#include "domain/projects/project_merge.hpp"
#include "domain/projects/project_split.hpp"
#include "domain/reference/equipment.hpp"
#include "domain/reference/filters.hpp"
#include "domain/reference/sites.hpp"
#include "domain/reference/withdrawal.hpp"
#include "platform/file_hash.hpp"
#include "platform/paths.hpp"
#include "ui/equipment/filter_assignment_dialog.hpp"
#include "ui/field/field_preview.hpp"
#include "ui/field/target_field.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/nights/nights_page.hpp"
#include "ui/nights/session_merge_dialog.hpp"
#include "ui/projects/project_detail.hpp"
#include "ui/projects/project_page.hpp"
#include "ui/projects/project_split_dialog.hpp"
#include "ui/projects/restructuring_parts.hpp"

namespace corvane::audit_acceptance {
namespace {

using db::Session;

// Shared date of the chain tests: Acceptance::fits uses the same day by default, so a file written
// without a date lands on this night. The legacy sessions are dated 2026-08-06 and the filter
// files 2025-11-11, so blocks_of_night does not pick them up and conflicts can demand exactly
// three blocks.
const std::string NIGHT = "2026-08-07";
const std::string CREATED = "2026-01-01T00:00:00+00:00";

// Runs `fn` in a session scope of its own and hands back its result. The plain auto return type
// drops references, so a result leaves the scope as a value. Steps open a new scope for each stage
// and keep page work outside these lambdas.
template <class F>
auto in_session(F&& fn) {
  return db::session_scope(std::forward<F>(fn));
}

// Fixes the variant's type to qlonglong. int64_t is long on some platforms, for which QVariant has
// no unambiguous constructor, and table selection and findData need ids of one uniform type.
QVariant id_value(int64_t id) { return QVariant::fromValue<qlonglong>(id); }

std::string join_texts(const QStringList& texts) { return texts.join(QStringLiteral("; ")).toStdString(); }

// Failures and finished notices of a page's work reporter.
struct Reports {
  // Both lists only grow. A page that is driven twice, as in filter_ui, still carries the first
  // round's notice in the second, so a check on the newest message has to look at the last entry.
  QStringList failures;
  QStringList notices;
  void watch(ui::kit::WorkReporter* work) {
    // The lambdas hold this object's address, so it must not be copied or moved after watch.
    // Passing `work` as the context object ends the connections when the reporter is destroyed.
    QObject::connect(work, &ui::kit::WorkReporter::failed, work,
                     [this](const QString& title, const QString& detail) { failures.append(title + ": " + detail); });
    QObject::connect(work, &ui::kit::WorkReporter::finished, work,
                     [this](const QString& message) { notices.append(message); });
  }
};

// Closes a widget when the scope ends, also on failure.
struct Closing {
  // Must come from new and have no other deleter, since Acceptance::close deletes it.
  QWidget* widget;
  ~Closing() { Acceptance::close(widget); }
};

// A query without a row gives nullopt, and so does a column without JSON; a check for "no value"
// therefore cannot tell a cleared column from a missing frame.
std::optional<Json> json_of(Session& s, const std::string& sql, const db::Params& params) {
  const auto row = s.query_one(sql, params);
  if (!row) return std::nullopt;
  return row->opt_json(0);
}

// Tests for the key alone: an empty "lines" array still counts as having lines, while a manual
// detail that holds just a note does not. The checks on manual verdicts use this to allow the note
// to stay but not the old model's lines.
bool has_lines(const std::optional<Json>& detail) {
  return detail && detail->is_object() && detail->contains("lines");
}

// The frame must exist, because the row is dereferenced unchecked; callers pass ids they have just
// read or inserted.
int64_t frame_session(Session& s, int64_t frame_id) {
  return s.query_one("SELECT session_id FROM frame WHERE id = ?", {frame_id})->integer(0);
}

// Ordered by id, which gives a.sessions its fixed indexes: [0] has the lowest id and [2] the
// highest. The merge chain and its undo rely on that order.
std::vector<int64_t> blocks_of_night(Session& s) {
  std::vector<int64_t> ids;
  for (const db::Row& row : s.query("SELECT id FROM session WHERE session_date = ? ORDER BY id", {NIGHT}))
    ids.push_back(row.integer(0));
  return ids;
}

std::optional<int64_t> project_of(Session& s, int64_t session_id) {
  return s.query_one("SELECT project_id FROM session WHERE id = ?", {session_id})->opt_integer(0);
}

// Matches by the end of the stored path: "chain/new-a.fits" is searched as "%chain/new-a.fits", so
// a prefix before it does not matter. With several matches the highest id wins. A % or _ in the
// argument would act as a wildcard; the names passed here contain neither.
int64_t frame_named(Session& s, const std::string& relative_path) {
  const auto row = s.query_one("SELECT id FROM frame WHERE relative_path LIKE ? ESCAPE '\\' ORDER BY id DESC LIMIT 1",
                               {"%" + relative_path});
  _require(row.has_value(), "missing frame " + relative_path);
  return row->integer(0);
}

// ---- session_ui -------------------------------------------------------------------------------

struct MergeChoice {
  int64_t kept;
  std::vector<int64_t> merged;
};

// Drives the night page through one merge or one undo. Callers give exactly one of the two
// choices: a batch takes the undo path and `merge` is then not read, while without a batch `merge`
// is dereferenced unchecked.
void session_ui(Acceptance& a, const std::optional<MergeChoice>& merge, const std::optional<std::string>& batch) {
  auto* page = new ui::nights::NightsPage();
  Closing closing{page};
  Reports reports;
  reports.watch(page->work());
  page->reload();
  page->show_day(QString::fromStdString(NIGHT));
  _dialog_choice<ui::nights::SessionMergeDialog>(
      [&](ui::nights::SessionMergeDialog& dialog) {
        if (batch) {
          dialog.tabs->setCurrentIndex(1);
          Acceptance::select(*dialog.history, {QVariant(QString::fromStdString(*batch))});
          // The dialog's own note becomes the failure text, so the report says why the undo was
          // refused.
          _require(dialog.undo_button->isEnabled(), dialog.history_note->text().toStdString());
          // Several undos are photographed in one run; the first eight characters of the batch
          // keep their file names apart. Merges use the kept block's id for the same purpose.
          a.capture(dialog, QStringLiteral("a03-session-undo-") + QString::fromStdString(batch->substr(0, 8)));
          dialog.undo_button->click();
          return dialog.result();
        }
        // The kept block must be among the selected rows too, not just the blocks that merge into
        // it. For the first chain merge the selection is sessions[1] and sessions[0], with
        // sessions[1] then chosen as the one to keep.
        std::vector<QVariant> rows{id_value(merge->kept)};
        for (int64_t id : merge->merged) rows.push_back(id_value(id));
        Acceptance::select(*dialog.table, rows);
        dialog.keep->setCurrentIndex(dialog.keep->findData(id_value(merge->kept)));
        _require(dialog.merge_button->isEnabled(), dialog.outcome->text().toStdString());
        a.capture(dialog, QStringLiteral("a03-session-merge-%1").arg(merge->kept));
        dialog.merge_button->click();
        return dialog.result();
      },
      [&] { page->merge_blocks_of_night(); });
  // Demanding a notice as well as no failure matters: had the page returned without opening the
  // dialog, both lists would be empty and a check on failures alone would pass.
  _require(reports.failures.isEmpty() && !reports.notices.isEmpty(),
           "session page failed: " + join_texts(reports.failures));
}

// ---- upgrade ------------------------------------------------------------------------------------

Json upgrade(Acceptance& a) {
  const fs::path file = paths::database_path();
  {
    // Builds the old catalogue by hand through a separate connection, with the schema and its rows
    // in one transaction. The enclosing block ends this connection's scope before db::init opens
    // the same file for the upgrade.
    auto c = db::Connection::open(file);
    c->exec_script("BEGIN");
    db::migrations::apply(*c, std::nullopt, "0037");
    for (int64_t id : {1, 2})
      c->exec("INSERT INTO project (id, name, status, notes, ra, dec, created_at) VALUES (?, ?, 'active', "
              "'Keep explicit target', 83.82, -5.39, ?)",
              {id, std::string(id == 1 ? "Kept target" : "Legacy filter"), CREATED});
    for (int64_t id : {1, 2})
      c->exec("INSERT INTO session (id, project_id, session_date, notes) VALUES (?, ?, '2026-08-06', "
              "'Keep night notes')",
              {id, id});
    c->exec("INSERT INTO storage_location (id, label, volume_id) VALUES (1, 'Synthetic legacy archive', "
            "'synthetic-legacy-volume')");
    // Three frames with different fates. Frames 1 and 2 come from files with radian positions, 1
    // judged by the model and 2 by hand; frame 3 has a degree position and a filter of OIII
    // although its header and its stored detail say Ha. The last mismatch is left for
    // legacy_filter.
    for (int64_t id : {1, 2, 3}) {
      const std::string relative = "legacy/" + std::to_string(id) + ".fits";
      const fs::path path = a.fits(relative, "Kept target", "Ha", "2026-08-07", id != 3);
      const bool manual = id == 2;
      Json detail = Json::object();
      detail["model"] = std::string(assessment::SOURCE);
      detail["filter"] = "Ha";
      detail["lines"] = Json::array({Json{{"line", "Ha"}}});
      if (manual) detail["manual"] = Json{{"note", "Keep my legacy decision"}};
      // The raw header is read back from the file just written, so it agrees with the file's real
      // cards, while the position columns hold the wrong values an earlier rule would have left.
      c->exec("INSERT INTO frame (id, project_id, session_id, storage_location_id, relative_path, file_name, "
              "frame_type, filter, filter_header, frame_ra_deg, frame_dec_deg, analysis_status, "
              "analysis_status_source, analysis_status_reason, analysis_detail, raw_header, quality, created_at) "
              "VALUES (?, ?, ?, 1, ?, ?, 'light', ?, 'Ha', ?, ?, 'included', ?, ?, ?, ?, ?, ?)",
              {id, id == 3 ? int64_t{2} : int64_t{1}, id == 3 ? int64_t{2} : int64_t{1}, relative,
               std::to_string(id) + ".fits", std::string(id == 3 ? "OIII" : "Ha"), id == 3 ? 37.9 : 2.6,
               id == 3 ? 89.3 : -0.5, std::string(manual ? "manual" : std::string(assessment::SOURCE)),
               std::string(manual ? "Keep my legacy decision" : "old model"), json_text(detail),
               json_text(fits_reader::read_frame_header(path).raw_header()), json_text(Json{{"background", 12.0}}),
               CREATED});
    }
    // Marks the positions as computed under rule 2. The refresh after the upgrade must see an
    // older rule here, or it would have nothing to correct.
    c->exec("INSERT INTO app_setting (key, value) VALUES ('frame_position_rule', ?)", {json_text(Json{{"rule", 2}})});
    c->exec_script("COMMIT");
  }
  const auto engine = db::init(file);
  const std::string head = db::migrations::head_revision().value_or("");
  _require(db::migrations::stored_revision(*engine) == head, "schema did not upgrade to " + head);
  _require(db::snapshots::snapshots(std::string("migration")).size() == 1, "missing pre-upgrade snapshot");
  // Two is the number of radian frames; frame 3 is already in degrees and must not be counted. The
  // second call has to return no value at all, since the rule marker has moved on by then.
  _require(app::refresh_frame_positions(engine) == std::optional<int64_t>(2), "rule-2 positions were not corrected");
  _require(!app::refresh_frame_positions(engine).has_value(), "position upgrade is not idempotent");
  in_session([&](Session& s) {
    // The columns held 2.6 and -0.5. Converting those rounded radians would give about 148.97 and
    // -28.65 degrees, far outside the tolerance, so 150 and -30 show that the position was derived
    // afresh and not scaled from the column.
    for (int64_t id : {1, 2}) {
      const auto row = s.query_one("SELECT frame_ra_deg, frame_dec_deg, quality FROM frame WHERE id = ?", {id});
      const auto ra = row->opt_real(0);
      const auto dec = row->opt_real(1);
      _require(ra && dec && std::abs(*ra - 150.0) <= 1e-8 && std::abs(*dec + 30.0) <= 1e-8,
               "radian position was interpreted as degrees");
      // The background was measured on the pixels and does not depend on where the frame points,
      // so a corrected position must leave it alone.
      _require(row->opt_json(2) == Json{{"background", 12.0}}, "raw pixel measurement changed");
    }
    // Frame 1's verdict was computed with the wrong position, so its detail must be gone. Frame 2
    // below was decided by hand: its source and reason must stay, and only the model's lines may
    // be dropped.
    _require(!json_of(s, "SELECT analysis_detail FROM frame WHERE id = 1", {}).has_value(),
             "dependent model remained current");
    const auto second =
        s.query_one("SELECT analysis_status_source, analysis_status_reason, analysis_detail FROM frame WHERE id = 2");
    _require(second->opt_text(0) == "manual" && second->opt_text(1) == "Keep my legacy decision" &&
                 !has_lines(second->opt_json(2)),
             "manual decision or history was lost");
    _require(s.query_one("SELECT notes FROM project WHERE id = 1")->opt_text(0) == "Keep explicit target",
             "target decision changed");
    _require(json_of(s, "SELECT value FROM app_setting WHERE key = 'frame_position_rule'", {}) == Json{{"rule", 3}},
             "rule marker did not advance");
    Acceptance::consistent(s);
  });
  Json detail = Json::object();
  detail["from_version"] = "0.9.57";
  detail["schema"] = "0037 -> " + head;
  detail["position_rule"] = "2 -> 3";
  return detail;
}

// ---- legacy_filter ------------------------------------------------------------------------------

Json legacy_filter(Acceptance& a) {
  in_session([&](Session& s) {
    // Frame 3 still has its Ha detail because the position upgrade did not touch it. The result
    // must be exactly this one frame with its effective filter, so a false hit on frames 1 or 2
    // fails as well.
    const withdrawal::Changes expected{{3, std::string("OIII")}};
    _require(withdrawal::stale_filter_contexts(s) == expected, "legacy filter mismatch was not detected");
  });
  // The snapshot is taken before the repair and named in the preview file, so the state that can
  // be recovered is on record before a row changes.
  const db::snapshots::Snapshot copy = db::snapshots::take(*db::init());
  Json preview = Json::object();
  preview["frame_ids"] = Json::array({3});
  preview["snapshot"] = copy.path.string();
  write_json_file(a.root / PREVIEW_FILE, preview);
  in_session([&](Session& s) {
    _require(withdrawal::repair_stale_contexts(s) == std::vector<int64_t>{3}, "repair did not match preview");
    // Running the repair again must find nothing; otherwise the first run would have left the
    // frame in a state that still looks stale.
    _require(withdrawal::repair_stale_contexts(s).empty(), "filter repair is not idempotent");
    _require(!json_of(s, "SELECT analysis_detail FROM frame WHERE id = 3", {}).has_value(),
             "old Ha lines survived repair");
  });
  Json detail = Json::object();
  detail["repaired_ids"] = Json::array({3});
  detail["recovery_snapshot"] = copy.path.string();
  return detail;
}

// ---- filter_ui ----------------------------------------------------------------------------------

filters::Description narrowband(const std::string& line) {
  filters::Description d;
  d.kind = "narrowband";
  d.lines = Json::array({Json{{"line", line}, {"bandwidth_nm", 7.0}}});
  return d;
}

Json filter_ui(Acceptance& a) {
  // All three files share target, filter and night, so the step treats them as one block. Their
  // frames then take separate roles: [0] stays with the model, [1] is included by hand and [2] is
  // excluded by hand.
  for (int i = 0; i < 3; ++i) a.fits("filters/" + std::to_string(i) + ".fits", "Filter target", "Ha", "2025-11-11");
  std::vector<int64_t> frames;
  int64_t block = 0;
  in_session([&](Session& s) {
    scanner::scan_folder(s, (a.archive / "filters").string());
    // The legacy step has already stored frames named 1.fits and 2.fits. Those were inserted
    // without a scan root, so the scan_root_id condition leaves just the three scanned here.
    for (const db::Row& row :
         s.query("SELECT id FROM frame WHERE file_name IN ('0.fits', '1.fits', '2.fits') AND scan_root_id IS NOT NULL "
                 "ORDER BY id"))
      frames.push_back(row.integer(0));
  });
  _require(frames.size() == 3, "synthetic filter frames were not scanned");
  in_session([&](Session& s) {
    block = frame_session(s, frames[0]);
    filters::save_definition(s, "Ha", narrowband("Ha"));
    filters::save_definition(s, "OIII", narrowband("OIII"));
    sites::SiteInput site;
    site.latitude = 50.0;
    site.longitude = 7.0;
    site.sqm = 20.8;
    site.timezone = "Europe/Berlin";
    sites::save_site(s, "Synthetic site", site);
    // The model has to judge first: the loop below proves that every frame had a model verdict,
    // and the manual ones are then laid over it. Without that, the later checks could pass on
    // frames that had never been assessed.
    assessment::assess(s, std::vector<int64_t>{block});
    for (int64_t id : frames)
      _require(s.query_one("SELECT analysis_status_source FROM frame WHERE id = ?", {id})->opt_text(0) ==
                   std::string(assessment::SOURCE),
               "initial model assessment was not made");
    hand_verdicts::set_by_hand(s, {frames[1]}, "included", std::string("Keep included"));
    hand_verdicts::set_by_hand(s, {frames[2]}, "excluded", std::string("Keep excluded"));
  });

  auto* page = new ui::nights::NightsPage();
  Closing closing{page};
  Reports reports;
  reports.watch(page->work());
  page->reload();
  // Assigning comes first, because the reset needs an override to remove. Both rounds use the same
  // page and the same reports.
  for (const bool assign : {true, false}) {
    _dialog_choice<ui::equipment::FilterAssignmentDialog>(
        [&](ui::equipment::FilterAssignmentDialog& dialog) {
          Acceptance::select(*dialog.table(), {id_value(block)});
          if (assign) {
            dialog.add_filter(QStringLiteral("OIII"));
          } else {
            // The first entry of the choice takes the override away; the checks below then expect
            // the header's Ha again.
            dialog.choice()->setCurrentIndex(0);
          }
          _require(dialog.apply_button()->isEnabled(), "filter confirmation is disabled");
          a.capture(dialog, assign ? QStringLiteral("a01-assign") : QStringLiteral("a01-reset"));
          dialog.apply_button()->click();
          return dialog.result();
        },
        [&] { page->assign_filter_to_sessions(); });
    _require(reports.failures.isEmpty() && !reports.notices.isEmpty(),
             "filter page failed: " + join_texts(reports.failures));
    const QString wanted = a.language == "de" ? QStringLiteral("neu bewertet") : QStringLiteral("need reassessment");
    _require(reports.notices.last().contains(wanted), "missing translated reassessment notice");
    const std::string effective = assign ? "OIII" : "Ha";
    in_session([&](Session& s) {
      const auto first =
          s.query_one("SELECT analysis_detail, analysis_status_source FROM frame WHERE id = ?", {frames[0]});
      // Changing the filter must retire the automatic verdict in both directions: the detail is
      // cleared and the source goes back to SOURCE_AUTO until the block is assessed again.
      _require(!first->opt_json(0).has_value() && first->opt_text(1) == std::string(assessment::SOURCE_AUTO),
               "old automatic line assessment is active");
      for (int64_t id : frames) {
        const auto row = s.query_one("SELECT filter, filter_header FROM frame WHERE id = ?", {id});
        _require(row->opt_text(0) == effective && row->opt_text(1) == "Ha", "effective/header filters disagree");
      }
      for (const auto& [id, status] : {std::pair(frames[1], "included"), std::pair(frames[2], "excluded")}) {
        const auto row = s.query_one(
            "SELECT analysis_status_source, analysis_status, analysis_detail FROM frame WHERE id = ?", {id});
        _require(row->opt_text(0) == "manual" && row->opt_text(1) == status && !has_lines(row->opt_json(2)),
                 "manual decision changed");
      }
      // Proves that a new assessment uses the effective filter, and also prepares the next round:
      // without it the reset would find no model result to retire, and its check would prove
      // nothing.
      assessment::assess(s, std::vector<int64_t>{block});
      const auto detail = json_of(s, "SELECT analysis_detail FROM frame WHERE id = ?", {frames[0]});
      // An empty line list must fail, since the loop below would otherwise accept it without
      // having compared a single name. After the first round each line must be OIII, after the
      // second Ha.
      bool named = has_lines(detail) && (*detail)["lines"].is_array() && !(*detail)["lines"].empty();
      if (named)
        for (const Json& line : (*detail)["lines"]) named = named && line.value("line", std::string()) == effective;
      _require(named, "reassessment used old filter lines");
    });
  }
  Json detail = Json::object();
  detail["session_id"] = block;
  detail["frames"] = frames;
  detail["manual_decisions"] = "included/excluded preserved";
  return detail;
}

// ---- conflicts ----------------------------------------------------------------------------------

Json conflicts(Acceptance& a) {
  const char* filters_of_chain[] = {"Ha", "OIII", "SII"};
  // Same target and night but three header filters, which gives three blocks to merge later.
  for (int i = 0; i < 3; ++i) a.fits("chain/" + std::to_string(i) + ".fits", "Chain target", filters_of_chain[i]);
  in_session([&](Session& s) {
    scanner::scan_folder(s, (a.archive / "chain").string());
    a.sessions = blocks_of_night(s);
    _require(a.sessions.size() == 3, "chain needs three acquisition keys");
    // Gives the three blocks the same effective filter, so that the filter is not a conflict of
    // its own and the merge is refused for exactly the three fields set below.
    filters::assign_to_sessions(s, a.sessions, "Ha");
    a.project_id = project_of(s, a.sessions[0]);
    // Index 0 fills sessions[1] and index 1 fills sessions[2], with latitudes 50 and 51;
    // sessions[0], the block to be kept, stays blank. The sources thus contradict each other but
    // not the target, a conflict that comparing each source with the target alone would miss.
    for (int index = 0; index < 2; ++index) {
      equipment::SetupInput setup;
      setup.name = "Setup " + std::to_string(index);
      setup.camera_name = "c";
      setup.telescope_name = "t";
      setup.color = "#112233";
      const int64_t setup_id = equipment::save_setup(s, setup).id;
      sites::SiteInput site;
      site.latitude = 50.0 + index;
      site.longitude = 7.0;
      const int64_t site_id = sites::save_site(s, "Site " + std::to_string(index), site).id;
      s.exec("UPDATE session SET setup_id = ?, site_id = ?, analysis_config = ? WHERE id = ?",
             {setup_id, site_id, json_text(Json{{"name", std::to_string(index)}}), a.sessions[index + 1]});
    }
  });

  auto* page = new ui::nights::NightsPage();
  Closing closing{page};
  page->reload();
  page->show_day(QString::fromStdString(NIGHT));
  {
    // A reference into the page's records, so the page must stay alive and must not reload while
    // this block uses it.
    const std::vector<night_summaries::NightSummary>& blocks = page->records_by_date().at(QString::fromStdString(NIGHT));
    auto* dialog = new ui::nights::SessionMergeDialog(
        blocks,
        [](int64_t kept, const std::vector<int64_t>& sources) {
          return in_session([&](Session& s) { return session_merge::plan(s, kept, sources); });
        },
        {}, page);
    // The dialog is a child of the page. Closing it at the end of this inner scope deletes it
    // before the page goes, so it is deleted once.
    Closing closing_dialog{dialog};
    dialog->table->selectAll();
    dialog->keep->setCurrentIndex(dialog->keep->findData(id_value(a.sessions[0])));
    // The keys are string views without a guaranteed terminator, hence the explicit size. All
    // three texts must be shown together, so the dialog may not stop at the first blocker.
    for (const std::string_view key : {session_merge::BLOCK_DIFFERENT_SETUP, session_merge::BLOCK_DIFFERENT_SITE,
                                       session_merge::BLOCK_DIFFERENT_ANALYSIS})
      _require(dialog->outcome->text().contains(ui::nights::blocker_text(QString::fromUtf8(key.data(), key.size()))),
               "missing blocker " + std::string(key));
    _require(!dialog->merge_button->isEnabled(), "conflicting merge confirmation is enabled");
    a.capture(*dialog, QStringLiteral("a02-blocked-merge"));
    // Clicking a disabled button does nothing in Qt, so the result must still differ from
    // Accepted.
    dialog->merge_button->click();
    _require(dialog->result() != QDialog::Accepted, "blocked dialog accepted");
  }
  // Tries both source orders: a merge that copied the first source's values into the blank target
  // could otherwise give an answer that depends on the order.
  for (const auto& order : {std::vector<int64_t>{a.sessions[1], a.sessions[2]},
                            std::vector<int64_t>{a.sessions[2], a.sessions[1]}}) {
    in_session([&](Session& s) {
      bool refused = false;
      // Caught inside the session scope, so the consistency check runs on the very session in
      // which the merge was refused.
      try {
        session_merge::merge(s, a.sessions[0], order);
      } catch (const session_merge::MergeBlocked& blocked) {
        refused = true;
        _require(blocked.blockers().size() == 3, "source conflict fields are incomplete");
      }
      _require(refused, "conflicting merge executed");
      Acceptance::consistent(s);
    });
  }
  in_session([&](Session& s) {
    _require(session_merge_undo::records(s).empty(), "blocked merge wrote history");
    // Clears the conflicts set up above; the chain step merges these same blocks and would
    // otherwise be refused.
    for (int64_t id : a.sessions)
      s.exec("UPDATE session SET setup_id = NULL, site_id = NULL, analysis_config = NULL WHERE id = ?", {id});
  });
  Json detail = Json::object();
  detail["source_orders"] = 2;
  detail["conflict_fields"] = Json::array({"setup_id", "site_id", "analysis_config"});
  return detail;
}

// ---- chain --------------------------------------------------------------------------------------

std::string batch_of_source(Session& s, int64_t source) {
  // Takes the newest record, as a block can be merged again after an undo.
  const auto row = s.query_one("SELECT batch FROM session_merge WHERE source_session_id = ? ORDER BY id DESC LIMIT 1",
                               {source});
  _require(row.has_value(), "missing merge record of block " + std::to_string(source));
  return row->text(0);
}

Json chain(Acceptance& a) {
  // Builds a two-link chain: sessions[0] goes into sessions[1], then sessions[1] into sessions[2].
  // Afterwards only sessions[2] is live, and it holds the frames of all three.
  session_ui(a, MergeChoice{a.sessions[1], {a.sessions[0]}}, std::nullopt);
  session_ui(a, MergeChoice{a.sessions[2], {a.sessions[1]}}, std::nullopt);
  in_session([&](Session& s) {
    a.first_batch = batch_of_source(s, a.sessions[0]);
    a.second_batch = batch_of_source(s, a.sessions[1]);
    // The first merge's target has itself been merged away, so the older batch cannot be undone
    // until the second one is. project_undo follows that order.
    const auto blockers = session_merge_undo::plan_undo(s, a.first_batch).blockers;
    _require(std::find(blockers.begin(), blockers.end(), std::string(session_merge_undo::UNDO_LATER_MERGE)) !=
                 blockers.end(),
             "dependent older undo is not blocked");
  });
  // A new frame with the acquisition key of an already merged block must follow both links to
  // sessions[2] and not create a fourth block. After the full undo, project_undo sends a like
  // frame to sessions[0] instead.
  a.fits("chain/new-a.fits", "Chain target", "Ha");
  in_session([&](Session& s) {
    scanner::scan_folder(s, (a.archive / "chain").string());
    _require(frame_session(s, frame_named(s, "chain/new-a.fits")) == a.sessions[2],
             "new source-key frame split the chain");
    Acceptance::consistent(s);
  });
  Json detail = Json::object();
  detail["sessions"] = a.sessions;
  detail["batches"] = Json::array({a.first_batch, a.second_batch});
  detail["new_source_key_target"] = a.sessions[2];
  return detail;
}

// ---- project_undo -------------------------------------------------------------------------------

Json project_undo(Acceptance& a) {
  int64_t destination = 0;
  int64_t record = 0;
  in_session([&](Session& s) {
    db::Project created{.name = "Audit destination"};
    db::insert(s, created);
    destination = created.id;
    project_merge::merge(s, *a.project_id, destination);
    const auto recorded = project_split::recorded(s, destination);
    _require(!recorded.empty(), "project merge was not recorded");
    // Kept to prove later that the dialog offers this very merge for undoing.
    record = recorded.front().record_id;
  });
  // The header filter "Own" keeps this frame apart from the chain's key on the same night. The Ha
  // override set after the scan then makes its block fit for a merge with the chain block.
  a.fits("destination/own.fits", "Audit destination", "Own");
  std::string mixed;
  int64_t own_block = 0;
  in_session([&](Session& s) {
    scanner::scan_folder(s, (a.archive / "destination").string());
    own_block = frame_session(s, frame_named(s, "destination/own.fits"));
    filters::assign_to_sessions(s, {own_block}, "Ha");
    // Puts material of both projects into one block. While this merge stands the projects cannot
    // be separated cleanly, which is the dependency the dialog has to report.
    mixed = session_merge::merge(s, a.sessions[2], {own_block}).batch;
  });
  {
    auto* dialog = new ui::projects::SeparateProjectDialog(destination);
    Closing closing{dialog};
    _require(!dialog->confirm->button->isEnabled(), "dependent project undo is enabled");
    const QString wanted = a.language == "de" ? QStringLiteral("Aufnahmeblöcke") : QStringLiteral("capture-block merges");
    _require(dialog->confirm->reason().contains(wanted), "missing translated project dependency");
    a.capture(*dialog, QStringLiteral("a04-blocked-project-undo"));
  }
  // Undoes the mixed merge and then the second chain merge, newest first. The first chain merge
  // stays in place on purpose, to be undone after the projects are separated.
  session_ui(a, std::nullopt, mixed);
  session_ui(a, std::nullopt, a.second_batch);
  in_session([&](Session& s) {
    // sessions[1] was merged away while it belonged to the old project, which has since gone into
    // the destination. The restored block must join the destination, not point at the project that
    // no longer exists.
    _require(project_of(s, a.sessions[1]) == destination, "session undo restored a removed historical project");
    Acceptance::consistent(s);
  });
  {
    auto* section = new ui::projects::ProjectsSection();
    Closing closing{section};
    Reports reports;
    reports.watch(section->work());
    section->reload();
    section->show_project(destination);
    _dialog_choice<ui::projects::SeparateProjectDialog>(
        [&](ui::projects::SeparateProjectDialog& dialog) {
          _require(dialog.record_id() == record && dialog.plan().possible(), "project undo is not planned");
          std::set<int64_t> moved;
          for (const auto& move : dialog.plan().sessions) moved.insert(move.session_id);
          // sessions[0] is missing from the set because it is still merged into sessions[1]; the
          // comparison also fails if the destination's own block were to move.
          _require(moved == std::set<int64_t>{a.sessions[1], a.sessions[2]},
                   "project history lost restored session membership");
          a.capture(dialog, QStringLiteral("a04-project-undo"));
          dialog.confirm->button->click();
          return dialog.result();
        },
        [&] { section->dossier->separate_project(); });
    _require(reports.failures.isEmpty() && !reports.notices.isEmpty(),
             "project page failed: " + join_texts(reports.failures));
  }
  // Restores sessions[0] only now, after the separation. It must come back in the same project as
  // the block it was merged into, which the ownership check below confirms for all three.
  session_ui(a, std::nullopt, a.first_batch);
  a.fits("chain/after-undo.fits", "Chain target", "Ha");
  in_session([&](Session& s) {
    scanner::scan_folder(s, (a.archive / "chain").string());
    _require(frame_session(s, frame_named(s, "chain/after-undo.fits")) == a.sessions[0],
             "rescan did not use the restored live acquisition key");
    const auto first = project_of(s, a.sessions[0]);
    _require(first && *first != destination && project_of(s, a.sessions[1]) == first &&
                 project_of(s, a.sessions[2]) == first,
             "project undo split ownership");
    // The frame's block had been part of the chain block for a while; it must stay with the
    // destination after the separation.
    _require(project_of(s, frame_session(s, frame_named(s, "destination/own.fits"))) == destination,
             "project undo carried unrelated destination material");
    Acceptance::consistent(s);
  });
  Json detail = Json::object();
  detail["restored_project"] = in_session([&](Session& s) { return project_of(s, a.sessions[0]).value_or(0); });
  detail["destination"] = destination;
  detail["undo_order"] = Json::array({mixed, a.second_batch, "project", a.first_batch});
  return detail;
}

// ---- nina_rotation ------------------------------------------------------------------------------

Json nina_rotation(Acceptance& a) {
  // The header names the capture program and an object rotation of 33 degrees. That angle is what
  // was planned for the target, so it may guide the preview but must not count as a measured
  // orientation on the sky.
  a.fits("rotation/nina.fits", "NINA rotation target", "Ha", "2026-08-18", false, {512, 1024},
         {{"SWCREATE", std::string("N.I.N.A. 3.2.0.9001 (x64)")},
          {"OBJCTROT", 33.0},
          {"XPIXSZ", 3.76},
          {"YPIXSZ", 3.76},
          {"RA", 180.0},
          {"DEC", 25.0}});
  int64_t project = 0;
  in_session([&](Session& s) {
    scanner::scan_folder(s, (a.archive / "rotation").string());
    const auto row = s.query_one("SELECT id FROM project WHERE name = 'NINA rotation target'");
    _require(row.has_value(), "NINA target project was not created");
    project = row->integer(0);
    const auto framing = field_of_view::framing(s, project);
    _require(framing && framing->rotation.planned(), "NINA target angle was classified as a motor reading");
    _require(framing->rotation.preview_value() == std::optional<double>(33.0), "planned preview angle was lost");
    _require(!framing->rotation.sky_known(), "a planned target was reported as measured");
  });
  auto* panel = new ui::field::TargetFieldPanel();
  // Collects the angle and planned flag of each frame the preview really draws, so the check rests
  // on the painting and not just on the stored model.
  std::vector<std::pair<std::optional<double>, bool>> painted;
  ui::field::FieldPreview* preview = panel->preview;
  // An empty fetch function keeps the preview from loading a sky image, so the picture does not
  // depend on the network. Both replace calls return the former hook, which is kept for restoring.
  const auto fetch = preview->replace_sky_fetch([] {});
  const auto observer = preview->replace_frame_observer(
      [&](std::optional<double> angle, bool planned) { painted.emplace_back(angle, planned); });
  // Puts the hooks back before closing the panel, because the preview belongs to the panel and the
  // observer refers to `painted`. Being declared after `painted`, this guard runs first at the end
  // of the scope, also when a requirement fails.
  struct Restore {
    ui::field::FieldPreview* preview;
    ui::field::FieldPreview::SkyFetch fetch;
    ui::field::FieldPreview::FrameObserver observer;
    QWidget* panel;
    ~Restore() {
      preview->replace_sky_fetch(fetch);
      preview->replace_frame_observer(observer);
      Acceptance::close(panel);
    }
  } restore{preview, fetch, observer, panel};
  panel->show_project(project);
  const QString label = panel->fact_value(QStringLiteral("rotation"))->text();
  _require(label.contains(a.language == "de" ? QStringLiteral("geplant") : QStringLiteral("planned")),
           "planned rotation label was not translated");
  a.capture(*panel, QStringLiteral("nina-planned-rotation"), {1440, 1400});
  // The capture above makes the panel paint, so this check must follow it. Starting from "not
  // empty" makes a preview that drew no frame fail; 33.0 is exactly representable, so the direct
  // comparison is sound.
  bool all_planned = !painted.empty();
  for (const auto& [angle, planned] : painted) all_planned = all_planned && planned && angle == 33.0;
  _require(all_planned, "the actual preview did not draw the planned rotated frame");
  Json detail = Json::object();
  detail["planned_angle"] = 33.0;
  detail["actual_orientation_known"] = false;
  detail["drawn_dashed"] = true;
  detail["label"] = label.toStdString();
  detail["network"] = "disabled for diagnostic";
  return detail;
}

// ---- large_catalogue ----------------------------------------------------------------------------

constexpr int64_t EXTRA_FRAMES = 1100;
// Lower than the 1101 frames of the test, so a statement that binds one parameter per frame would
// exceed it and fail; operations have to work in portions or without id lists.
constexpr int VARIABLE_LIMIT = 999;

Json large_catalogue(Acceptance& a) {
  a.fits("batch/batch.fits", "Batch target", "Ha", "2026-08-12", true);
  int64_t block = 0;
  in_session([&](Session& s) {
    scanner::scan_folder(s, (a.archive / "batch").string());
    const int64_t frame = frame_named(s, "batch/batch.fits");
    block = frame_session(s, frame);
    // Puts the frame back into the state of an old catalogue, a radian position stored as degrees
    // with a model result attached, before it is copied. Each copy then needs the refresh.
    s.exec("UPDATE frame SET frame_ra_deg = 2.6, frame_dec_deg = -0.5, analysis_status_source = ?, "
           "analysis_detail = ? WHERE id = ?",
           {std::string(assessment::SOURCE),
            json_text(Json{{"filter", "Ha"}, {"lines", Json::array({Json{{"line", "Ha"}}})}}), frame});
    std::vector<std::string> columns;
    // Column 1 of table_info is the name. Reading the names from the schema lets the copies keep
    // pace with new columns; the id is left out so that SQLite assigns one, and the path because
    // it differs per copy.
    for (const db::Row& row : s.query("PRAGMA table_info(frame)")) {
      const std::string name = row.text(1);
      if (name != "id" && name != "relative_path") columns.push_back(name);
    }
    std::string list;
    for (const std::string& name : columns) list += ", \"" + name + "\"";
    const std::string sql =
        "INSERT INTO frame (relative_path" + list + ") SELECT ?" + list + " FROM frame WHERE id = ?";
    for (int64_t index = 0; index < EXTRA_FRAMES; ++index)
      s.exec(sql, {"catalogue-only/" + std::to_string(index) + ".fits", frame});
    // Sets the marker back so the refresh runs again. An UPDATE is enough, as the upgrade step has
    // left the row in place.
    s.exec("UPDATE app_setting SET value = ? WHERE key = 'frame_position_rule'", {json_text(Json{{"rule", 2}})});
  });
  const int64_t stored = EXTRA_FRAMES + 1;
  in_session([&](Session& s) {
    sqlite3* handle = s.connection().handle();
    // The limit belongs to one connection, so it is lowered on the connection of this session and
    // the three operations below use that same session. The call returns the former value, which
    // the guard sets again even when an operation throws.
    const int previous = sqlite3_limit(handle, SQLITE_LIMIT_VARIABLE_NUMBER, VARIABLE_LIMIT);
    struct Restore {
      sqlite3* handle;
      int previous;
      ~Restore() { sqlite3_limit(handle, SQLITE_LIMIT_VARIABLE_NUMBER, previous); }
    } restore{handle, previous};
    // Turns any exception into a failed requirement that carries both its diagnostic text and the
    // name of the operation. Without it, an exceeded parameter limit would not say which of the
    // three operations ran into it.
    const auto counted = [](const std::string& detail, const std::function<std::optional<int64_t>()>& operation) {
      std::optional<int64_t> count;
      try {
        count = operation();
      } catch (...) {
        throw RequirementFailed(diagnostic(std::current_exception()) + "; " + detail);
      }
      return count;
    };
    const std::string refresh_detail = "large position refresh did not finish";
    _require(counted(refresh_detail, [&] { return position_refresh::refresh_once(s); }) == stored, refresh_detail);
    const std::string assign_detail = "large filter assignment did not finish";
    _require(counted(assign_detail, [&] { return filters::assign_to_sessions(s, {block}, "OIII"); }) == stored,
             assign_detail);
    // Follows the assignment because a reset counts frames whose override it removes; all 1101
    // have one at this point.
    const std::string reset_detail = "large filter reset did not finish";
    _require(counted(reset_detail, [&] { return filters::clear_override(s, {block}); }) == stored, reset_detail);
    Acceptance::consistent(s);
  });
  Json detail = Json::object();
  detail["stored_frames"] = stored;
  detail["controlled_sqlite_parameter_limit"] = VARIABLE_LIMIT;
  return detail;
}

// ---- integrity ----------------------------------------------------------------------------------

Json integrity(Acceptance& a) {
  Json digests = Json::object();
  // Compares every file the earlier steps wrote with the digest recorded at writing, so a scan,
  // repair or merge that altered a file is found here. A file that was added without going through
  // Acceptance::fits would not be covered.
  for (const auto& [relative, digest] : a.files) {
    _require(platform::file_hash(a.root / relative) == digest, "synthetic FITS was modified: " + relative);
    digests[relative] = digest;
  }
  in_session([&](Session& s) {
    Acceptance::consistent(s);
    // SQLite answers with a single "ok" row when it finds no damage and with descriptions of the
    // problems otherwise, so the first row decides.
    _require(s.query_one("PRAGMA integrity_check")->opt_text(0) == "ok", "catalogue integrity check failed");
  });
  Json detail = Json::object();
  detail["unchanged_fits_sha256"] = digests;
  detail["foreign_keys"] = true;
  detail["integrity_check"] = "ok";
  return detail;
}

}  // namespace

// The order is binding. upgrade creates the catalogue, legacy_filter repairs its frame 3,
// conflicts fills the block list that chain merges, and project_undo takes back chain's batches.
// integrity comes last so that its digests and checks cover the work of all the others.
std::vector<Step> steps() {
  return {
      {"upgrade", upgrade},
      {"legacy_filter", legacy_filter},
      {"filter_ui", filter_ui},
      {"conflicts", conflicts},
      {"chain", chain},
      {"project_undo", project_undo},
      {"nina_rotation", nina_rotation},
      {"large_catalogue", large_catalogue},
      {"integrity", integrity},
  };
}

}  // namespace corvane::audit_acceptance
