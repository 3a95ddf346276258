/*
 * Builds the tab that shows how a project's pictures lie on the sky, with a preview above and
 * figures and tables below, plus the dialog for entering focal length and position angle by hand.
 * show_project picks the project and loads its hidden object names; reload then reads the framing
 * in a database session and passes it to render, or calls clear when there is none. The set
 * hidden_ is shared by the tick column and the preview and mirrors the stored preference. Signals
 * from the preview update the status text, the retry button and the viewer link.
 */
#include "ui/field/target_field.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/planning/field_preferences.hpp"
#include "domain/projects/field_figures.hpp"
#include "domain/projects/mosaic.hpp"
#include "ui/field/field_preview.hpp"
#include "ui/field/field_texts.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/theme/palette.hpp"
#include "util/text.hpp"

namespace corvane::ui::field {
namespace {

using field_of_view::FieldObject;
using field_of_view::FieldPanel;
using field_of_view::Framing;

// The free functions here have no tr() of their own, so the context is spelled out; it has to
// match the one the strings are filed under, or the lookup falls back to the source text.
QString tx(const char* source) { return QCoreApplication::translate("TargetFieldPanel", source); }
QString dx(const char* source) { return QCoreApplication::translate("ManualFramingDialog", source); }

// The macro only marks the text for extraction. Translation waits for tx() at each use, because
// this constant is initialised before a translator can be installed.
const char* const IDLE_STATUS = QT_TRANSLATE_NOOP("TargetFieldPanel", "Online sky survey · loaded when this tab opens");
constexpr int FIELD_ROWS_SHOWN = 4;
constexpr int OBJECT_ROWS_SHOWN = 5;
// These two are positions in the list field_columns() returns, so reordering that list means
// changing them too.
constexpr int PANEL_COLUMN = 1;
constexpr int PERIOD_COLUMN = 2;

// Hands the same pointer back with its own type, so it can wrap a creation inside an addWidget
// call. Disabling serves purely as a look here, for texts nobody interacts with.
template <class W>
W* greyed(W* widget) {
  widget->setEnabled(false);
  return widget;
}

// Runs fn in a session on the engine from db::init() and returns its result by value, so callers
// keep a copy after the session ends. Callers must expect exceptions: tick_toggled catches one to
// undo a click.
template <class F>
auto in_session(F&& fn) {
  return db::session_scope(db::init(), std::forward<F>(fn));
}

// A panel without a name shows "-". That is seen only when some other panel has a name, since
// render hides the whole column when none has.
std::vector<kit::Column> field_columns() {
  const auto right = Qt::AlignRight | Qt::AlignVCenter;
  return {
      {.heading = tx("Field"), .value = kit::on<FieldPanel>([](const FieldPanel& p) { return kit::Value(p.index); }),
       .align = right},
      {.heading = tx("Panel"),
       .value = kit::on<FieldPanel>([](const FieldPanel& p) { return kit::Value(p.name ? *p.name : "-"); })},
      {.heading = tx("Period"), .value = kit::on<FieldPanel>([](const FieldPanel& p) { return kit::Value(period_text(p)); })},
      {.heading = tx("Nights"), .value = kit::on<FieldPanel>([](const FieldPanel& p) { return kit::Value(p.sessions); }),
       .align = right},
      {.heading = tx("Lights"), .value = kit::on<FieldPanel>([](const FieldPanel& p) { return kit::Value(p.lights); }),
       .align = right},
      {.heading = tx("Field size"),
       .value = kit::on<FieldPanel>([](const FieldPanel& p) { return kit::Value(panel_size_text(p)); }),
       .align = right},
      {.heading = tx("From centre"),
       .value = kit::on<FieldPanel>([](const FieldPanel& p) { return kit::Value(arcmin_text(p.separation_arcmin())); }),
       .align = right},
  };
}

// The tick column keeps the pointer and looks names up whenever it is asked, so a change to the
// set shows without rebuilding the model. The set must therefore stay at one address for as long
// as the model is read. The set lists what is left out, so a tick means the name is absent from
// it.
std::vector<kit::Column> object_columns(const std::set<std::string>* hidden) {
  const auto right = Qt::AlignRight | Qt::AlignVCenter;
  return {
      {.heading = tx("Object"),
       .value = kit::on<FieldObject>([](const FieldObject& o) { return kit::Value(o.label()); }),
       .checked = kit::on<FieldObject>([hidden](const FieldObject& o) { return hidden->count(o.name) == 0; })},
      {.heading = tx("Type"),
       .value = kit::on<FieldObject>([](const FieldObject& o) { return kit::Value(object_type_text(o)); })},
      {.heading = tx("Size"),
       .value = kit::on<FieldObject>([](const FieldObject& o) { return kit::Value(object_size_text(o)); }),
       .align = right},
      {.heading = tx("Mag"),
       .value = kit::on<FieldObject>([](const FieldObject& o) { return kit::Value(magnitude_text(o)); }),
       .align = right},
      {.heading = tx("From centre"),
       .value = kit::on<FieldObject>([](const FieldObject& o) { return kit::Value(arcmin_text(o.separation_arcmin)); }),
       .align = right},
  };
}

// The height of a table's header and frame plus `rows` default rows and the horizontal bar.
int table_height(kit::RecordTableView* table, int rows) {
  const QHeaderView* header = table->horizontalHeader();
  // Before the first layout the header's current height may not be its final one, so the largest
  // of the three figures is taken.
  const int header_height = std::max({header->height(), header->sizeHint().height(), header->minimumHeight()});
  // With a 28 pixel header, 5 rows of 24, a 1 pixel frame and a 14 pixel bar this gives 28 + 120 +
  // 2 + 14 = 164. The bar's room is counted even while it is not shown, so its appearance does not
  // cover the last row.
  return header_height + rows * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth() +
         table->horizontalScrollBar()->sizeHint().height();
}

// A figure's source: it wraps before the figure beside it does, so a position or a focal
// length keeps its line while the source takes two.
class SourceLabel : public kit::WrappingLabel {
 public:
  static constexpr int PREFERRED_CHARS = 12;
  using kit::WrappingLabel::WrappingLabel;
  // Only the preferred width is capped; the layout may still give more. At 7 pixels per average
  // character the cap is 84, so a hint of 200 becomes 84 while a short source of 50 keeps its 50.
  QSize sizeHint() const override {
    QSize hint = kit::WrappingLabel::sizeHint();
    hint.setWidth(std::min(hint.width(), fontMetrics().averageCharWidth() * PREFERRED_CHARS));
    return hint;
  }
};

// Asks the layout again for a wrapped label's height whenever its width changes: a description
// shown for the first time is measured at a narrow width, and the tall minimum it reports then
// would otherwise stay in the layout and stretch the whole tab.
class RewrapOnResize : public QObject {
 public:
  using QObject::QObject;
  // Only a change of width counts: the new layout changes the label's height, and reacting to that
  // would ask for yet another layout. Returning false lets the label handle the event itself. The
  // cast requires that the filter is installed on widgets only.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      const auto* resize = static_cast<QResizeEvent*>(event);
      if (resize->size().width() != resize->oldSize().width()) static_cast<QWidget*>(watched)->updateGeometry();
    }
    return false;
  }
};

