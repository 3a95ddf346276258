/*
 * Follows nested errors by rethrowing each one, until none is left, an address repeats, the
 * visitor returns false or something other than a std::exception turns up.
 */
#pragma once
#include <vector>

namespace corvane {

template <class Visit>
void walk_chain(std::exception_ptr e, Visit&& visit) {
  std::vector<const void*> seen;
  std::vector<std::exception_ptr> keep;  // keeps visited errors alive so addresses stay unique
  while (e) {
    keep.push_back(e);
    std::exception_ptr next;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      for (const void* s : seen) {
        if (s == &ex) return;
      }
      seen.push_back(&ex);
      if (!visit(ex)) return;
      // A plain error leaves next null, which ends the loop.
      if (const auto* nested = dynamic_cast<const std::nested_exception*>(&ex)) {
        next = nested->nested_ptr();
      }
    } catch (...) {
      return;
    }
    e = next;
  }
}

}  // namespace corvane
