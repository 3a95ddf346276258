#pragma once
// The details of one selected record: a title over titled sections of name–value rows, in
// plain labels only. Pages that list records build an InspectorContent for the selection
// (their `inspector_content`) and hand it to the panel. GUI thread only.

#include <QScrollArea>
#include <QString>
#include <utility>
#include <vector>

class QLayout;
class QVBoxLayout;

namespace corvane::ui::kit {

struct InspectorSection {
  QString title;  // empty: no header is drawn
  std::vector<std::pair<QString, QString>> rows;  // (name, value)
  bool operator==(const InspectorSection&) const = default;
};

struct InspectorContent {
  QString title;
  std::vector<InspectorSection> sections;
  bool operator==(const InspectorContent&) const = default;
};

class InspectorPanel : public QScrollArea {
  Q_OBJECT
 public:
  // `empty_text` is shown while nothing is selected.
  explicit InspectorPanel(const QString& empty_text, QWidget* parent = nullptr);
  void clear();
  // Replaces whatever was shown. Empty values show "–".
  void show_content(const InspectorContent& content);
  QWidget* content() const { return content_; }

 private:
  void remove_all();
  QString empty_text_;
  QWidget* content_;
  QVBoxLayout* column_;
};

}  // namespace corvane::ui::kit
