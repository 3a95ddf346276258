#pragma once
// A cursor over JSON text in the plain forms this program writes, for the readers that take those
// forms without the general parser and leave every other text to it. Each read skips blanks, then
// either moves past what it read or fails; a failure means "not the plain form", never "not JSON".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : text_(text) {}

  // The character `c`, taken.
  bool symbol(char c);
  // Whether `c` comes next; nothing is taken.
  bool next_is(char c);
  bool literal(std::string_view word);
  // An integer as JSON writes it, of at most `digits` digits (19 fit in 64 bits): no leading
  // zero, no fraction, no exponent.
  bool integer(bool& negative, uint64_t& magnitude, size_t digits);
  // A text of printable ASCII without escapes: such a text means its own bytes.
  bool plain_text(std::string& out);
  // A text with any escape, a marked text read back as its bytes (`unmarked_text`).
  bool text(std::string& out);
  // Only blanks are left.
  bool ended();

 private:
  void skip_blanks();
  bool hex4(unsigned& value);

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace corvane
