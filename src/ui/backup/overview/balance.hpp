#pragma once
// The data balance of one backup operation: per byte-measured step the amount done against the
// amount planned, every row on one shared scale, with a reuse row for verified objects that
// needed no copy. Painted with the theme's colours read at paint time; every bar carries its
// figures as accessible name and tooltip. GUI thread only.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "domain/backup/records/activity.hpp"
#include "ui/backup/records/activity.hpp"

class QLabel;
class QVBoxLayout;

namespace corvane::ui::backup {

// One row of the balance.
struct Amount {
  QString key;  // the step key, or "reuse"
  QString title;
  int64_t done = 0;
  std::optional<int64_t> planned;  // none when the plan recorded no amount
  QString tone;                    // "good", "warning" or "accent"
  bool operator==(const Amount&) const = default;
};

struct VolumeScale {
  double scale = 1.0;  // bytes at the right end
  int64_t factor = 1;  // bytes per unit
  QString unit = QStringLiteral("B");
  bool operator==(const VolumeScale&) const = default;
};

// The shared scale for a peak amount: the largest of TB, GB, MB, KB the peak reaches (else B),
// and the peak in that unit (at least 1) rounded up to a multiple of half the largest power of
// ten not above it.
VolumeScale volume_scale(int64_t peak);

// One amount as a track, a fill in the tone's colour and a marker at the planned amount.
class AmountBar : public QWidget {
  Q_OBJECT
 public:
  explicit AmountBar(QWidget* parent = nullptr);
  void set_amount(int64_t done, std::optional<int64_t> planned, double scale, const QString& tone);
  QSize sizeHint() const override { return QSize(240, 28); }
  int64_t done() const { return done_; }
  std::optional<int64_t> planned() const { return planned_; }
  double scale() const { return scale_; }
  const QString& tone() const { return tone_; }
  // The geometry painted at the present size: the track, its filled part (empty when nothing is
  // done) and the marker (none without a planned amount).
  QRectF track() const;
  QRectF fill() const;
  std::optional<QRectF> marker() const;
  // The tone's theme colour.
  QColor fill_colour() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int64_t done_ = 0;
  std::optional<int64_t> planned_;
  double scale_ = 1.0;
  QString tone_ = QStringLiteral("accent");
};

// The shared axis under the rows: 3 divisions, 2 below 400 pixels, and the unit's title.
class VolumeAxis : public QWidget {
  Q_OBJECT
 public:
  explicit VolumeAxis(QWidget* parent = nullptr);
  void set_scale(const VolumeScale& scale);
  QSize sizeHint() const override;
  const VolumeScale& scale() const { return scale_; }
  // The division labels at the present width, from 0.
  QStringList labels() const;
  // "Data volume ({unit})".
  QString title() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VolumeScale scale_;
};

class DataBalance : public QWidget {
  Q_OBJECT
 public:
  explicit DataBalance(QWidget* parent = nullptr);
  // Shows the byte steps of `activity` (titles from `titles`, the key where none) or hides the
  // balance when none has anything done or planned.
  void show_activity(const backup_activity::Activity& activity, const Texts& titles);
  // Forgets the amounts, removes the rows and hides the balance.
  void reset();

  const std::vector<Amount>& amounts() const { return amounts_; }
  // The bars of the rows, in order.
  std::vector<AmountBar*> bars() const;
  // The value text of each row, in order.
  QStringList values() const;
  QLabel* heading;
  VolumeAxis* axis;
  QLabel* legend;

 private:
  struct Row {
    QWidget* box;
    QLabel* title;
    QLabel* value;
    AmountBar* bar;
  };
  void rebuild();

  std::vector<Amount> amounts_;
  std::vector<Row> rows_;
  QVBoxLayout* rows_layout_;
};

}  // namespace corvane::ui::backup
