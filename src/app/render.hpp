#pragma once
// "--render FILE [section] [language]": the real main window with the person's own catalogue,
// laid out and painted but never mapped, grabbed into an image file. Proof that the interface
// came out in the asked language and that a workspace shows data. GUI thread only.

#include <QLocale>
#include <optional>
#include <string>

#include "ui/window/page.hpp"

namespace corvane::app::render {

inline constexpr int WIDTH = 1600;
inline constexpr int HEIGHT = 1000;
// The longest wait for the Storage and copies page's read.
inline constexpr int SAFETY_WAIT_MS = 60000;

// "de" → de_DE, "en" → en_US; none or anything else → de_DE.
QLocale render_locale(const std::optional<std::string>& language);

// Writes the image and returns 0, or prints why not and returns 1. The workspaces and the wait
// are parameters so tests can put in a page whose read fails or never ends.
int render(const std::string& file, const std::optional<std::string>& section,
           const std::optional<std::string>& language,
           const ui::window::Workspaces& workspaces = ui::window::application_workspaces(),
           int wait_ms = SAFETY_WAIT_MS);

}  // namespace corvane::app::render
