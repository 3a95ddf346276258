#pragma once
// The Sites workspace: every described observing site as a card with its colour, position, sky
// quality and the number of capture blocks attached to it by hand, with "Add site…", "Edit" and
// "Delete", and under them the sky estimates of the last sky measurement. Each change is stored
// in its own catalogue session on the GUI thread, then the page reloads and emits `changed`. A
// refusal of the catalogue other than a busy or locked one (those go to the application's
// handler) is shown in an information box. Texts in context "SitesPage"; site names are shown as
// plain text. GUI thread only.

#include <QString>
#include <optional>
#include <vector>

#include "domain/reference/sites.hpp"
#include "ui/window/page.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvane::ui::sites {

struct SiteValues;
class SiteEstimatesPanel;

// "SQM 21.30", "Bortle 4" or "Sky quality not set".
QString sky_quality_text(const corvane::sites::SiteUsage& site);

class SitesPage : public window::PageOf<SitesPage> {
  Q_OBJECT
 public:
  // `standalone`: the workspace form, with its own page header and margins.
  explicit SitesPage(QWidget* parent = nullptr, bool standalone = true);

  // Reads the inventory again and rebuilds the cards.
  void reload() override;

  const std::vector<corvane::sites::SiteUsage>& sites() const { return sites_; }
  QPushButton* add_button() const { return add_; }
  // The cards in list order (their object name is "equipmentCard").
  QList<QWidget*> cards() const;
  // The text shown when there is no site, or null.
  QLabel* empty_label() const { return empty_; }
  // The sky estimates of the last sky measurement, under the cards.
  SiteEstimatesPanel* estimates() const { return estimates_; }

  // What the buttons do.
  void add_site();
  void edit_site(const corvane::sites::SiteUsage& site);
  void delete_site(const corvane::sites::SiteUsage& site);

 private:
  QWidget* card(const corvane::sites::SiteUsage& site);
  // Opens the dialog and stores an accepted result.
  void open_dialog(const std::optional<corvane::sites::SiteUsage>& site);
  // Runs one catalogue change; false when it was refused (and said so).
  template <class F>
  bool store(const QString& refusal_title, F&& change);

  QPushButton* add_;
  QVBoxLayout* list_;
  QLabel* empty_ = nullptr;
  SiteEstimatesPanel* estimates_;
  std::vector<corvane::sites::SiteUsage> sites_;
};

// Makes the page the workspace of the section "sites".
void add_sites_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::sites
