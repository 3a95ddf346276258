// Systems other than Windows: the window manager takes no caption request.
#if !defined(_WIN32)

#include "ui/theme/window_chrome.hpp"

namespace corvane::ui::theme::chrome {

SetAttribute native_set_attribute() { return {}; }

}  // namespace corvane::ui::theme::chrome

#endif
