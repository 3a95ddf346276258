// The record table model: values and roles per cell, value sorting with absent values last,
// row replacement only on change, reported check toggles, shared values and row details.

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <algorithm>
#include <optional>
#include <set>

#include "ui/kit/record_table_model.hpp"

using namespace corvane::ui::kit;

namespace {

// The row type behind most of these tests. A short form such as {"a"} leaves the exposure absent
// and the flag false. The tests on replacing rows and on record equality rely on the field-wise
// comparison.
struct Frame {
  QString target;
  std::optional<double> exposure;
  bool flagged = false;
  bool operator==(const Frame&) const = default;
};

// Fills in nothing but a heading and a value, so it also serves as the column that lacks the
// optional roles.
Column target_column() {
  return {.heading = "Target", .value = on<Frame>([](const Frame& f) { return Value(f.target); })};
}
// An absent exposure becomes an absent value: the cell shows empty text and sorts after the
// numbers.
Column exposure_column() {
  return {.heading = "Exposure",
          .value = on<Frame>([](const Frame& f) { return Value(f.exposure); }),
          .align = Qt::AlignRight | Qt::AlignVCenter};
}

// Reads the display texts from top to bottom in the current row order. Tests that sort by column 1
// read column 0 this way to see where the rows went.
QStringList column_texts(const RecordTableModel& model, int column) {
  QStringList out;
  for (int row = 0; row < model.rowCount(); ++row) out.append(model.index(row, column).data().toString());
  return out;
}

std::vector<Record> frames(std::initializer_list<Frame> list) { return records(std::vector<Frame>(list)); }

}  // namespace

// Descending order is not the ascending one reversed: that would put "b", which has no exposure,
// on top. The numbers turn around, from 2.0, 10.0 to 10.0, 2.0, and the absent value stays at the
// end.
TEST(RecordTableModel, NumbersSortByValueAndAbsentValuesComeLastBothWays) {
  RecordTableModel model({target_column(), exposure_column()},
                         frames({{"a", 10.0}, {"b", std::nullopt}, {"c", 2.0}}));
  EXPECT_EQ(column_texts(model, 1), QStringList({"10.0", "", "2.0"}));  // kept as passed until sorted
  model.sort(1, Qt::AscendingOrder);
  EXPECT_EQ(column_texts(model, 0), QStringList({"c", "a", "b"}));
  model.sort(1, Qt::DescendingOrder);
  EXPECT_EQ(column_texts(model, 0), QStringList({"a", "c", "b"}));
}

// A size shown as text sorts by its byte count: "9.5 MB" stays below "10 GB" both ways.
TEST(RecordTableModel, ASortValueOrdersTheRowsWhileTheShownTextStays) {
  // Compared as text, the ascending order would be "10 GB", "512 B", "9.5 MB", so the expected
  // lists can come only from the byte counts.
  const std::vector<std::pair<const char*, double>> sizes = {{"9.5 MB", 9.5e6}, {"10 GB", 1e10}, {"512 B", 512}};
  // Here the target field carries the shown text and the exposure field the bytes; the display
  // uses the first function, sorting the second.
  Column size{.heading = "Size",
              .value = on<Frame>([](const Frame& f) { return Value(f.target); }),
              .sort_value = on<Frame>([](const Frame& f) { return Value(f.exposure); })};
  std::vector<Record> rows;
  for (const auto& [text, bytes] : sizes) rows.push_back(Frame{.target = text, .exposure = bytes});
  RecordTableModel model({size}, rows);
  model.sort(0, Qt::DescendingOrder);
  EXPECT_EQ(column_texts(model, 0), QStringList({"10 GB", "9.5 MB", "512 B"}));
  model.sort(0, Qt::AscendingOrder);
  EXPECT_EQ(column_texts(model, 0), QStringList({"512 B", "9.5 MB", "10 GB"}));
}

