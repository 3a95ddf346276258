/*
 * Shows the stored sites as cards and lets the user add, edit and delete them. The constructor
 * builds an empty frame; reload reads the catalogue, keeps the result in sites_ and rebuilds the
 * cards from it. Adding and editing share open_dialog, which checks names against sites_, and
 * every write goes through store, which decides which failures are told here and which are passed
 * on. After a stored change the page reloads first and then emits changed, so a listener finds it
 * up to date.
 */
#include "ui/sites/sites_page.hpp"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "db/errors.hpp"
#include "db/session.hpp"
#include "ui/guide/tours.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/sites/site_dialog.hpp"
#include "ui/sites/site_estimates.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::ui::sites {
namespace {

const log::Logger logger("corvane.ui.sites");

QString tx(const char* text) { return QCoreApplication::translate("SitesPage", text); }

constexpr int STRIP_WIDTH = 7;
constexpr int STRIP_RADIUS = 3;

// The site's colour as a rounded strip, painted rather than styled so that a stored colour text
// never becomes part of a style sheet.
class ColourStrip : public QWidget {
 public:
  // A text that Qt cannot read as a colour gives an invalid QColor, which is replaced by the
  // default so that the strip is still visible.
  ColourStrip(const QString& colour, QWidget* parent) : QWidget(parent), colour_(QColor::fromString(colour)) {
    if (!colour_.isValid()) colour_ = QColor::fromString(corvane::sites::DEFAULT_COLOR);
    setFixedWidth(STRIP_WIDTH);
    // The fixed width with an expanding height makes the strip as tall as the card's row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawRoundedRect(rect(), STRIP_RADIUS, STRIP_RADIUS);
  }