// Keeps open_link from passing other schemes, such as file addresses, to the desktop.
bool web_link(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

// ManualFramingDialog --------------------------------------------------------------------------

ManualFramingDialog::ManualFramingDialog(std::optional<double> focal_length_mm,
                                         std::optional<double> position_angle_deg, QWidget* parent)
    : kit::FittedDialog(parent) {
  setWindowTitle(dx("State framing by hand"));
  setMinimumWidth(430);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(greyed(kit::label(dx("Anything entered here is shown as stated by hand and is never mixed in "
                                         "with what the header or the setup says. Clear a field to withdraw it and "
                                         "go back to the recorded value."))));
  auto* form = new kit::FormLayout();
  focal_box = new QDoubleSpinBox(this);
  // A spin box shows its special text at its minimum, so 0 doubles as "not stated"; no real focal
  // length is 0. focal_length() turns it back into an empty value.
  focal_box->setRange(0.0, 30000.0);
  focal_box->setDecimals(1);
  focal_box->setSuffix(QStringLiteral(" mm"));
  focal_box->setSpecialValueText(dx("not stated"));
  focal_box->setValue(focal_length_mm.value_or(0.0));
  form->addRow(dx("Effective focal length"), focal_box);
  angle_box = new QDoubleSpinBox(this);
  // 0 degrees is a real angle, so the "not stated" mark has to lie below it, at -1.
  angle_box->setRange(-1.0, 359.9);
  angle_box->setDecimals(1);
  angle_box->setSuffix(QStringLiteral(" °"));
  angle_box->setSpecialValueText(dx("not stated"));
  // A missing or non-finite stored angle keeps this value and so appears as "not stated".
  double angle = -1.0;
  if (position_angle_deg && std::isfinite(*position_angle_deg)) {
    // Rounded to the shown tenth first, so 359.96 is 0.0 rather than held at the top.
    angle = std::fmod(round_half_even(*position_angle_deg, 1), 360.0);
    // fmod keeps the sign of its input, so a stored -10 stays -10 and becomes 350 here, while
    // 725.5 is already 5.5. Without this step a negative angle would be read as not stated.
    if (angle < 0) angle += 360.0;
  }
  angle_box->setValue(angle);
  form->addRow(dx("Position angle"), angle_box);
  layout->addLayout(form);
  layout->addWidget(greyed(kit::label(dx("The focal length is the one that produced the picture: a reducer or Barlow "
                                         "from the setup is not applied on top of it. The position angle is measured "
                                         "from north towards east."))));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// Leaving the box at its minimum, or clearing it back to that, yields an empty value, which
// state_by_hand saves as a withdrawal.
std::optional<double> ManualFramingDialog::focal_length() const {
  const double value = focal_box->value();
  return value <= 0.0 ? std::nullopt : std::optional<double>(value);
}

// The test is strictly below zero, because 0.0 is a valid angle pointing north. The range also
// lets someone type -0.5, which counts as not stated like -1.
std::optional<double> ManualFramingDialog::position_angle() const {
  const double value = angle_box->value();
  return value < 0.0 ? std::nullopt : std::optional<double>(value);
}

// TargetFieldPanel -----------------------------------------------------------------------------

TargetFieldPanel::TargetFieldPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 12, 0, 0);
  layout->setSpacing(8);

  auto* heading = new QHBoxLayout();
  heading->addWidget(new kit::SectionHeader(tx("Target and image field"), this), 1);
  state_button = new QPushButton(tx("State by hand…"), this);
  connect(state_button, &QPushButton::clicked, this, &TargetFieldPanel::state_by_hand);
  heading->addWidget(state_button, 0, Qt::AlignBottom);
  layout->addLayout(heading);
  layout->addWidget(greyed(kit::label(tx("Values come only from the FITS header, the assigned setup or your manual "
                                         "entries. Their source is shown beside them; unavailable information "
                                         "remains blank."))));

  splitter = new QSplitter(Qt::Vertical, this);
  // Neither half can be dragged down to nothing, so the preview and the tables stay reachable.
  splitter->setChildrenCollapsible(false);
  layout->addWidget(splitter, 1);

  // Preview with its footer.
  auto* top = new QWidget(splitter);
  auto* top_layout = new QVBoxLayout(top);
  top_layout->setContentsMargins(0, 4, 0, 8);
  top_layout->setSpacing(8);
  preview = new FieldPreview(top);
  top_layout->addWidget(preview, 1);
  auto* footer = new QHBoxLayout();
  footer->setSpacing(8);
  status_label = greyed(kit::label(tx(IDLE_STATUS)));
  footer->addWidget(status_label, 1);
  retry_button = new QPushButton(tx("Try again"), top);
  // Its room is kept while hidden, so the preview keeps its size when a fetch fails.
  QSizePolicy keep = retry_button->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  retry_button->setSizePolicy(keep);
  retry_button->hide();
  footer->addWidget(retry_button);
  link_label = new QLabel(top);
  link_label->setTextFormat(Qt::RichText);
  // With this off, a click arrives as linkActivated and open_link can check the address first. If
  // the label opened links itself, that signal would not be sent.
  link_label->setOpenExternalLinks(false);
  link_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  footer->addWidget(link_label);
  top_layout->addLayout(footer);
  splitter->addWidget(top);

  auto* bottom = new QSplitter(Qt::Horizontal, splitter);
  bottom->setChildrenCollapsible(false);

  // Facts.
  auto* facts_scroll = new QScrollArea(bottom);
  facts_scroll->setObjectName(QStringLiteral("framingFactsScroll"));
  facts_scroll->setFrameShape(QFrame::NoFrame);
  facts_scroll->setWidgetResizable(true);
  facts_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* facts_body = new QWidget(facts_scroll);
  auto* facts_layout = new QVBoxLayout(facts_body);
  facts_layout->setContentsMargins(0, 4, 8, 0);
  facts_layout->setSpacing(8);
  facts_layout->addWidget(new kit::SectionHeader(tx("Framing details"), facts_body));
  auto* facts_frame = new QFrame(facts_body);
  facts_frame->setObjectName(QStringLiteral("framingFacts"));
  auto* grid = new QGridLayout(facts_frame);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(8);
  // Values take the spare width; sources wrap rather than squeeze them.
  grid->setColumnStretch(1, 1);
  int row = 0;
  // The rows for an empty framing supply the names and keys of the grid, and the labels are made
  // once. set_facts later finds them by key, so fact_rows must use the same keys with and without
  // a framing.
  for (const FactRow& fact : fact_rows(std::nullopt)) {
    QLabel* name = kit::label(fact.name, QStringLiteral("body"), QStringLiteral("muted"));
    name->setWordWrap(false);
    auto* value = new kit::WrappingLabel(fact.value, facts_frame);
    value->setProperty("role", "strong");
    value->setWordWrap(true);
    // Plain text makes characters such as "<" in a recorded value appear as written instead of
    // being read as markup. The sources and the notes are set the same way.
    value->setTextFormat(Qt::PlainText);
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // level with its name when the source runs longer
    auto* source = new SourceLabel(QString(), facts_frame);
    source->setObjectName(QStringLiteral("framingFactSource"));
    source->setTextFormat(Qt::PlainText);
    source->setWordWrap(true);
    source->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(name, row, 0, Qt::AlignTop);
    grid->addWidget(value, row, 1);
    grid->addWidget(source, row, 2, Qt::AlignTop);
    facts_[fact.key] = {value, source};
    ++row;
  }
  facts_layout->addWidget(facts_frame);
  notes_label = new kit::WrappingLabel(QString(), facts_body);
  notes_label->setObjectName(QStringLiteral("framingNotes"));
  notes_label->setWordWrap(true);
  notes_label->setTextFormat(Qt::PlainText);
  notes_label->hide();
  facts_layout->addWidget(notes_label);
  facts_layout->addStretch(1);
  facts_scroll->setWidget(facts_body);
  bottom->addWidget(facts_scroll);

  // Fields and objects.
  auto* objects_pane = new QWidget(bottom);
  auto* objects_layout = new QVBoxLayout(objects_pane);
  objects_layout->setContentsMargins(8, 4, 0, 0);
  objects_layout->setSpacing(8);
  fields_block = new QWidget(objects_pane);
  auto* fields_layout = new QVBoxLayout(fields_block);
  fields_layout->setContentsMargins(0, 0, 0, 0);
  fields_layout->setSpacing(8);
  // One filter serves both descriptions, as it keeps no state and acts on whichever label it is
  // told about.
  auto* rewrap = new RewrapOnResize(this);
  auto* fields_header = new kit::SectionHeader(
      tx("Image fields"), fields_block,
      tx("This project covers more than one piece of sky. Each field is drawn and numbered in the picture above; the "
         "framing figures beside this describe the one with the most frames."),
      QStringLiteral("subsection"));
  fields_header->description->installEventFilter(rewrap);
  fields_layout->addWidget(fields_header);
  fields_model = new kit::RecordTableModel(field_columns(), {}, {}, {}, this);
  fields_table = kit::make_table(fields_model, {.selection_mode = QAbstractItemView::NoSelection,
                                                .empty_text = tx("This project covers one field."),
                                                .sortable = false,
                                                .flex_column = PANEL_COLUMN});
  fields_layout->addWidget(fields_table);
  fields_block->hide();
  objects_layout->addWidget(fields_block);
  auto* objects_header = new kit::SectionHeader(
      tx("Objects in the field"), objects_pane,
      tx("Clear a tick to leave that ring out of the picture, and select a row to find it in the sky."));
  objects_header->description->installEventFilter(rewrap);
  objects_layout->addWidget(objects_header);
  objects_model = new kit::RecordTableModel(object_columns(&hidden_), {}, {}, {}, this);
  objects_table = kit::make_table(objects_model, {.selection_mode = QAbstractItemView::SingleSelection,
                                                  .empty_text = tx("No project is open."),
                                                  .sortable = false,
                                                  .flex_column = 0});
  // Keeps five rows in view even when the splitter is squeezed; the stretch below lets the table
  // take more.
  objects_table->setMinimumHeight(table_height(objects_table, OBJECT_ROWS_SHOWN));
  objects_layout->addWidget(objects_table, 1);
  bottom->addWidget(objects_pane);
  bottom->setStretchFactor(0, 3);
  bottom->setStretchFactor(1, 5);
  // These are the starting shares; the stretch factors above govern how later changes of width are
  // divided.
  bottom->setSizes({460, 700});
  splitter->addWidget(bottom);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  splitter->setSizes({560, 440});

  connect(objects_model, &kit::RecordTableModel::check_toggled, this,
          [this](int /*column*/, const kit::Record& record, bool checked) {
            tick_toggled(record.as<FieldObject>().name, checked);
          });
  // The connection has to follow make_table, because giving a view a model replaces its selection
  // model and would leave this connected to the old one.
  connect(objects_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TargetFieldPanel::follow_current_row);
  // Each new status also asks the preview again whether its sky image failed, so the button cannot
  // lag behind the text.
  connect(preview, &FieldPreview::statusChanged, this, [this](const QString& text) {
    status_label->setText(text);
    update_retry();
  });
  connect(preview, &FieldPreview::viewChanged, this, &TargetFieldPanel::update_link);
  connect(retry_button, &QPushButton::clicked, preview, &FieldPreview::retry);
  connect(link_label, &QLabel::linkActivated, this, &TargetFieldPanel::open_link);
  update_link();
  // Must come last: it writes to nearly every widget made above, and it puts the panel in its
  // state without a project.
  clear();
}

