#pragma once
// The one table model of the interface: an ordered list of immutable records shown through
// declared columns. Cells are computed when asked, rows sort by their values (never by the
// shown text) with absent values last, check toggles are reported to the page instead of
// stored, and rows are replaced only when they really changed. GUI thread only.

#include <QAbstractTableModel>
#include <QList>
#include <QMetaType>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::ui::kit {

// Item roles answered besides the toolkit's own (read by the cell painters of table_views).
inline constexpr int RATIO_ROLE = Qt::UserRole + 32;  // double 0..1 for a bar, or absent
inline constexpr int MUTED_ROLE = Qt::UserRole + 33;  // bool: draw the row dimmed
inline constexpr int TONE_ROLE = Qt::UserRole + 34;   // QString: tone of the cell's single chip
inline constexpr int CHIPS_ROLE = Qt::UserRole + 35;  // QList<Chip>

// Texts shown for a missing value; never counted as a shared value.
inline const QStringList PLACEHOLDERS = {QStringLiteral("-"), QStringLiteral("\u2013"), QStringLiteral("\u2014")};

// One token in a cell. Tones: "neutral", "good", "warning", "danger", "accent".
struct Chip {
  QString text;
  QString tone = QStringLiteral("neutral");
  bool operator==(const Chip&) const = default;
};

// A cell value: absent, a truth value, an integer, a real or a text.
class Value {
 public:
  Value() = default;
  Value(std::nullopt_t) {}
  Value(bool v) : v_(v) {}
  Value(int v) : v_(static_cast<qint64>(v)) {}
  Value(long v) : v_(static_cast<qint64>(v)) {}
  Value(long long v) : v_(static_cast<qint64>(v)) {}
  Value(unsigned v) : v_(static_cast<qint64>(v)) {}
  Value(unsigned long v) : v_(static_cast<qint64>(v)) {}
  Value(unsigned long long v) : v_(static_cast<qint64>(v)) {}
  Value(double v) : v_(v) {}
  Value(const QString& v) : v_(v) {}
  Value(const char* v) : v_(QString::fromUtf8(v)) {}
  Value(const std::string& v) : v_(QString::fromStdString(v)) {}
  template <class T>
  Value(const std::optional<T>& v) {
    if (v) *this = Value(*v);
  }

  bool absent() const { return std::holds_alternative<std::monostate>(v_); }
  bool is_number() const { return !absent() && !is_text(); }  // truth values count as numbers
  bool is_text() const { return std::holds_alternative<QString>(v_); }
  // The number (false 0, true 1); 0 for absent values and texts.
  double number() const;
  // The integer (truth values 0 and 1); absent for reals, texts and absent values.
  std::optional<qint64> integer() const;
  // The shown text: empty for absent, the text itself, plain decimal digits for integers, the
  // shortest round-trip form for reals ("2.5", "60.0"), "True"/"False" for truth values.
  QString text() const;
  bool operator==(const Value&) const = default;

 private:
  std::variant<std::monostate, bool, qint64, double, QString> v_;
};

// An immutable record of any copyable type with value equality. Copies share the value.
class Record {
 public:
  Record() = default;
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Record>>>
  Record(T value) : self_(std::make_shared<const Model<std::decay_t<T>>>(std::move(value))) {}

  bool has_value() const { return self_ != nullptr; }
  // The value as T; throws std::bad_cast when the record holds another type.
  template <class T>
  const T& as() const {
    if (const T* p = get_if<T>()) return *p;
    throw std::bad_cast();
  }
  template <class T>
  const T* get_if() const {
    if (!self_ || self_->type() != typeid(T)) return nullptr;
    return &static_cast<const Model<T>&>(*self_).value;
  }
  // Identity of the shared value (copies of one record share it).
  const void* identity() const { return self_.get(); }
  friend bool operator==(const Record& a, const Record& b) {
    if (a.self_ == b.self_) return true;
    if (!a.self_ || !b.self_) return false;
    return a.self_->type() == b.self_->type() && a.self_->equals(*b.self_);
  }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual const std::type_info& type() const = 0;
    virtual bool equals(const Concept& other) const = 0;
  };
  template <class T>
  struct Model final : Concept {
    explicit Model(T v) : value(std::move(v)) {}
    const std::type_info& type() const override { return typeid(T); }
    bool equals(const Concept& other) const override {
      return value == static_cast<const Model<T>&>(other).value;
    }
    T value;
  };
  std::shared_ptr<const Concept> self_;
};

// Records from a list of values of one type.
template <class T>
std::vector<Record> records(const std::vector<T>& values) {
  return std::vector<Record>(values.begin(), values.end());
}

// Adapts a function of a typed record to a function of a Record:
//   .value = kit::on<FrameRow>([](const FrameRow& f) { return Value(f.exposure); })
template <class R, class F>
auto on(F f) {
  return [f = std::move(f)](const Record& record) { return f(record.as<R>()); };
}

// One column: a heading and a function that reads the value; the rest is optional.
struct Column {
  QString heading;
  std::function<Value(const Record&)> value;
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
  std::function<QString(const Record&)> tooltip;               // cell tooltip
  std::function<std::optional<double>(const Record&)> ratio;   // bar share 0..1
  std::function<QString(const Record&)> tone;                  // single-chip tone
  std::function<QList<Chip>(const Record&)> chips;             // the cell's chips
  std::function<bool(const Record&)> checked;                  // present: user-checkable
  std::function<bool(const Record&)> checkable;                // with checked: false disables
  // What the rows sort by when it differs from the shown value ("10 GB" shown, its bytes sorted).
  std::function<Value(const Record&)> sort_value;
};

// A column holding one value in every row (see uniform_values).
struct UniformValue {
  int column = 0;
  QString heading;
  QString text;
  bool operator==(const UniformValue&) const = default;
};

class RecordTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // With `checked` and at least one column, the first column reads its check state from it.
  // Records keep the order passed until `sort` is called.
  explicit RecordTableModel(std::vector<Column> columns, std::vector<Record> records = {},
                            std::function<bool(const Record&)> muted = {},
                            std::function<bool(const Record&)> checked = {}, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Handles only check toggles: emits check_toggled, then dataChanged; stores nothing.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // A column outside the table is ignored; the choice persists across set_records.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // Replaces the rows (a reset) unless the new list, in display order, equals the present one.
  bool set_records(std::vector<Record> records);
  const std::vector<Record>& records() const { return records_; }
  const std::vector<Column>& columns() const { return columns_; }

  // The columns among `columns` whose value text is the same, non-empty and no placeholder in
  // every row, in the order asked; empty with fewer than two rows.
  std::vector<UniformValue> uniform_values(const std::vector<int>& columns) const;
  std::optional<Record> record_at(int row) const;
  // (heading, value text) of every column for `row`; empty outside the rows.
  std::vector<std::pair<QString, QString>> details_at(int row) const;

 signals:
  // A check box was toggled by the user; the page records the choice that `checked` reads.
  void check_toggled(int column, const corvane::ui::kit::Record& record, bool checked);

 protected:
  // Display order of `records` under sort_column_ and sort_order_; subclasses may replace it.
  virtual std::vector<Record> sorted(std::vector<Record> records) const;

  std::optional<int> sort_column_;
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;

 private:
  const Column* column_at(const QModelIndex& index) const;

  std::vector<Column> columns_;
  std::vector<Record> records_;
  std::function<bool(const Record&)> muted_;
};

}  // namespace corvane::ui::kit

Q_DECLARE_METATYPE(corvane::ui::kit::Chip)
Q_DECLARE_METATYPE(corvane::ui::kit::Record)
