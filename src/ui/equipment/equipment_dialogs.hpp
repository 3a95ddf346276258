#pragma once
// The two small dialogs of the Equipment workspace: confirming the name of a header spelling
// (`EquipmentDialog`, with the evidence a proposal rests on) and recording a component that no
// header names (`NewEquipmentDialog`). Neither writes to the catalogue; the page reads their
// answers. OK is enabled only while the trimmed name is not empty. GUI thread only.

#include <QSize>
#include <QString>
#include <optional>

#include "domain/reference/equipment.hpp"
#include "ui/kit/dialogs.hpp"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace corvane::ui::equipment {

// The size a dialog opens at: at least its minimum width, and at that width just the height
// its wrapped texts need there (the toolkit's own guess measures them narrower, and the spare
// height then pads the texts apart).
QSize fitted_size_hint(const QWidget& dialog, QSize hint);

// Lets every wrapped label under `root` shrink to the lines it needs at the width it is given,
// rather than to the lines of the toolkit's own narrower guess, so no form or dossier keeps
// spare height between its texts.
void loosen_wrapped_labels(QWidget& root);

class EquipmentDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  EquipmentDialog(const corvane::equipment::EquipmentUsage& component,
                  const corvane::equipment::Suggestion& suggestion, QWidget* parent = nullptr);

  // The trimmed name.
  QString name() const;
  // The trimmed note, absent when empty.
  std::optional<QString> note() const;

  QLineEdit* name_field() const { return name_; }
  QLineEdit* note_field() const { return note_; }
  QPushButton* ok_button() const { return ok_; }
  QSize sizeHint() const override { return fitted_size_hint(*this, FittedDialog::sizeHint()); }

 private:
  QLineEdit* name_;
  QLineEdit* note_;
  QPushButton* ok_;
};

// "Telescope", "Camera", "Mount" or "Accessory" for an equipment kind; any other kind as it is.
QString kind_title(const QString& kind);

class NewEquipmentDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  explicit NewEquipmentDialog(QWidget* parent = nullptr);

  // "telescope", "instrument", "mount" or "accessory".
  QString kind() const;
  QString name() const;

  QComboBox* kind_choice() const { return kind_; }
  QLineEdit* name_field() const { return name_; }
  QPushButton* ok_button() const { return ok_; }
  QSize sizeHint() const override { return fitted_size_hint(*this, FittedDialog::sizeHint()); }

 private:
  QComboBox* kind_;
  QLineEdit* name_;
  QPushButton* ok_;
};

}  // namespace corvane::ui::equipment