// Returns null for an unknown key. It uses find because operator[] would add an entry without
// labels.
QLabel* TargetFieldPanel::fact_value(const QString& key) const {
  const auto found = facts_.find(key);
  return found == facts_.end() ? nullptr : found->second.first;
}

QLabel* TargetFieldPanel::fact_source(const QString& key) const {
  const auto found = facts_.find(key);
  return found == facts_.end() ? nullptr : found->second.second;
}

void TargetFieldPanel::show_project(std::optional<int64_t> project_id) {
  // Showing the same project again only reloads the framing and keeps the hidden set and the
  // highlight. For another one the set is read before project_id_ changes, so if that read throws,
  // the old id and the old set still belong together.
  if (project_id != project_id_) {
    hidden_ = project_id
                  ? in_session([&](db::Session& s) { return field_preferences::hidden_objects(s, *project_id); })
                  : std::set<std::string>();
    // Names and highlight of the previous project mean nothing in the next one. render passes the
    // new set on once the framing is there.
    preview->set_hidden({});
    preview->set_highlighted(std::nullopt);
  }
  project_id_ = project_id;
  reload();
}

void TargetFieldPanel::reload() {
  if (!project_id_) {
    // state_by_hand tests framing_ as well as the id, so the old framing must not outlive its
    // project.
    framing_.reset();
    clear();
    return;
  }
  const int64_t id = *project_id_;
  // The panel ids and the framing built from them are read in the same session.
  framing_ = in_session([&](db::Session& s) { return field_of_view::framing(s, id, mosaic::panel_ids(s, id)); });
  if (framing_) {
    render(*framing_);
  } else {
    clear();
  }
}

