#pragma once
// The window manager's request for a dark or light caption. Only Windows offers one (the
// Desktop Window Manager's attribute call); elsewhere there is no call and nothing is asked.

#include <QString>
#include <QtGlobal>
#include <functional>

namespace corvane::ui::theme::chrome {

// Sets one window attribute: (native handle, attribute, value, size in bytes) → status, 0 when
// accepted.
using SetAttribute = std::function<long(quintptr handle, unsigned attribute, const void* value, unsigned size)>;

// The platform's call, or an empty function where the window manager takes no such request or
// its library cannot be loaded.
SetAttribute native_set_attribute();

// Sends the caption request through `call`: a 4-byte value, 0 for "light" and 1 for any other
// mode, first as attribute 20 and, only when that is refused, as attribute 19 (the number older
// Windows 10 builds use). True when either was accepted; an exception from `call` is a refusal.
bool request_caption(quintptr handle, const QString& mode, const SetAttribute& call);

}  // namespace corvane::ui::theme::chrome
