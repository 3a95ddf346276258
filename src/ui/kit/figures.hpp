#pragma once
// Painted figures of backup coverage and destination usage. Colours and sizes come from the
// active theme at paint time. GUI thread only.

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace corvane::ui::kit {

// Copy coverage as a ring: independent copies (GOOD), copies on the same volume (ACCENT) and
// files without a copy (WARNING), clockwise from 12 o'clock, with the copied share in the middle.
class CoverageRing : public QWidget {
  Q_OBJECT
 public:
  struct Segment {
    QColor colour;
    int start;  // sixteenths of a degree, counter-clockwise from 3 o'clock as the toolkit counts
    int span;   // sixteenths of a degree; negative: clockwise
    bool operator==(const Segment&) const = default;
  };
  explicit CoverageRing(QWidget* parent = nullptr);
  void set_counts(int64_t total, int64_t copied, int64_t independent, bool checked = true);
  QSize sizeHint() const override { return QSize(210, 210); }
  int64_t total() const { return total_; }
  int64_t copied() const { return copied_; }
  int64_t independent() const { return independent_; }
  bool checked() const { return checked_; }
  // The arcs drawn over the track, in drawing order.
  std::vector<Segment> segments() const;
  // "12%", or "—" before a check or with no files.
  QString figure() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int64_t total_ = 0;
  int64_t copied_ = 0;
  int64_t independent_ = 0;
  bool checked_ = false;
};

// The used share of a destination volume as a thin bar (WARNING from 0.9 on, else ACCENT).
class UsageBar : public QWidget {
  Q_OBJECT
 public:
  UsageBar(int64_t total_bytes, int64_t free_bytes, QWidget* parent = nullptr);
  double share() const { return share_; }
  const QColor& fill_colour() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double share_ = 0;
};

// Copy coverage as a thin bar: copied share in ACCENT with the independent share over it in GOOD.
class CoverageBar : public QWidget {
  Q_OBJECT
 public:
  CoverageBar(int64_t copied, int64_t independent, int64_t total, QWidget* parent = nullptr, bool checked = true);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int64_t copied_;
  int64_t independent_;
  int64_t total_;
  bool checked_;
};

}  // namespace corvane::ui::kit
