#pragma once
// An optional value as JSON: the value, or null where it is absent, as every stored record writes it.

#include <optional>

#include "util/json.hpp"

namespace corvane {

template <class T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace corvane