void TargetFieldPanel::set_facts(const std::optional<Framing>& framing) {
  // An empty framing yields rows too, so clear() resets the figures through this same path.
  for (const FactRow& fact : fact_rows(framing)) {
    facts_[fact.key].first->setText(fact.value);
    facts_[fact.key].second->setText(fact.source);
  }
}

void TargetFieldPanel::render(const Framing& framing) {
  state_button->setEnabled(true);
  set_facts(framing);

  const bool several = framing.several_fields();
  // A single field gets an empty list and a hidden block, as the figures alongside already
  // describe it.
  fields_model->set_records(several ? kit::records(framing.panels) : std::vector<kit::Record>());
  fields_block->setVisible(several);
  const bool named = std::any_of(framing.panels.begin(), framing.panels.end(),
                                 [](const FieldPanel& panel) { return panel.name.has_value(); });
  fields_table->setColumnHidden(PANEL_COLUMN, !named);
  // Without names the period takes the spare width the names would have had.
  fields_table->horizontalHeader()->setSectionResizeMode(PERIOD_COLUMN,
                                                         named ? QHeaderView::ResizeToContents : QHeaderView::Stretch);
  if (several) {
    // Three panels give a table three rows high; nine give four rows, and the rest are scrolled
    // to.
    fields_table->setFixedHeight(
        table_height(fields_table, std::min(static_cast<int>(framing.panels.size()), FIELD_ROWS_SHOWN)));
  }

  const QString notes = notes_text(framing);
  notes_label->setText(notes);
  notes_label->setVisible(!notes.isEmpty());

  if (objects_model->set_records(kit::records(framing.objects))) {
    // Widths are fitted once, so later reloads keep the widths the person has dragged.
    if (!columns_fitted_) {
      objects_table->resizeColumnsToContents();
      columns_fitted_ = true;
    }
    // The current row may hold a different object after a new list, so the highlight is worked out
    // again.
    follow_current_row();
  }
  if (!framing.has_field() || !framing.centre) {
    objects_table->set_empty_text(tx("Without a field there is nothing to look inside."));
  } else if (several) {
    objects_table->set_empty_text(tx("No catalogue object falls inside any of these fields."));
  } else {
    objects_table->set_empty_text(tx("No catalogue object falls inside this field."));
  }

  // The hidden names go in ahead of the framing, so the preview already has them when show_field
  // runs.
  preview->set_hidden(hidden_);
  preview->show_field(framing);
  update_retry();
  update_link();
}

