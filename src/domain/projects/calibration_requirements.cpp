#include "domain/projects/calibration_requirements.hpp"

namespace corvane::calibration_requirements {

std::vector<std::string> Requirement::missing() const {
  std::vector<std::string> out;
  for (const auto kind : KINDS) {
    const auto found = matches.find(std::string(kind));
    if (found != matches.end() && found->second == STATUS_MISSING) out.emplace_back(kind);
  }
  return out;
}

std::vector<Requirement> requirements(db::Session& /*db*/, const std::optional<std::string>& /*project*/,
                                      bool /*kept_only*/) {
  // Calibration frames are not matched to light groups yet; an answer without groups keeps the
  // coverage at zero instead of claiming anything about calibration.
  return {};
}

}  // namespace corvane::calibration_requirements
