#pragma once
// A small dialog that picks one observing site, or none, for whatever asks (a capture block's
// site, for instance): "none" first, then each given site as its name and position. Texts in
// context "SiteChooser"; names are shown as plain text. GUI thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "db/records.hpp"
#include "ui/kit/dialogs.hpp"

class QComboBox;

namespace corvane::ui::sites {

class SiteChooser : public kit::FittedDialog {
  Q_OBJECT
 public:
  // `sites` in the order they are offered.
  explicit SiteChooser(const std::vector<db::ObservingSite>& sites, QWidget* parent = nullptr);

  // The chosen site's id; absent for "none".
  std::optional<int64_t> selected_site_id() const;

  QComboBox* site_field() const { return site_; }

 private:
  QComboBox* site_;
};

}  // namespace corvane::ui::sites