void TargetFieldPanel::clear() {
  // project_id_ and hidden_ are left alone, because reload also comes here for an open project
  // that has no framing.
  set_facts(std::nullopt);
  notes_label->clear();
  notes_label->hide();
  fields_model->set_records({});
  fields_block->hide();
  objects_model->set_records({});
  objects_table->set_empty_text(tx("No project is open."));
  preview->set_highlighted(std::nullopt);
  preview->show_field(std::nullopt, tx("No project is open."));
  update_retry();
  // Set after show_field, since a statusChanged sent by the preview writes to the same label.
  status_label->setText(tx(IDLE_STATUS));
  update_link();
  state_button->setEnabled(false);
}

void TargetFieldPanel::tick_toggled(const std::string& name, bool shown) {
  // The change is made on a copy, which is stored first and becomes hidden_ only when that
  // succeeds. With "A" hidden, clearing the tick of "B" stores A and B; ticking "A" again then
  // stores B alone.
  std::set<std::string> next = hidden_;
  if (shown) {
    next.erase(name);
  } else {
    next.insert(name);
  }
  if (project_id_) {
    const int64_t id = *project_id_;
    try {
      in_session([&](db::Session& s) { field_preferences::save_hidden_objects(s, id, next); });
    } catch (...) {
      // The table never shows a choice that was not stored: back to what the catalogue holds.
      try {
        // If this read fails as well, hidden_ still holds the set from before the click, because
        // only the copy was changed.
        hidden_ = in_session([&](db::Session& s) { return field_preferences::hidden_objects(s, id); });
      } catch (...) {
      }
      preview->set_hidden(hidden_);
      // An empty model has no valid first index to report.
      if (objects_model->rowCount() > 0) {
        // The model cannot notice a change in the set it reads through a pointer, so the view has
        // to be told to ask for the ticks again. Column 0 suffices, as it is the one with ticks.
        emit objects_model->dataChanged(objects_model->index(0, 0), objects_model->index(objects_model->rowCount() - 1, 0),
                                        {Qt::CheckStateRole});
      }
      throw;  // the application's catalogue hook tells the person
    }
  }
  // Moving into the member keeps its address, which the tick column holds.
  hidden_ = std::move(next);
  preview->set_hidden(hidden_);
}

