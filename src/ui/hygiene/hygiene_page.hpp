#pragma once
// The Data hygiene page (section "hygiene"): the data-hygiene findings in one read-only table
// with a strip of counts above it. Its one action opens the folder a finding sits in, in the
// desktop's file manager; nothing here changes a file or the catalogue. While frames of the
// archive lack a pixel measurement it offers the "Measure frames" task (asked of the window).
//
// Texts in context "HygienePage"; labels, paths and error texts are shown as plain text. Every
// reload and every change of the current row opens a short catalogue session. GUI thread only.

#include <QString>
#include <optional>
#include <string>

#include "domain/tidying/hygiene.hpp"
#include "ui/window/page.hpp"

class QAction;

namespace corvane::ui::kit {
class MetricStrip;
class PageHeader;
class RecordTableModel;
class RecordTableView;
}  // namespace corvane::ui::kit

namespace corvane::ui::measure {
class MeasureOffer;
}

namespace corvane::ui::hygiene {

// The label of a kind; any other kind shows its value unchanged.
QString kind_label(const std::string& kind);
// The "Why" text of a finding.
QString why_text(const corvane::hygiene::Finding& finding);
// The tooltip of a disabled "Show in file manager" for a reason of `resolve_path`.
QString reason_text(const std::string& reason);
// The pool folder of a pool rule: the rule up to its first "/", trimmed of blanks, else
// "Calibration". A placeholder in it is literal text.
std::string pool_folder(const QString& pool_rule);

class HygienePage : public window::PageOf<HygienePage> {
  Q_OBJECT
 public:
  explicit HygienePage(QWidget* parent = nullptr);

  // Reads the findings with the configured pool folder and archive root; refreshes the table,
  // the counts and the action. A failing catalogue read is not caught here.
  void reload() override;
  // The findings table's row count.
  int count() const override;

  // Opens the current finding's folder (or the finding itself when it is a folder); nothing
  // happens without a current finding or a path.
  void show_in_file_manager();

  kit::PageHeader* header() const { return header_; }
  kit::MetricStrip* metrics() const { return metrics_; }
  kit::RecordTableModel* model() const { return model_; }
  kit::RecordTableView* table() const { return table_; }
  QAction* show_action() const { return show_; }
  // The offer to measure the frames of the archive that still lack a pixel measurement.
  measure::MeasureOffer* measure_offer() const { return measure_; }

 private:
  std::optional<corvane::hygiene::Finding> current_finding() const;
  void update_action();

  kit::PageHeader* header_ = nullptr;
  kit::MetricStrip* metrics_ = nullptr;
  kit::RecordTableModel* model_ = nullptr;
  kit::RecordTableView* table_ = nullptr;
  QAction* show_ = nullptr;
  measure::MeasureOffer* measure_ = nullptr;
};

// Makes the page the workspace of the section "hygiene".
void add_hygiene_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::hygiene
