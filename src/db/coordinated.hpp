#pragma once
// `coordinated` for a long operation whose first argument is no session (a plan carried to
// another thread, which opens none): the whole call holds one activity on the application's
// open catalogue. The form for a session lives in db/session.hpp.

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "db/ownership.hpp"
#include "db/session.hpp"

namespace corvane::db::ownership {

// Exclusive unless this thread holds a shared task lease; CatalogueBusy at once, before the
// operation starts, while another thread or process holds the catalogue.
template <class First, class F, class... Args>
  requires(!std::is_base_of_v<Session, std::remove_cvref_t<First>>)
decltype(auto) coordinated(First&& first, F&& operation, Args&&... args) {
  ActivityLease lease = activity(std::nullopt, false);
  return std::invoke(std::forward<F>(operation), std::forward<First>(first), std::forward<Args>(args)...);
}

}  // namespace corvane::db::ownership
