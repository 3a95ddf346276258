#include "ui/settings/project_visibility_list.hpp"

#include <QVBoxLayout>

#include "ui/kit/page_widgets.hpp"

namespace corvane::ui::settings {

QString visibility_caption(int, int, int) { return {}; }

ProjectVisibilityList::ProjectVisibilityList(QWidget* parent)
    : QWidget(parent), model(nullptr), table(nullptr), table_stack(nullptr), caption(new kit::WrappingLabel({}, this)) {
  new QVBoxLayout(this);
}

void ProjectVisibilityList::reload() {}

void ProjectVisibilityList::toggled(int, const kit::Record&, bool) {}

}  // namespace corvane::ui::settings
