#pragma once
// The recoveries and recovery tests recorded in the catalogue, newest first, thirty to a page,
// one card each. It reads the catalogue's local records only, so it works with every backup
// drive unplugged; what a card's report and folder buttons open is its owner's decision. GUI
// thread only; built empty, filled by `reload`.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/json.hpp"

namespace corvane::ui::backup {

class RecoveryHistoryPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int64_t PAGE_SIZE = 30;

  explicit RecoveryHistoryPanel(QWidget* parent = nullptr);

  // Rebuilds the list from the catalogue; an offset at or past the count goes back to 0.
  void reload();
  // Rebuilds only when the count or the records of the current page changed.
  void refresh_if_changed();
  // Back to the first page of the chosen kind, reloaded.
  void selected();
  // Moves the offset by `step` (never below 0) and reloads.
  void page(int64_t step);

  int64_t offset() const { return offset_; }
  // The kind the filter chooses: none for all, "recovery" or "test".
  std::optional<std::string> kind_filter() const;

  QComboBox* kind;
  QWidget* body;
  // Rebuilt by every reload; null while there is no paging row.
  QLabel* page_caption = nullptr;
  QPushButton* newer = nullptr;
  QPushButton* older = nullptr;

 signals:
  void report_requested(const QString& id);
  void folder_requested(const QString& folder);

 private:
  using Shown = std::pair<int64_t, std::vector<Json>>;
  // Count and page at the current offset of the chosen kind, read in one catalogue session.
  Shown read(bool rewind);
  QWidget* card(const Json& record);
  void clear_body();

  QVBoxLayout* body_layout_;
  int64_t offset_ = 0;
  std::optional<Shown> shown_;
};

}  // namespace corvane::ui::backup