void TargetFieldPanel::follow_current_row() {
  // An invalid index or a row without a record removes the highlight.
  const QModelIndex current = objects_table->selectionModel()->currentIndex();
  const auto record = current.isValid() ? objects_model->record_at(current.row()) : std::nullopt;
  preview->set_highlighted(record ? std::optional<std::string>(record->as<FieldObject>().name) : std::nullopt);
}

void TargetFieldPanel::update_retry() { retry_button->setVisible(preview->sky_image_failed()); }

void TargetFieldPanel::update_link() {
  // The address sits inside a quoted HTML attribute, so the "&" between query items and any quotes
  // must be escaped. The label undoes this when it reports the click, so open_link receives the
  // plain address.
  const QString address = preview->interactive_url().toString(QUrl::FullyEncoded).toHtmlEscaped();
  link_label->setText(QStringLiteral("<a href=\"") + address + QStringLiteral("\">") +
                      tx("Aladin / CDS · DSS2 colour").toHtmlEscaped() + QStringLiteral("</a>"));
}

void TargetFieldPanel::open_link(const QString& link) {
  // The link was written fully encoded, so strict parsing needs no repairs; a malformed one
  // becomes an invalid URL, fails web_link and opens nothing.
  const QUrl url(link, QUrl::StrictMode);
  if (web_link(url)) QDesktopServices::openUrl(url);
}