 private:
  QColor colour_;
};

QString qtext(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QString sky_quality_text(const corvane::sites::SiteUsage& site) {
  // The measured value goes first, as it outranks the class: a site with SQM 21.35 and Bortle 4
  // shows "SQM 21.35" and not the class.
  if (site.sqm) return window::fill(tx("SQM {value}"), {{QStringLiteral("value"), qtext(format_fixed(*site.sqm, 2))}});
  if (site.bortle)
    return window::fill(tx("Bortle {value}"), {{QStringLiteral("value"), qtext(format_g(*site.bortle))}});
  return tx("Sky quality not set");
}

SitesPage::SitesPage(QWidget* parent, bool standalone) : PageOf(parent) {
  auto* layout = new QVBoxLayout(this);
  // Embedded in another page, it has neither margins nor a header of its own, so that it lines up
  // with what surrounds it.
  const int margin = standalone ? theme::SPACE_LG : 0;
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(theme::SPACE_MD);
  if (standalone) {
    layout->addWidget(new kit::PageHeader(tx("Sites"),
                                          tx("Manage the observing locations used for night planning, sky-quality "
                                             "assessment and session context."),
                                          this, tx("Capture planning")));
  }

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  add_ = new QPushButton(tx("Add site…"), this);
  add_->setProperty("component", QStringLiteral("primary-action"));
  add_->setProperty(guide::ANCHOR_PROPERTY, QStringLiteral("sites.add"));
  actions->addWidget(add_);
  layout->addLayout(actions);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* content = new QWidget(scroll);
  // The cards, then the sky estimates right under them; the rest of the height stays empty.
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_LG);
  // The cards have a layout of their own inside the column, so reload can empty it completely
  // without touching the estimates below.
  list_ = new QVBoxLayout;
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(theme::SPACE_SM);
  column->addLayout(list_);
  estimates_ = new SiteEstimatesPanel(content);
  column->addWidget(estimates_);
  column->addStretch(1);
  scroll->setWidget(content);
  layout->addWidget(scroll, 1);

  connect(add_, &QPushButton::clicked, this, &SitesPage::add_site);
}

void SitesPage::reload() {
  std::optional<measure_frames::RunRecord> sky_run;
  // Both reads share one session, and they come before any change to the page: if either throws,
  // the old cards and sites_ stay as they were.
  sites_ = db::session_scope([&](db::Session& session) {
    sky_run = measure_frames::load_record(session);
    return corvane::sites::inventory(session);
  });
  estimates_->set_record(sky_run);
  // takeAt hands over the layout item but does not delete its widget, so the two are disposed of
  // separately. The widget has to wait for deleteLater: reload can run inside the click of a
  // button on this very card, and deleting it at once would destroy the sender and its handler in
  // mid-call. Hiding it keeps the old card from showing until then.
  while (QLayoutItem* item = list_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // The old label, if there was one, has just been scheduled for deletion, so the pointer must not
  // outlive this step.
  empty_ = nullptr;
  if (sites_.empty()) {
    empty_ = kit::label(tx("No observing site yet. Add the first place you image from."), QStringLiteral("muted"));
    list_->addWidget(empty_);
  }
  for (const corvane::sites::SiteUsage& site : sites_) list_->addWidget(card(site));
}

// Walks the layout rather than the child widgets, since cards awaiting deletion are still children
// but have left the layout. The object name set in card tells cards from the "no site yet" label.
QList<QWidget*> SitesPage::cards() const {
  QList<QWidget*> found;
  for (int i = 0; i < list_->count(); ++i) {
    QWidget* widget = list_->itemAt(i)->widget();
    if (widget != nullptr && widget->objectName() == QLatin1String("equipmentCard")) found.append(widget);
  }
  return found;
}

QWidget* SitesPage::card(const corvane::sites::SiteUsage& site) {
  // Has no parent until reload adds it to list_, which gives it to the scrolled content.
  auto* frame = new QFrame;
  frame->setObjectName(QStringLiteral("equipmentCard"));
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(theme::SPACE_LG, theme::SPACE_MD, theme::SPACE_LG, theme::SPACE_MD);
  row->setSpacing(theme::SPACE_MD);
  row->addWidget(new ColourStrip(qtext(site.color), frame));

  auto* text = new QVBoxLayout;
  text->setSpacing(theme::SPACE_XS);
  text->addWidget(kit::label(qtext(site.name), QStringLiteral("strong")));
  QLabel* detail =
      kit::label(qtext(format_fixed(site.latitude, 4)) + QStringLiteral(", ") + qtext(format_fixed(site.longitude, 4)) +
                 QStringLiteral("  ·  ") + sky_quality_text(site));
  detail->setObjectName(QStringLiteral("equipmentCardDetail"));
  text->addWidget(detail);
  text->addWidget(kit::label(
      QCoreApplication::translate("SitesPage", "%n assigned sessions", nullptr, static_cast<int>(site.sessions)),
      QStringLiteral("muted")));
  row->addLayout(text, 1);

  auto* edit = new QPushButton(tx("Edit"), frame);
  auto* remove = new QPushButton(tx("Delete"), frame);
  row->addWidget(edit, 0, Qt::AlignVCenter);
  row->addWidget(remove, 0, Qt::AlignVCenter);
  // The site is captured by copy, because reload replaces sites_ and would leave a reference
  // dangling. The copy lives as long as the button's connection.
  connect(edit, &QPushButton::clicked, this, [this, site] { edit_site(site); });
  connect(remove, &QPushButton::clicked, this, [this, site] { delete_site(site); });
  return frame;
}

void SitesPage::add_site() { open_dialog(std::nullopt); }

void SitesPage::edit_site(const corvane::sites::SiteUsage& site) { open_dialog(site); }

void SitesPage::open_dialog(const std::optional<corvane::sites::SiteUsage>& site) {
  // The edited site's own name is left out, or saving it unchanged would be refused. With Garden
  // (id 1) and Club (id 2), editing 1 gives just Club as taken, while a new site gets both.
  QStringList taken;
  for (const corvane::sites::SiteUsage& other : sites_)
    if (!site || other.site_id != site->site_id) taken.append(qtext(other.name));
  SiteDialog dialog(site, std::nullopt, std::nullopt, taken, this);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  const SiteValues values = dialog.result_values();
  const std::optional<int64_t> site_id = site ? std::optional(site->site_id) : std::nullopt;
  const bool stored = store(tx("Site not saved"), [&](db::Session& session) {
    corvane::sites::save_site(session, values.name.toStdString(), values.input(site_id));
  });
  // A refused change ends here: nothing was stored, so the cards still hold and changed is not
  // emitted.
  if (!stored) return;
  reload();
  emit changed();
}

void SitesPage::delete_site(const corvane::sites::SiteUsage& site) {
  QMessageBox box(QMessageBox::Question, tx("Delete site?"),
                  window::fill(tx("Delete {name}? Assigned sessions keep their coordinates but lose the named site "
                                  "and its sky quality."),
                               {{QStringLiteral("name"), qtext(site.name)}}),
                  QMessageBox::Yes | QMessageBox::No, this);
  // The site's name is free text and is part of the message; as plain text, any markup in it is
  // shown and not interpreted.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  // Only a click on Yes goes on; No, which Enter presses by default, and closing the box leave the
  // site alone.
  if (kit::exec_message_box(box) != box.button(QMessageBox::Yes)) return;
  const bool stored =
      store(tx("Site not deleted"), [&](db::Session& session) { corvane::sites::delete_site(session, site.site_id); });
  if (!stored) return;
  reload();
  emit changed();
}

// Runs the change in a session and returns true if it went through. A busy or locked catalogue is
// thrown on to the application; any other failure is logged, shown under refusal_title and
// returned as false, so callers must check the result before they reload.
template <class F>
bool SitesPage::store(const QString& refusal_title, F&& change) {
  try {
    db::session_scope(std::forward<F>(change));
    return true;
  } catch (const db::CatalogueBusy&) {
    throw;  // the application says this for every page
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // A lock can also arrive as another exception type than CatalogueBusy, so it is recognised by
    // its content. The bare throw passes on the original exception.
    if (db::is_locked(error)) throw;
    logger.warning("a site change was refused", error);
    kit::show_message(this, QMessageBox::Information, refusal_title, QString::fromStdString(db::describe(error)));
    return false;
  }
}

void add_sites_workspace(window::Workspaces& workspaces) {
  // Registers a way to build the page, with its own header and margins; the page belongs to the
  // parent it is given.
  workspaces.add(window::Section::SITES, [](const window::PageContext& /*context*/, QWidget* parent) -> window::Page* {
    return new SitesPage(parent, true);
  });
}

}  // namespace corvane::ui::sites
