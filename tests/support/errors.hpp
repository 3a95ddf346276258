#pragma once
// The message of the corvane::Error a call raises, or "<no error>" when it raises none.

#include <string>

#include "util/error.hpp"

namespace corvane::test {

template <class F>
std::string error_text(F&& fn) {
  try {
    fn();
  } catch (const Error& e) {
    return e.message();
  }
  return "<no error>";
}

}  // namespace corvane::test