void TargetFieldPanel::state_by_hand() {
  if (!project_id_ || !framing_) return;
  // The dialog runs its own event loop. With this copy the entries are saved to the project whose
  // values were shown, even if project_id_ changes meanwhile.
  const int64_t id = *project_id_;
  // The dialog starts from the values stated by hand, not from the figures on display, which may
  // come from the header or the setup. A project that is gone gives two empty values.
  const auto stored = in_session([&](db::Session& s) {
    const auto project = db::get<db::Project>(s, id);
    return project ? std::make_pair(project->framing_focal_length_mm, project->framing_rotation_deg)
                   : std::make_pair(std::optional<double>(), std::optional<double>());
  });
  ManualFramingDialog dialog(stored.first, stored.second, this);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  field_figures::ManualChange change;
  // emplace fills the outer optional even when the dialog returns nothing: the field is part of
  // the change, and an empty inner value withdraws it. Entering 530.0 and leaving the angle at
  // "not stated" gives a focal length of 530.0 and an empty angle.
  change.focal_length_mm.emplace(dialog.focal_length());
  change.rotation_deg.emplace(dialog.position_angle());
  in_session([&](db::Session& s) { field_figures::set_manual(s, id, change); });
  // Reloading comes before the signal, so whoever reacts to it finds this panel already showing
  // the new figures.
  reload();
  emit changed();
}

}  // namespace corvane::ui::field