// Texts that are equal after case folding are ties and stay in the order they were passed, in both
// directions: "A", "b", "a" sorted descending gives "b", "A", "a". Folding turns "ß" into "ss", so
// the three spellings of the street tie; compared letter by letter, "ß" would come after "s". The
// folded "Ä" has a higher code point than "z" and follows it.
TEST(RecordTableModel, TextsSortCaseFoldedByCodePointWithStableTies) {
  struct Case {
    std::vector<QString> input;
    Qt::SortOrder order;
    QStringList expected;
  };
  const Case cases[] = {
      {{"b", "A", "a"}, Qt::AscendingOrder, {"A", "a", "b"}},
      {{"b", "a", "A"}, Qt::AscendingOrder, {"a", "A", "b"}},
      {{"A", "b", "a"}, Qt::DescendingOrder, {"b", "A", "a"}},
      {{"9", "10"}, Qt::AscendingOrder, {"10", "9"}},  // digits in a text stay text
      {{"Straße", "strasse", "Strasse"}, Qt::AscendingOrder, {"Straße", "strasse", "Strasse"}},
      {{"z", "Ä", "a"}, Qt::AscendingOrder, {"a", "z", "Ä"}},  // code point, not locale collation
  };
  for (const Case& c : cases) {
    std::vector<Frame> list;
    for (const QString& t : c.input) list.push_back({t, std::nullopt});
    // A new model for each case, so no sort order is left over from the one before.
    RecordTableModel model({target_column()}, records(list));
    model.sort(0, c.order);
    EXPECT_EQ(column_texts(model, 0), c.expected) << c.input.front().toStdString();
  }
}

// Many equal keys between absent values: the sorted rows are those a plain stable sort of the
// present rows by key gives, then the absent rows as passed, both ways.
TEST(RecordTableModel, ManyTiesKeepTheirOrderLikeAPlainStableSort) {
  // Rows 3, 10, 17 and so on have no exposure, 43 of the 300. The other 257 share the five keys 0
  // to 4, since (i * 11) % 5 equals i % 5. Ascending, the result therefore starts with 0, 5, 15:
  // row 10 has key 0 by its number but is absent.
  std::vector<Frame> list;
  for (int i = 0; i < 300; ++i) {
    const std::optional<double> exposure = i % 7 == 3 ? std::nullopt : std::optional<double>((i * 11) % 5);
    list.push_back({QString::number(i), exposure});
  }
  for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
    std::vector<Frame> present, absent;
    // Splitting keeps the passed order within both parts, which is what the stable sort and the
    // final list build on.
    for (const Frame& f : list) (f.exposure ? present : absent).push_back(f);
    // The comparison is turned around for descending order instead of reversing the sorted list,
    // because a reversal would also turn the ties around. The dereferences are valid because this
    // part holds only rows with an exposure.
    std::stable_sort(present.begin(), present.end(), [order](const Frame& a, const Frame& b) {
      return order == Qt::AscendingOrder ? *a.exposure < *b.exposure : *a.exposure > *b.exposure;
    });
    QStringList expected;
    for (const auto* part : {&present, &absent})
      for (const Frame& f : *part) expected.append(f.target);
    RecordTableModel model({target_column(), exposure_column()}, records(list));
    model.sort(1, order);
    EXPECT_EQ(column_texts(model, 0), expected) << order;
  }
}

// Truth values take part as 0 and 1, so false and true come before 2.5, and a text follows the
// numbers.
TEST(RecordTableModel, MixedIntegersRealsAndTruthValuesCompareAsNumbers) {
  using Row = std::pair<int, Value>;
  // Row 0 is one more than row 6 but has no exact form as a double; converted, it would round to
  // the same value. The two would then tie and row 0, passed first, would stay ahead. The expected
  // order has row 6 first, so the comparison must be exact.
  const std::vector<Row> rows = {{0, Value(qint64(9007199254740993))}, {1, Value(2.5)}, {2, Value(true)},
                                 {3, Value(false)},                    {4, Value(3)},   {5, Value("x")},
                                 {6, Value(9007199254740992.0)}};
  // The second column carries the row's number, so the order can be read without relying on how
  // the mixed values are displayed.
  RecordTableModel model({{.heading = "v", .value = on<Row>([](const Row& r) { return r.second; })},
                          {.heading = "id", .value = on<Row>([](const Row& r) { return Value(r.first); })}},
                         records(rows));
  model.sort(0);
  // false, true, 2.5, 3, 2^53 (real), 2^53 + 1 (integer, exact), then texts.
  EXPECT_EQ(column_texts(model, 1), QStringList({"3", "2", "1", "4", "6", "0", "5"}));
}

// With one column, -1 and 1 are the nearest numbers on either side of the valid range. The spy
// shows that the call is dropped before views are told of a new layout, not just that the rows end
// up the same.
TEST(RecordTableModel, SortOutsideTheColumnsChangesNothing) {
  RecordTableModel model({target_column()}, frames({{"b"}, {"a"}}));
  QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
  model.sort(-1);
  model.sort(1);
  EXPECT_EQ(column_texts(model, 0), QStringList({"b", "a"}));
  EXPECT_EQ(layout.count(), 0);
}

