#include "ui/backup/wrapped_text.hpp"

#include <QFont>
#include <QHash>
#include <QMargins>
#include <QSize>
#include <optional>
#include <utility>
#include <vector>

namespace corvane::ui::backup {

namespace {

// Everything a label's text sizes depend on.
struct Key {
  QString text;
  QFont font;
  QMargins contents;
  int margin = 0;
  int indent = 0;
  int frame = 0;
  int alignment = 0;
  int flags = 0;
  int direction = 0;
  int dpi_x = 0;
  int dpi_y = 0;
  bool wrapped = false;
  bool buddy = false;
  bool operator==(const Key&) const = default;
};

size_t qHash(const Key& key, size_t seed = 0) {
  return qHashMulti(seed, key.text, key.font, key.contents.left(), key.contents.top(), key.contents.right(),
                    key.contents.bottom(), key.margin,
                    key.indent, key.frame, key.alignment, key.flags, key.direction, key.dpi_x, key.dpi_y,
                    key.wrapped, key.buddy);
}

struct Measures {
  std::optional<QSize> hint;
  std::optional<QSize> minimum;
  std::vector<std::pair<int, int>> heights;  // (width, height)
};

// Bounded: a long session sees many texts, and a measure is cheap to take again.
constexpr qsizetype MEMO_LIMIT = 4096;

QHash<Key, Measures>& memo() {
  static QHash<Key, Measures> table;
  return table;
}

Key key_of(const QLabel& label) {
  return {label.text(),
          label.font(),
          label.contentsMargins(),
          label.margin(),
          label.indent(),
          label.frameWidth(),
          static_cast<int>(label.alignment()),
          static_cast<int>(label.textInteractionFlags()),
          static_cast<int>(label.layoutDirection()),
          label.logicalDpiX(),
          label.logicalDpiY(),
          label.wordWrap(),
          label.buddy() != nullptr};
}

// The toolkit keeps a label's size hints across a change of its minimum or maximum size, so a
// label with sizes of its own is measured by the toolkit every time, never from the table.
bool sized(const QLabel& label) {
  return label.minimumSize() != QSize(0, 0) || label.maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// The measures taken for the label as it is now; created empty when none.
Measures& measures_of(const QLabel& label) {
  // The style sets font and margins when it polishes; measure only what will be shown.
  label.ensurePolished();
  Key key = key_of(label);
  QHash<Key, Measures>& table = memo();
  if (const auto found = table.find(key); found != table.end()) return *found;
  if (table.size() >= MEMO_LIMIT) table.clear();
  return *table.insert(std::move(key), Measures{});
}

// A window dragged wider asks at many widths; the latest few are the ones asked again.
constexpr size_t HEIGHTS_KEPT = 8;

}  // namespace

WrappedText::WrappedText(const QString& text, const QString& role, const QString& tone, QWidget* parent)
    : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setProperty("role", role);
  if (!tone.isEmpty()) setProperty("tone", tone);
  setText(text);
}

// Each measure is taken before the table is looked up to keep it: taking it may add entries.
QSize WrappedText::sizeHint() const {
  if (sized(*this)) return QLabel::sizeHint();
  if (const auto& known = measures_of(*this).hint) return *known;
  const QSize hint = QLabel::sizeHint();
  measures_of(*this).hint = hint;
  return hint;
}

QSize WrappedText::minimumSizeHint() const {
  if (sized(*this)) return QLabel::minimumSizeHint();
  if (const auto& known = measures_of(*this).minimum) return *known;
  const QSize minimum = QLabel::minimumSizeHint();
  measures_of(*this).minimum = minimum;
  return minimum;
}

int WrappedText::heightForWidth(int width) const {
  if (sized(*this)) return QLabel::heightForWidth(width);
  for (const auto& [known, height] : measures_of(*this).heights)
    if (known == width) return height;
  const int height = QLabel::heightForWidth(width);
  std::vector<std::pair<int, int>>& heights = measures_of(*this).heights;
  if (heights.size() >= HEIGHTS_KEPT) heights.erase(heights.begin());
  heights.emplace_back(width, height);
  return height;
}

void WrappedText::forget_measures() { memo().clear(); }

}  // namespace corvane::ui::backup
