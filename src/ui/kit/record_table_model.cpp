/*
 * Turns shared immutable records into table cells by calling the functions that the columns
 * declare. Requests that carry a model index pass column_at, which yields the column or null
 * before the row is touched. Both sort and set_records order rows through sorted, which splits off
 * absent values, builds a SortKey for the others and sorts positions. The first reports a layout
 * change that carries persistent indexes along, the second a reset. The chosen column and
 * direction stay in the model, so rows set later arrive in the same order.
 */
#include "ui/kit/record_table_model.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "util/text.hpp"

namespace corvane::ui::kit {
namespace {

// Sort key of one present value: numbers (truth values included) before texts; texts by their
// case-folded UTF-8 bytes, which orders them by code point.
struct SortKey {
  bool text = false;
  bool integral = false;
  bool nan = false;
  // Meaningful only while integral is set; compare reads it when both sides are integral.
  qint64 whole = 0;
  // Decides when at least one side has a fraction or lies outside the range of whole.
  long double real = 0;
  std::string folded;
};

// The value must be present: an absent one would come out as the number 0, so sorted filters those
// out first.
SortKey key_of(const Value& value) {
  SortKey key;
  if (value.is_text()) {
    key.text = true;
    key.folded = casefold(value.text().toStdString());
    return key;
  }
  // Integers keep all their 64 bits here; number() would round large ones to a double.
  if (const std::optional<qint64> whole = value.integer()) {
    key.integral = true;
    key.whole = *whole;
    key.real = static_cast<long double>(*whole);
    return key;
  }
  const double number = value.number();
  key.nan = std::isnan(number);
  // Integral reals compare exactly with integers beyond 2^53 too.
  key.integral = !key.nan && std::trunc(number) == number && std::fabs(number) < 9.2e18;
  // The bound lies below 2^63, about 9.223e18, so this cast cannot overflow. Infinities equal
  // their own truncation but fail the bound, and so compare through real.
  key.whole = key.integral ? static_cast<qint64>(number) : 0;
  key.real = number;
  return key;
}

// Negative, zero or positive as a is before, level with or after b in ascending order. NaN sorts
// after every other number so that the order stays strict.
int compare(const SortKey& a, const SortKey& b) {
  if (a.text != b.text) return a.text ? 1 : -1;
  if (a.text) {
    const int c = a.folded.compare(b.folded);
    return c < 0 ? -1 : (c == 0 ? 0 : 1);
  }
  // NaN against 5 gives 1 - 0 = 1, and two NaNs give 0. Without this line both a < b and a == b
  // would be false for NaN, so each side would count as after the other, which std::stable_sort
  // does not allow.
  if (a.nan || b.nan) return int(a.nan) - int(b.nan);
  // 9007199254740993 against the real 9007199254740992.0 gives 1 here; as doubles the two would be
  // level.
  if (a.integral && b.integral) return a.whole < b.whole ? -1 : (a.whole == b.whole ? 0 : 1);
  return a.real < b.real ? -1 : (a.real == b.real ? 0 : 1);
}

// Absent, zero, false and empty values all read as the empty text here.
QString shared_text(const Value& value) {
  if (value.absent()) return {};
  // Truth values count as numbers, so false ends here instead of reading "False".
  if (value.is_number() && value.number() == 0) return {};
  return value.text();
}

}  // namespace

double Value::number() const {
  if (const bool* b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
  if (const qint64* i = std::get_if<qint64>(&v_)) return static_cast<double>(*i);
  if (const double* d = std::get_if<double>(&v_)) return *d;
  return 0.0;
}

std::optional<qint64> Value::integer() const {
  if (const bool* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
  if (const qint64* i = std::get_if<qint64>(&v_)) return *i;
  return std::nullopt;
}

QString Value::text() const {
  if (const QString* s = std::get_if<QString>(&v_)) return *s;
  if (const bool* b = std::get_if<bool>(&v_)) return *b ? QStringLiteral("True") : QStringLiteral("False");
  if (const qint64* i = std::get_if<qint64>(&v_)) return QString::number(*i);
  if (const double* d = std::get_if<double>(&v_)) return QString::fromStdString(float_text(*d));
  return {};
}

RecordTableModel::RecordTableModel(std::vector<Column> columns, std::vector<Record> records,
                                   std::function<bool(const Record&)> muted,
                                   std::function<bool(const Record&)> checked, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), records_(std::move(records)), muted_(std::move(muted)) {
  // Replaces a check function the first column may have declared itself; an empty argument leaves
  // that one in place. The test reads columns_ because the parameter has already been moved from.
  if (checked && !columns_.empty()) columns_.front().checked = std::move(checked);
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// The returned pointer aims into columns_, which is not changed after construction. Callers may
// index records_ with the row once the result is not null.
const Column* RecordTableModel::column_at(const QModelIndex& index) const {
  // An index from a proxy model is rejected, since its row may mean another record here. The
  // bounds catch an index kept from before the rows were replaced by fewer.
  if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= rowCount() ||
      index.column() < 0 || index.column() >= columnCount())
    return nullptr;
  return &columns_[static_cast<size_t>(index.column())];
}

// A missing optional function answers with an invalid QVariant, which leaves the view to its
// default; only the display role gives an empty text instead.
QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
  const Column* column = column_at(index);
  if (!column) return {};
  const Record& record = records_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return column->value ? column->value(record).text() : QString();
    case Qt::TextAlignmentRole:
      return static_cast<int>(column->align);
    case Qt::ToolTipRole:
      return column->tooltip ? QVariant(column->tooltip(record)) : QVariant();
    case RATIO_ROLE: {
      if (!column->ratio) return {};
      const std::optional<double> ratio = column->ratio(record);
      return ratio ? QVariant(*ratio) : QVariant();
    }
    case TONE_ROLE:
      return column->tone ? QVariant(column->tone(record)) : QVariant();
    case CHIPS_ROLE:
      return column->chips ? QVariant::fromValue(column->chips(record)) : QVariant();
    case MUTED_ROLE:
      return muted_ ? QVariant(muted_(record)) : QVariant();
    case Qt::CheckStateRole:
      if (!column->checked) return {};
      return static_cast<int>(column->checked(record) ? Qt::Checked : Qt::Unchecked);
    default:
      return {};
  }
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags result = QAbstractTableModel::flags(index);
  const Column* column = column_at(index);
  // A column's checkable function has no effect unless checked is present too.
  if (!column || !column->checked) return result;
  result |= Qt::ItemIsUserCheckable;
  if (column->checkable && !column->checkable(records_[static_cast<size_t>(index.row())]))
    result &= ~Qt::ItemIsEnabled;
  return result;
}

bool RecordTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole) return false;
  const Column* column = column_at(index);
  if (!column || !column->checked) return false;
  // Copied: the handler may replace the rows.
  const Record record = records_[static_cast<size_t>(index.row())];
  // Repeats the test made in flags, because setData can also be called directly from code.
  if (column->checkable && !column->checkable(record)) return false;
  // Partially checked counts as false. True is returned afterwards even when the handler declines
  // the change.
  emit check_toggled(index.column(), record, value.toInt() == Qt::Checked);
  // Makes the view ask checked again, so a declined toggle jumps back. The row is tested anew:
  // after toggling row 4 of five, a handler that leaves four rows gets no signal for it.
  if (index.row() < rowCount()) emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= columnCount()) return {};
    return columns_[static_cast<size_t>(section)].heading;
  }
  if (section < 0 || section >= rowCount()) return {};
  return section + 1;
}

void RecordTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= columnCount()) return;
  // Stored before the call to sorted, which reads both fields.
  sort_column_ = column;
  sort_order_ = order;
  // Has to come before the persistent indexes are read, since views and proxies respond by storing
  // the positions they want to keep.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Sorts a copy, because records_ must still hold the old order while old rows are matched to new
  // ones.
  std::vector<Record> ordered = sorted(records_);
  // Persistent indexes (the view's selection and current cell) follow their records. Copies
  // of one record share its value, so the shared identity finds each row's new place.
  const QModelIndexList persistent = persistentIndexList();
  if (!persistent.isEmpty()) {
    std::unordered_map<const void*, std::vector<int>> new_rows;
    // Filled from the last row up, so back() is the lowest row still free. If one record sits at
    // old rows 0 and 2 and at new rows 1 and 2, its list is [2, 1]: old row 0 takes 1, then old
    // row 2 takes 2.
    for (int row = static_cast<int>(ordered.size()) - 1; row >= 0; --row)
      new_rows[ordered[static_cast<size_t>(row)].identity()].push_back(row);
    std::vector<int> moved(records_.size(), -1);
    for (size_t row = 0; row < records_.size(); ++row) {
      auto found = new_rows.find(records_[row].identity());
      // A replaced sorted may leave a record out; its row stays -1 and its persistent indexes
      // become invalid.
      if (found == new_rows.end() || found->second.empty()) continue;
      moved[row] = found->second.back();
      found->second.pop_back();
    }
    // Runs parallel to persistent: changePersistentIndexList pairs the two lists by position, so a
    // lost row needs an invalid entry rather than none.
    QModelIndexList to;
    for (const QModelIndex& from : persistent) {
      const int row = from.row() >= 0 && from.row() < int(moved.size()) ? moved[size_t(from.row())] : -1;
      to.append(row < 0 ? QModelIndex() : index(row, from.column()));
    }
    records_ = std::move(ordered);
    changePersistentIndexList(persistent, to);
  } else {
    records_ = std::move(ordered);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::vector<Record> RecordTableModel::sorted(std::vector<Record> records) const {
  // Until sort has been called there is no column, and the records keep the order given.
  if (!sort_column_ || *sort_column_ >= columnCount()) return records;
  const Column& column = columns_[static_cast<size_t>(*sort_column_)];
  const auto& key = column.sort_value ? column.sort_value : column.value;
  if (!key) return records;
  // Keys apart from the records and an order of positions: the sort then moves plain integers,
  // not keys and records.
  std::vector<SortKey> keys(records.size());
  std::vector<size_t> present;
  std::vector<size_t> absent;
  present.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const Value value = key(records[i]);
    // Absent values never enter the comparison, which keeps them last, in their given order, in
    // both directions.
    if (value.absent()) {
      absent.push_back(i);
    } else {
      keys[i] = key_of(value);
      present.push_back(i);
    }
  }
  // Descending reverses the comparison, not the ties: equal keys keep their order both ways.
  const bool descending = sort_order_ == Qt::DescendingOrder;
  // For the values 3, absent, 1, 3, present holds 0, 2, 3 and absent holds 1. Ascending gives the
  // positions 2, 0, 3, 1 and descending 0, 3, 2, 1.
  std::stable_sort(present.begin(), present.end(), [&keys, descending](size_t a, size_t b) {
    const int c = compare(keys[a], keys[b]);
    return descending ? c > 0 : c < 0;
  });
  std::vector<Record> out;
  out.reserve(records.size());
  // A position is in exactly one of the two lists, so no record is moved from twice.
  for (size_t i : present) out.push_back(std::move(records[i]));
  for (size_t i : absent) out.push_back(std::move(records[i]));
  return out;
}