// The return value and the reset signal must agree. Avoiding needless resets matters because a
// reset makes attached views drop their selection.
TEST(RecordTableModel, SetRecordsReplacesRowsOnlyWhenTheOrderedListDiffers) {
  RecordTableModel model({target_column(), exposure_column()}, frames({{"a", 1.0}, {"b", 2.0}}));
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  EXPECT_FALSE(model.set_records(frames({{"a", 1.0}, {"b", 2.0}})));  // equal values, new objects
  EXPECT_EQ(resets.count(), 0);
  // Unsorted, the same records in another order are a change.
  EXPECT_TRUE(model.set_records(frames({{"b", 2.0}, {"a", 1.0}})));
  EXPECT_EQ(resets.count(), 1);
  // Sorted, they come out in the same order and are no change; new rows arrive sorted.
  model.sort(1, Qt::AscendingOrder);
  // The incoming rows are put into the active sort order before they are compared: b, a becomes a,
  // b, which is what the model already holds.
  EXPECT_FALSE(model.set_records(frames({{"b", 2.0}, {"a", 1.0}})));
  EXPECT_EQ(resets.count(), 1);
  // A changed value in "a" and a new row "c" make this a real change, and the sort by exposure
  // still applies: 0.5, 2.0, 3.0.
  EXPECT_TRUE(model.set_records(frames({{"c", 3.0}, {"b", 2.0}, {"a", 0.5}})));
  EXPECT_EQ(column_texts(model, 0), QStringList({"a", "b", "c"}));
}

// A selection is held through persistent indexes, which the model has to move along with the rows
// when it sorts. Record "a" has the largest exposure, 3.0, and goes from row 0 to row 2; without
// the remapping the selection would stay on row 0, which then shows "b".
TEST(RecordTableModel, SortKeepsTheViewsSelectionOnItsRecord) {
  RecordTableModel model({target_column(), exposure_column()}, frames({{"a", 3.0}, {"b", 1.0}, {"c", 2.0}}));
  QTableView view;
  // Setting the model is what gives the view its selection model. The view does not own the model,
  // which is declared first and so outlives it.
  view.setModel(&model);
  view.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  model.sort(1);
  const QModelIndexList selected = view.selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.front().data().toString(), "a");
  EXPECT_EQ(selected.front().row(), 2);
}

TEST(RecordTableModel, CellsAnswerEveryRoleFromTheirColumn) {
  // A copy of the plain column with the optional functions filled in; column 0 stays plain so that
  // both kinds are covered by one model.
  Column full = exposure_column();
  full.tooltip = on<Frame>([](const Frame& f) { return "tip " + f.target; });
  full.ratio = on<Frame>([](const Frame& f) { return f.exposure ? std::optional<double>(*f.exposure / 10) : std::nullopt; });
  full.tone = on<Frame>([](const Frame& f) { return f.flagged ? QString("warning") : QString("good"); });
  full.chips = on<Frame>([](const Frame& f) { return QList<Chip>{{f.target, "accent"}, {"x"}}; });
  // The last argument decides per row, not per column, whether it is muted, and so it is tested on
  // column 0, which has no such function of its own.
  RecordTableModel model({target_column(), full}, frames({{"M31", 5.0, true}, {"M42", std::nullopt}}),
                         on<Frame>([](const Frame& f) { return f.flagged; }));
  const QModelIndex cell = model.index(0, 1);
  EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), "5.0");
  EXPECT_EQ(cell.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), "tip M31");
  EXPECT_DOUBLE_EQ(cell.data(RATIO_ROLE).toDouble(), 0.5);
  // An empty ratio must answer an invalid variant, which a delegate can tell apart from a real
  // 0.0. For the first row 5.0 / 10 gives 0.5.
  EXPECT_FALSE(model.index(1, 1).data(RATIO_ROLE).isValid());
  EXPECT_EQ(cell.data(TONE_ROLE).toString(), "warning");
  // A chip given without a tone takes "neutral".
  EXPECT_EQ(cell.data(CHIPS_ROLE).value<QList<Chip>>(), (QList<Chip>{{"M31", "accent"}, {"x", "neutral"}}));
  EXPECT_TRUE(model.index(0, 0).data(MUTED_ROLE).toBool());
  EXPECT_FALSE(model.index(1, 0).data(MUTED_ROLE).toBool());
  // Roles the column lacks, and invalid cells, answer nothing.
  for (int role : {int(Qt::ToolTipRole), RATIO_ROLE, TONE_ROLE, CHIPS_ROLE, int(Qt::CheckStateRole), int(Qt::EditRole)})
    EXPECT_FALSE(model.index(0, 0).data(role).isValid()) << role;
  EXPECT_FALSE(model.data(QModelIndex()).isValid());
  EXPECT_EQ(model.index(1, 1).data().toString(), "");
}

