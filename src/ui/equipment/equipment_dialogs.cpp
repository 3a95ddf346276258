/*
 * Asks for the name of a component, either for a spelling found in headers or for one typed in
 * from scratch. Both constructors build their fields from top to bottom, hand the name field to
 * ok_cancel(), which ties OK to its text, and run loosen_wrapped_labels() last, once the labels
 * are in the dialog. The answers are read through name(), note() and kind() after the dialog has
 * been accepted. The label helper serves the dossier as well.
 */
#include "ui/equipment/equipment_dialogs.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "domain/text/plurals.hpp"
#include "ui/equipment/equipment_texts.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::equipment {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("EquipmentDialog", text); }
// A second context: translate() looks a text up by context and source together, so “Telescope” can
// be worded differently in each dialog.
QString new_tx(const char* text) { return QCoreApplication::translate("NewEquipmentDialog", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

kit::WrappingLabel* wrapping(const QString& text, const QString& role = QStringLiteral("body")) {
  auto* label = new kit::WrappingLabel(text);
  label->setProperty("role", role);
  return label;
}

// OK and Cancel under `layout`; OK follows whether `field` holds more than blanks.
QPushButton* ok_cancel(QDialog* dialog, QVBoxLayout* layout, QLineEdit* field) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QPushButton* ok = box->button(QDialogButtonBox::Ok);
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  const auto follow = [ok, field] { ok->setEnabled(!field->text().trimmed().isEmpty()); };
  QObject::connect(field, &QLineEdit::textChanged, dialog, follow);
  // Runs once by hand, because text set before the connection was made reported its change to
  // nobody. Without it, OK would start enabled over an empty field.
  follow();
  layout->addWidget(box);
  return ok;
}

}  // namespace

QSize fitted_size_hint(const QWidget& dialog, QSize hint) {
  // With a hint 300 wide and a minimum of 460, the height is worked out for 460, the width the
  // dialog really gets; at 300 the texts would break into more lines. The hinted height stays when
  // there is no layout or its height does not depend on the width.
  const int width = std::max(hint.width(), dialog.minimumWidth());
  if (QLayout* layout = dialog.layout(); layout && layout->hasHeightForWidth()) {
    hint.setHeight(layout->totalHeightForWidth(width));
  }
  hint.setWidth(width);
  return hint;
}

void loosen_wrapped_labels(QWidget& root) {
  for (kit::WrappingLabel* label : root.findChildren<kit::WrappingLabel*>()) {
    // The new policy replaces the old one whole. The horizontal part is therefore carried over,
    // and the height-for-width flag, which is false in a fresh QSizePolicy, has to be set or the
    // layout would no longer ask for the height at a given width.
    QSizePolicy policy(label->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
  }
}

QString kind_title(const QString& kind) {
  if (kind == text_of(corvane::equipment::TELESCOPE)) return tx("Telescope");
  if (kind == text_of(corvane::equipment::INSTRUMENT)) return tx("Camera");
  if (kind == text_of(corvane::equipment::MOUNT)) return tx("Mount");
  if (kind == text_of(corvane::equipment::ACCESSORY)) return tx("Accessory");
  return kind;
}

EquipmentDialog::EquipmentDialog(const corvane::equipment::EquipmentUsage& component,
                                 const corvane::equipment::Suggestion& suggestion, QWidget* parent)
    : FittedDialog(parent) {
  namespace eq = corvane::equipment;
  setWindowTitle(window::fill(tx("{kind} name"), {{QStringLiteral("kind"), kind_title(q(component.kind))}}));
  setMinimumWidth(460);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(theme::SPACE_MD);

  layout->addWidget(wrapping(q(component.raw_name), QStringLiteral("strong")));
  layout->addWidget(wrapping(window::fill(tx("{frames}, including {lights}, across {sessions}."),
                                          {{QStringLiteral("frames"), q(plurals::frames(component.frames))},
                                           {QStringLiteral("lights"), q(plurals::lights(component.lights))},
                                           {QStringLiteral("sessions"), q(plurals::sessions(component.nights))}}),
                             QStringLiteral("muted")));
  QString evidence;
  if (suggestion.source == eq::FROM_CONFIRMED) {
    evidence = window::fill(tx("Proposed because it is a near miss for “{name}”, which you have already confirmed for "
                               "another spelling in this archive."),
                            {{QStringLiteral("name"), q(suggestion.canonical_name.value_or(""))}});
  } else if (suggestion.source == eq::FROM_MOUNT) {
    evidence = tx("This looks like a mount rather than a telescope. Capture software writes the mount into TELESCOP, "
                  "and what the telescope actually was is not in the file — so nothing is proposed here.");
  } else {
    evidence = tx("Nothing in the archive suggests a name for this one.");
  }
  layout->addWidget(wrapping(evidence));

  name_ = new QLineEdit(this);
  name_->setPlaceholderText(tx("the name this should be filed under"));
  // A proposal wins over the present name. Without one the field starts with display_name(), so
  // pressing OK at once files the component under the name it already shows.
  name_->setText(q(suggestion.canonical_name ? *suggestion.canonical_name : component.display_name()));
  layout->addWidget(name_);
  note_ = new QLineEdit(this);
  note_->setPlaceholderText(tx("note, optional"));
  layout->addWidget(note_);
  ok_ = ok_cancel(this, layout, name_);
  loosen_wrapped_labels(*this);
}

QString EquipmentDialog::name() const { return name_->text().trimmed(); }

std::optional<QString> EquipmentDialog::note() const {
  const QString note = note_->text().trimmed();
  if (note.isEmpty()) return std::nullopt;
  return note;
}

NewEquipmentDialog::NewEquipmentDialog(QWidget* parent) : FittedDialog(parent) {
  setWindowTitle(new_tx("Add component"));
  setMinimumWidth(420);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(theme::SPACE_MD);
  auto* form = new kit::FormLayout;
  kind_ = new QComboBox(this);
  // The visible text is translated, while the item data holds the kind itself. kind() reads the
  // data, so the language of the interface does not reach the caller. The first item, the
  // telescope, is preselected.
  kind_->addItem(new_tx("Telescope"), text_of(corvane::equipment::TELESCOPE));
  kind_->addItem(new_tx("Camera"), text_of(corvane::equipment::INSTRUMENT));
  kind_->addItem(new_tx("Mount"), text_of(corvane::equipment::MOUNT));
  kind_->addItem(new_tx("Accessory"), text_of(corvane::equipment::ACCESSORY));
  form->addRow(new_tx("Component type"), kind_);
  name_ = new QLineEdit(this);
  name_->setPlaceholderText(new_tx("Manufacturer and model"));
  form->addRow(new_tx("Name"), name_);
  layout->addLayout(form);
  ok_ = ok_cancel(this, layout, name_);
  loosen_wrapped_labels(*this);
}

QString NewEquipmentDialog::kind() const { return kind_->currentData().toString(); }

QString NewEquipmentDialog::name() const { return name_->text().trimmed(); }

}  // namespace corvane::ui::equipment