// Sorting comes first because the comparison with records_ is made in display order. Records built
// anew with equal values count as unchanged: the old ones stay, false is returned, and the view
// keeps its selection, which a reset would drop.
bool RecordTableModel::set_records(std::vector<Record> records) {
  std::vector<Record> ordered = sorted(std::move(records));
  if (ordered == records_) return false;
  beginResetModel();
  records_ = std::move(ordered);
  endResetModel();
  return true;
}

std::vector<UniformValue> RecordTableModel::uniform_values(const std::vector<int>& columns) const {
  std::vector<UniformValue> out;
  if (records_.size() < 2) return out;
  for (int index : columns) {
    if (index < 0 || index >= columnCount()) continue;
    // A column asked for twice is reported once.
    if (std::any_of(out.begin(), out.end(), [index](const UniformValue& u) { return u.column == index; })) continue;
    const Column& column = columns_[static_cast<size_t>(index)];
    if (!column.value) continue;
    // The first row supplies the text that the others must match. Texts are compared, not values,
    // so an integer 60 ("60") and a real 60 ("60.0") differ.
    const QString first = shared_text(column.value(records_.front()));
    if (first.isEmpty() || PLACEHOLDERS.contains(first)) continue;
    const bool same = std::all_of(records_.begin() + 1, records_.end(),
                                  [&](const Record& r) { return shared_text(column.value(r)) == first; });
    if (same) out.push_back({index, column.heading, first});
  }
  return out;
}

// The returned copy shares the value and stays usable after the rows are replaced.
std::optional<Record> RecordTableModel::record_at(int row) const {
  if (row < 0 || row >= rowCount()) return std::nullopt;
  return records_[static_cast<size_t>(row)];
}

// A column without a value function still gives a pair, with empty text. The pairs fit
// InspectorSection::rows, where InspectorPanel shows an empty value as a dash.
std::vector<std::pair<QString, QString>> RecordTableModel::details_at(int row) const {
  std::vector<std::pair<QString, QString>> out;
  if (row < 0 || row >= rowCount()) return out;
  const Record& record = records_[static_cast<size_t>(row)];
  for (const Column& column : columns_)
    out.emplace_back(column.heading, column.value ? column.value(record).text() : QString());
  return out;
}

}  // namespace corvane::ui::kit
