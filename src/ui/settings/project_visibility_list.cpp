/*
 * Shows the projects in a table with two check boxes per row and a caption that sums them up. Rows
 * flow one way: reload reads them in a unit of work, hands them to the table model and derives the
 * caption's counts from the same rows. A ticked box comes back from the model as a signal, is
 * written to the database by toggled, and reaches the screen through another reload, so the table
 * shows stored flags and not the click itself. Construction reads nothing, so the owner has to
 * call reload to fill the table.
 */
#include "ui/settings/project_visibility_list.hpp"

#include <QCoreApplication>
#include <QMessageBox>
#include <QVBoxLayout>

#include "db/session.hpp"
#include "domain/projects/project_visibility.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/settings/check_delegate.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/error.hpp"

namespace corvane::ui::settings {

namespace pv = corvane::project_visibility;

namespace {

// Looks texts up under the context "SettingsPage"; QObject::tr would search under the class's own
// context instead.
QString tr_(const char* text) { return QCoreApplication::translate("SettingsPage", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// The positions are a contract with the header: index 4 has to stay HIDDEN_COLUMN and index 5
// COUNTED_COLUMN, because toggled and the check delegates address the columns by those constants.
std::vector<kit::Column> columns() {
  const auto centre = Qt::AlignHCenter | Qt::AlignVCenter;
  const auto right = Qt::AlignRight | Qt::AlignVCenter;
  std::vector<kit::Column> out(6);
  // A project without a mosaic shows its bare name. A panel named "P2" in the mosaic "Veil" reads
  // "P2  (panel of Veil)".
  out[0] = {.heading = tr_("Project"), .value = kit::on<pv::ProjectVisibility>([](const pv::ProjectVisibility& p) {
              if (!p.mosaic_name) return kit::Value(p.name);
              return kit::Value(window::fill(tr_("{name}  (panel of {mosaic})"),
                                             {{QStringLiteral("name"), q(p.name)},
                                              {QStringLiteral("mosaic"), q(*p.mosaic_name)}}));
            })};
  out[1] = {.heading = tr_("Nights"),
            .value = kit::on<pv::ProjectVisibility>([](const pv::ProjectVisibility& p) { return kit::Value(p.nights); }),
            .align = right};
  // Exactly zero seconds shows a dash; other values go through format_duration.
  out[2] = {.heading = tr_("Integration"),
            .value = kit::on<pv::ProjectVisibility>([](const pv::ProjectVisibility& p) {
              return kit::Value(p.integration_seconds == 0.0 ? QStringLiteral("-")
                                                             : q(quantities::format_duration(p.integration_seconds)));
            }),
            .align = right};
  out[3] = {.heading = tr_("Last night"), .value = kit::on<pv::ProjectVisibility>([](const pv::ProjectVisibility& p) {
              return kit::Value(p.last_night ? q(*p.last_night) : QStringLiteral("-"));
            })};
  // The value is left empty because the cell's content is the check state, not text.
  out[4] = {.heading = tr_("Hidden"),
            .value = [](const kit::Record&) { return kit::Value(); },
            .align = centre,
            .checked = kit::on<pv::ProjectVisibility>([](const pv::ProjectVisibility& p) { return p.hidden; })};
  // The box shows counts() but can be changed only while the project is hidden. A project in the
  // project list always counts, so there is nothing to choose for it.
  out[5] = {.heading = tr_("In the capture figures"),
            .value = [](const kit::Record&) { return kit::Value(); },
            .align = centre,
            .checked = kit::on<pv::ProjectVisibility>([](const pv::ProjectVisibility& p) { return p.counts(); }),
            .checkable = kit::on<pv::ProjectVisibility>([](const pv::ProjectVisibility& p) { return p.hidden; })};
  return out;
}

}  // namespace

// The plural number goes in through translate as %n, and the named placeholders are filled
// afterwards. With 12 projects, 3 hidden and 1 uncounted, the English text starts "3 of 12
// projects hidden, 1 of them left out". The uncounted number has to be a part of the hidden ones,
// since the sentence says "of them".
QString visibility_caption(int total, int hidden, int uncounted) {
  if (total == 0) return {};
  if (hidden == 0) {
    return QCoreApplication::translate("SettingsPage", "%n projects, all of them in the project list.", nullptr, total);
  }
  return window::fill(QCoreApplication::translate(
                          "SettingsPage", "{hidden} of %n projects hidden, {uncounted} of them left out of the capture figures.",
                          nullptr, total),
                      {{QStringLiteral("hidden"), QString::number(hidden)},
                       {QStringLiteral("uncounted"), QString::number(uncounted)}});
}

ProjectVisibilityList::ProjectVisibilityList(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, theme::SPACE_LG, theme::SPACE_LG);
  column->setSpacing(theme::SPACE_LG);
  column->addWidget(new kit::SectionHeader(
      tr_("Projects in the project view"), this,
      tr_("A hidden project leaves the project list. Nothing is deleted and no figure changes: its nights and its "
          "integration time go on counting towards the capture figures until you say otherwise here. Hiding a "
          "mosaic hides its panels with it.")));

  model = new kit::RecordTableModel(
      columns(), {}, kit::on<pv::ProjectVisibility>([](const pv::ProjectVisibility& p) { return p.hidden; }), {},
      this);
  table = kit::make_table(model, {.selection_mode = QAbstractItemView::NoSelection,
                                  .empty_text = tr_("No projects yet."),
                                  .flex_column = 0});
  // The table starts out ordered by project name.
  table->sortByColumn(0, Qt::AscendingOrder);
  table->setMinimumHeight(260);
  for (int check : {HIDDEN_COLUMN, COUNTED_COLUMN}) table->setItemDelegateForColumn(check, new CentredCheckDelegate(table));
  auto* empty = new kit::EmptyState(tr_("No projects yet"),
                                    tr_("Read a capture folder first. Every project CORVANE finds can be hidden from "
                                        "the project list here."),
                                    nullptr, QStringLiteral("◇"));
  table_stack = new kit::TableStack(table, empty, this);
  column->addWidget(table_stack);
  caption = new kit::WrappingLabel({}, this);
  caption->setProperty("role", "muted");
  column->addWidget(caption);
  column->addStretch(1);

  // The model reports a click on a box and toggled does the writing.
  connect(model, &kit::RecordTableModel::check_toggled, this, &ProjectVisibilityList::toggled);
}

// The session ends once the rows are returned; counting and filling work on that vector.
void ProjectVisibilityList::reload() {
  std::vector<pv::ProjectVisibility> rows = db::session_scope([](db::Session& session) { return pv::overview(session); });
  int hidden = 0;
  int uncounted = 0;
  for (const pv::ProjectVisibility& row : rows) {
    hidden += row.hidden ? 1 : 0;
    // A project counts as left out only if it is hidden too. One hidden and counted, one hidden
    // and not counted and one shown give hidden 2, uncounted 1.
    uncounted += row.hidden && !row.in_statistics ? 1 : 0;
  }
  model->set_records(kit::records(rows));
  // Comes after set_records so that the stack is matched to the new rows.
  table_stack->sync();
  caption->setText(visibility_caption(static_cast<int>(rows.size()), hidden, uncounted));
}

void ProjectVisibilityList::toggled(int column, const kit::Record& record, bool checked) {
  if (column != HIDDEN_COLUMN && column != COUNTED_COLUMN) return;
  // The id is copied out first, since reload gives the model new records and the reference should
  // not be used after that.
  const int64_t id = record.as<pv::ProjectVisibility>().project_id;
  // Only ValueError is handled here. Another exception leaves this method before the reload and
  // before changed is emitted.
  try {
    db::session_scope([&](db::Session& session) {
      if (column == HIDDEN_COLUMN) pv::set_hidden(session, id, checked);
      else pv::set_in_statistics(session, id, checked);
    });
  } catch (const ValueError&) {
    // A stale row: the project was shown again elsewhere, so it always counts. Nothing was
    // stored; the list shows the true flags again.
    reload();
    // The list is refreshed before the message opens, so the true flags are already behind it.
    // This path returns without emitting changed, as nothing was written.
    kit::show_message(this, QMessageBox::Information, tr_("Project shown again"),
                      tr_("This project is in the project list again, so it always counts towards the capture "
                          "figures. The list has been refreshed."));
    return;
  }
  // Reading again comes before the signal, so listeners run when the table already matches the
  // database.
  reload();
  emit changed();
}

}  // namespace corvane::ui::settings
