#pragma once
// The per-user settings of the tidy task, declared once: the tidy task writes them, the
// Quarantine page reads the archive folder and the Data hygiene page the pool rule.

#include <QString>

#include "domain/fileops/organizer_rules.hpp"

namespace corvane::ui::assistant {

// The archive folder the tidy task files into (default empty).
inline const QString ORGANISE_ROOT_KEY = QStringLiteral("organise/root");
// The folder rule of project frames (default `organizer::DEFAULT_PROJECT_TEMPLATE`).
inline const QString ORGANISE_PROJECT_TEMPLATE_KEY = QStringLiteral("organise/project_template");
// The folder rule of the shared calibration pool (default `organizer::DEFAULT_POOL_TEMPLATE`).
inline const QString ORGANISE_POOL_TEMPLATE_KEY = QStringLiteral("organise/pool_template");

}  // namespace corvane::ui::assistant