// Large integers appear without an exponent or group separators. A real number with a whole value
// keeps one decimal, 60.0, which tells it from the integer 60, and a text passes through
// unchanged.
TEST(RecordTableModel, NumbersShowInPlainDecimalForm) {
  using Row = Value;
  RecordTableModel model({{.heading = "v", .value = on<Row>([](const Row& v) { return v; })}},
                         records(std::vector<Row>{Value(0), Value(1234567), Value(60.0), Value(0.125), Value("—")}));
  EXPECT_EQ(column_texts(model, 0), QStringList({"0", "1234567", "60.0", "0.125", "—"}));
}

TEST(RecordTableModel, CheckTogglesAreReportedNotStored) {
  // This set stands for the page's own state. The model's function refers to it, so it has to be
  // declared before the model and live longer.
  std::set<QString> chosen = {"a"};
  RecordTableModel model({target_column(), exposure_column()}, frames({{"a"}, {"b", 1.0, true}}), {},
                         on<Frame>([&chosen](const Frame& f) { return chosen.count(f.target) > 0; }));
  // The checked function went to the first column only.
  QSignalSpy toggles(&model, &RecordTableModel::check_toggled);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(model.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_TRUE(model.flags(model.index(1, 0)) & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(model.flags(model.index(1, 1)) & Qt::ItemIsUserCheckable);

  // Accepting the toggle means reporting it: the set is not changed here, yet the call returns
  // true and both signals are sent. The data change makes views read the cell again and fall back
  // to what the function answers.
  EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
  ASSERT_EQ(toggles.count(), 1);
  // The signal carries the column, the record and the wanted state. The toggled cell is in row 1
  // and column 0, so the 0 is the column.
  EXPECT_EQ(toggles[0][0].toInt(), 0);
  EXPECT_EQ(toggles[0][1].value<Record>().as<Frame>().target, "b");
  EXPECT_TRUE(toggles[0][2].toBool());
  EXPECT_EQ(changes.count(), 1);
  // Nothing stored: the cell still shows what the page's function answers.
  EXPECT_EQ(model.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

  // Refused: another role, a column without a check, an invalid index.
  EXPECT_FALSE(model.setData(model.index(1, 0), Qt::Checked, Qt::EditRole));
  EXPECT_FALSE(model.setData(model.index(1, 1), Qt::Checked, Qt::CheckStateRole));
  EXPECT_FALSE(model.setData(QModelIndex(), Qt::Checked, Qt::CheckStateRole));
  // The counts are the same as after the accepted toggle, so a refused call must not emit either
  // signal.
  EXPECT_EQ(toggles.count(), 1);
  EXPECT_EQ(changes.count(), 1);
}

// An uncheckable row keeps the checkable flag, so it still has a box, but loses the enabled flag,
// which stops the user from toggling it in a view.
TEST(RecordTableModel, RowsWhoseCheckIsNotCheckableAreDisabledAndRefuseToggles) {
  Column column = target_column();
  // Set on the column directly, without the constructor argument that gives the first column its
  // check function.
  column.checked = on<Frame>([](const Frame&) { return false; });
  column.checkable = on<Frame>([](const Frame& f) { return !f.flagged; });
  RecordTableModel model({column}, frames({{"a"}, {"b", std::nullopt, true}}));
  QSignalSpy toggles(&model, &RecordTableModel::check_toggled);
  EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEnabled);
  EXPECT_FALSE(model.flags(model.index(1, 0)) & Qt::ItemIsEnabled);
  EXPECT_TRUE(model.flags(model.index(1, 0)) & Qt::ItemIsUserCheckable);
  // Calling the model directly bypasses the views and their look at the flags, so the refusal has
  // to come from the model as well.
  EXPECT_FALSE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(toggles.count(), 0);
}

// The constructor hands that function to the first column; with an empty list there is none to
// take it, and the model must not reach for it.
TEST(RecordTableModel, ACheckedFunctionWithoutColumnsIsIgnored) {
  RecordTableModel model({}, frames({{"a"}}), {}, on<Frame>([](const Frame&) { return true; }));
  EXPECT_EQ(model.columnCount(), 0);
  EXPECT_TRUE(model.columns().empty());
}

TEST(RecordTableModel, UniformValuesReportColumnsThatHoldOneRealValue) {
  using Row = std::array<Value, 4>;
  // The index is captured by value because the returned function is called long after this lambda
  // has ended.
  const auto value_of = [](int i) { return on<Row>([i](const Row& r) { return r[size_t(i)]; }); };
  const std::vector<Column> columns = {{"Filter", value_of(0)}, {"Gain", value_of(1)}, {"Note", value_of(2)},
                                       {"Time", value_of(3)}};
  // Of the columns asked for, Time and Filter hold the same real text in both rows and are
  // reported in that order. Gain is dropped for its zero, Note for its dash, and 7 and -1 lie
  // outside the four columns.
  RecordTableModel model(columns, records(std::vector<Row>{{Value("Ha"), Value(0), Value("—"), Value("5 min")},
                                                           {Value("Ha"), Value(0), Value("—"), Value("5 min")}}));
  // Zero and placeholders are no evidence; the order asked is kept; unknown columns skipped.
  EXPECT_EQ(model.uniform_values({3, 0, 1, 2, 7, -1}),
            (std::vector<UniformValue>{{3, "Time", "5 min"}, {0, "Filter", "Ha"}}));
  // With a single row any value would count as uniform, so nothing is reported.
  RecordTableModel one(columns, records(std::vector<Row>{{Value("Ha"), Value(1), Value("x"), Value("y")}}));
  EXPECT_TRUE(one.uniform_values({0, 1, 2, 3}).empty());
  // Filter differs between the rows and Note is absent in both. Gain repeats a non-zero 1 and is
  // reported with its display text.
  RecordTableModel differing(columns, records(std::vector<Row>{{Value("Ha"), Value(1), Value(), Value()},
                                                               {Value("OIII"), Value(1), Value(), Value()}}));
  EXPECT_EQ(differing.uniform_values({0, 1, 2}), (std::vector<UniformValue>{{1, "Gain", "1"}}));
}

// Row -1 and row 1 lie just outside a table of one row. Both must give an empty answer instead of
// reading past the list.
TEST(RecordTableModel, RowsOutsideTheTableAnswerNothing) {
  RecordTableModel model({target_column(), exposure_column()}, frames({{"a", 1.5}}));
  EXPECT_FALSE(model.record_at(-1));
  EXPECT_FALSE(model.record_at(1));
  EXPECT_EQ(model.record_at(0)->as<Frame>().target, "a");
  EXPECT_TRUE(model.details_at(-1).empty());
  EXPECT_TRUE(model.details_at(1).empty());
  // Pairs the heading with the shown text, in column order, so the number appears as "1.5".
  EXPECT_EQ(model.details_at(0), (std::vector<std::pair<QString, QString>>{{"Target", "a"}, {"Exposure", "1.5"}}));
  // Row labels count from 1, while the model's rows count from 0.
  EXPECT_EQ(model.headerData(0, Qt::Vertical).toInt(), 1);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Exposure");
  EXPECT_FALSE(model.headerData(0, Qt::Vertical, Qt::ToolTipRole).isValid());
  EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
  // Cells have no children. Qt expects a table model to answer 0 for a valid parent; otherwise a
  // tree view would find rows below each cell.
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
  EXPECT_EQ(model.columnCount(model.index(0, 0)), 0);
}

// Records of different types are unequal even when they hold the same text, and two empty records
// are equal. Reading a record as a type it does not hold throws instead of converting, so the
// caller has to know the stored type.
TEST(Record, EqualityIsByTypeAndValue) {
  EXPECT_EQ(Record(Frame{"a"}), Record(Frame{"a"}));
  EXPECT_NE(Record(Frame{"a"}), Record(Frame{"b"}));
  EXPECT_NE(Record(QString("a")), Record(Frame{"a"}));
  EXPECT_NE(Record(), Record(Frame{"a"}));
  EXPECT_EQ(Record(), Record());
  EXPECT_THROW((void)Record(Frame{"a"}).as<QString>(), std::bad_cast);
}
