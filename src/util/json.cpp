#include "util/json.hpp"

#include <algorithm>
#include <charconv>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "util/error.hpp"
#include "util/json_cursor.hpp"
#include "util/json_lines.hpp"
#include "util/json_rendered.hpp"
#include "util/text.hpp"

namespace corvane {
namespace {

// The byte length of the UTF-8 character starting at `at`, or 0 when the bytes there are not one
// (a stray continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF, a cut end).
size_t utf8_length(const std::string& s, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned c = byte(at + i);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

bool hex_digit(char c, unsigned& value) {
  if (c >= '0' && c <= '9') {
    value = static_cast<unsigned>(c - '0');
  } else if (c >= 'a' && c <= 'f') {
    value = static_cast<unsigned>(c - 'a' + 10);
  } else if (c >= 'A' && c <= 'F') {
    value = static_cast<unsigned>(c - 'A' + 10);
  } else {
    return false;
  }
  return true;
}

void append_string(std::string& out, const std::string& s, bool ascii, bool valid_utf8 = false, bool marked = false);

// A text that is not UTF-8 (or that begins with the marker itself) in its marked form, written as
// a JSON string; `marked_text` says why.
void append_marked(std::string& out, const std::string& s, bool ascii) {
  append_string(out, marked_text(s), ascii, false, false);
}

// Where among the eight bytes at `p` the first control character, quote, backslash or byte
// beyond ASCII is, 8 when there is none: long texts are mostly stretches of plain ASCII, tested
// here eight bytes at once.
unsigned first_special(const char* p) {
  constexpr uint64_t ones = 0x0101010101010101ULL;
  constexpr uint64_t high = 0x8080808080808080ULL;
  // The first byte in the lowest place, where a borrow between the tests' bytes cannot reach it.
  uint64_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&x, p, 8);
  } else {
    for (unsigned k = 0; k < 8; ++k) x |= static_cast<uint64_t>(static_cast<unsigned char>(p[k])) << (8 * k);
  }
  const uint64_t quote = x ^ (ones * '"');
  const uint64_t slash = x ^ (ones * '\\');
  // Each test marks its first matching byte exactly (a false mark can only follow a true one), so
  // the lowest mark of all is the first special byte.
  const uint64_t marks =
      (((x - ones * 0x20) & ~x) | ((quote - ones) & ~quote) | ((slash - ones) & ~slash) | x) & high;
  return marks == 0 ? 8 : static_cast<unsigned>(std::countr_zero(marks)) / 8;
}

// The plain bytes among the eight at `from`, written at `w` (all eight are stored: what follows
// the plain ones is written over next), and how many they are.
unsigned take_plain(char*& w, const char* from) {
  const unsigned plain = first_special(from);
  std::memcpy(w, from, 8);
  w += plain;
  return plain;
}

// Room for a stretch of output before it is appended: appending each short piece between escapes
// on its own costs more than writing them.
constexpr size_t STRETCH = 16384;

void append_string(std::string& out, const std::string& s, bool ascii, bool valid_utf8, bool marked) {
  if (marked && !s.empty() && s.front() == '\0') return append_marked(out, s, ascii);
  const size_t begin = out.size();
  out += '"';
  static const char* hex = "0123456789abcdef";
  auto u_escape = [&](unsigned cp) {
    out += "\\u";
    out += hex[(cp >> 12) & 0xF];
    out += hex[(cp >> 8) & 0xF];
    out += hex[(cp >> 4) & 0xF];
    out += hex[cp & 0xF];
  };
  const char* const data = s.data();
  const size_t n = s.size();
  char stretch[STRETCH];
  size_t i = 0;
  while (i < n) {
    // ASCII, escaped or not, goes into the stretch; the room kept at its end holds one more
    // eight-byte store or the longest escape.
    char* w = stretch;
    char* const full = stretch + STRETCH - 8;
    while (i < n && w < full) {
      if (n - i >= 8) {
        const unsigned plain = take_plain(w, data + i);
        i += plain;
        if (plain == 8) continue;
      }
      const unsigned char c = static_cast<unsigned char>(data[i]);
      if (c >= 0x80) break;
      ++i;
      const char* escape = nullptr;
      switch (c) {
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        case '\b': escape = "\\b"; break;
        case '\f': escape = "\\f"; break;
        default: break;
      }
      if (escape) {
        w[0] = escape[0];
        w[1] = escape[1];
        w += 2;
      } else if (c < 0x20) {
        std::memcpy(w, "\\u00", 4);
        w[4] = hex[c >> 4];
        w[5] = hex[c & 0xF];
        w += 6;
      } else {
        *w++ = static_cast<char>(c);
      }
    }
    out.append(stretch, static_cast<size_t>(w - stretch));
    if (i >= n || static_cast<unsigned char>(data[i]) < 0x80) continue;
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (marked) {
      const size_t length = utf8_length(s, i);
      if (length == 0) {
        // Bytes that are no UTF-8 text keep every byte in the marked form instead.
        out.resize(begin);
        return append_marked(out, s, ascii);
      }
      if (!ascii) {
        out.append(s, i, length);
        i += length;
        continue;
      }
    }
    if (valid_utf8) {
      const size_t length = utf8_length(s, i);
      if (length == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(s, i, length);
        i += length;
      }
      continue;
    }
    if (!ascii) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A byte that does not start a well-formed UTF-8 character is written as U+FFFD on its own,
    // so the text always reads back as JSON.
    const size_t len = utf8_length(s, i);
    unsigned cp = 0xFFFD;
    if (len > 0) {
      cp = len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    }
    i += len > 0 ? len : 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      u_escape(0xD800 + (cp >> 10));
      u_escape(0xDC00 + (cp & 0x3FF));
    } else {
      u_escape(cp);
    }
  }
  out += '"';
}

void append_number(std::string& out, const Json& v, bool finite_only) {
  if (v.is_number_integer()) {
    out += v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
  } else {
    const double d = v.get<double>();
    if (finite_only && !std::isfinite(d)) {
      out += "null";
    } else if (std::isnan(d)) {
      out += "NaN";
    } else if (std::isinf(d)) {
      out += d > 0 ? "Infinity" : "-Infinity";
    } else {
      out += float_text(d);
    }
  }
}

struct Layout {
  const char* item_sep;
  const char* key_sep;
  bool ascii;
  int indent;  // < 0: single line
  bool sort_keys = false;
  bool readable = false;  // valid UTF-8 and finite numbers only, so the text always parses back
  bool marked = true;     // texts that are not UTF-8 in their marked form, so every byte reads back
};

void write(std::string& out, const Json& v, const Layout& layout, int depth) {
  auto newline = [&](int d) {
    if (layout.indent < 0) return;
    out += '\n';
    out.append(static_cast<size_t>(d * layout.indent), ' ');
  };
  switch (v.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Json::value_t::string:
      append_string(out, v.get_ref<const std::string&>(), layout.ascii, layout.readable, layout.marked);
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: append_number(out, v, layout.readable); break;
    case Json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += layout.indent < 0 ? layout.item_sep : ",";
        first = false;
        newline(depth + 1);
        write(out, item, layout, depth + 1);
      }
      newline(depth);
      out += ']';
      break;
    }
    case Json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      bool first = true;
      const auto member = [&](const std::string& key, const Json& value) {
        if (!first) out += layout.indent < 0 ? layout.item_sep : ",";
        first = false;
        newline(depth + 1);
        append_string(out, key, layout.ascii, layout.readable, layout.marked);
        out += layout.key_sep;
        write(out, value, layout, depth + 1);
      };
      if (layout.sort_keys) {
        std::vector<Json::const_iterator> entries;
        for (auto it = v.begin(); it != v.end(); ++it) entries.push_back(it);
        // UTF-8 bytes compare in code-point order.
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
        for (const auto& it : entries) member(it.key(), it.value());
      } else {
        for (auto it = v.begin(); it != v.end(); ++it) member(it.key(), it.value());
      }
      newline(depth);
      out += '}';
      break;
    }
    default: out += "null"; break;
  }
}

// Builds the parsed value as the library's own builder does (a repeated key keeps its first
// place and takes the last value), but finds a key among many members through a hash index:
// the ordered object searches members one by one, so a listing of thousands of names would
// cost the square of their number.
class DomBuilder {
 public:
  explicit DomBuilder(Json& root) : root_(root) {}

  bool null() { return value(nullptr); }
  bool boolean(bool v) { return value(v); }
  bool number_integer(Json::number_integer_t v) { return value(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
  bool number_float(Json::number_float_t v, const std::string&) { return value(v); }
  bool string(std::string& v) {
    unmark(v);
    return value(std::move(v));
  }
  bool binary(Json::binary_t& v) { return value(std::move(v)); }

  bool start_object(size_t) {
    stack_.push_back(Open{place(Json::value_t::object), {}});
    return true;
  }
  bool key(std::string& name) {
    unmark(name);
    Open& open = stack_.back();
    auto& members = static_cast<Json::object_t::Container&>(open.value->get_ref<Json::object_t&>());
    if (!open.index && members.size() < INDEXED_FROM) {
      for (auto& member : members) {
        if (member.first == name) {
          element_ = &member.second;
          return true;
        }
      }
      members.emplace_back(std::move(name), nullptr);
      element_ = &members.back().second;
      if (members.size() == INDEXED_FROM) {
        open.index = std::make_unique<Index>(members.size() * 2, KeyHash{&members}, KeyEqual{&members});
        for (size_t i = 0; i < members.size(); ++i) open.index->insert(i);
      }
      return true;
    }
    // Appended first so the index compares members only; taken back when the key was there.
    members.emplace_back(std::move(name), nullptr);
    const auto [at, added] = open.index->insert(members.size() - 1);
    if (!added) members.pop_back();
    element_ = &members[*at].second;
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(size_t) {
    stack_.push_back(Open{place(Json::value_t::array), {}});
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  template <class Exception>
  bool parse_error(size_t, const std::string&, const Exception& error) {
    throw error;
  }

 private:
  static void unmark(std::string& text) {
    if (text.empty() || text.front() != '\0') return;
    if (auto bytes = unmarked_text(text)) text = std::move(*bytes);
  }

  static constexpr size_t INDEXED_FROM = 32;
  using Members = Json::object_t::Container;
  struct KeyHash {
    const Members* members;
    size_t operator()(size_t i) const { return std::hash<std::string>{}((*members)[i].first); }
  };
  struct KeyEqual {
    const Members* members;
    bool operator()(size_t a, size_t b) const { return (*members)[a].first == (*members)[b].first; }
  };
  using Index = std::unordered_set<size_t, KeyHash, KeyEqual>;
  struct Open {
    Json* value;
    std::unique_ptr<Index> index;  // only for objects past INDEXED_FROM members
  };

  template <typename Value>
  Json* place(Value&& v) {
    if (stack_.empty()) {
      root_ = Json(std::forward<Value>(v));
      return &root_;
    }
    Json& parent = *stack_.back().value;
    if (parent.is_array()) {
      auto& items = parent.get_ref<Json::array_t&>();
      items.emplace_back(std::forward<Value>(v));
      return &items.back();
    }
    *element_ = Json(std::forward<Value>(v));
    return element_;
  }
  template <typename Value>
  bool value(Value&& v) {
    place(std::forward<Value>(v));
    return true;
  }

  Json& root_;
  std::vector<Open> stack_;
  Json* element_ = nullptr;
};

}  // namespace

std::string json_text(const Json& value) {
  std::string out;
  write(out, value, Layout{", ", ": ", true, -1}, 0);
  return out;
}

std::string json_text_unicode(const Json& value) {
  std::string out;
  write(out, value, Layout{", ", ": ", false, -1, false, true}, 0);
  return out;
}

std::string json_compact_unicode(const Json& value) {
  std::string out;
  write(out, value, Layout{",", ":", false, -1, false, true}, 0);
  return out;
}

std::string json_compact(const Json& value) {
  std::string out;
  write(out, value, Layout{",", ":", true, -1}, 0);
  return out;
}

std::string json_pretty(const Json& value, int indent, bool ascii) {
  std::string out;
  write(out, value, Layout{", ", ": ", ascii, indent}, 0);
  return out;
}

void json_text_into(std::string& out, const Json& value) { write(out, value, Layout{", ", ": ", true, -1}, 0); }

// With the marked form every non-ASCII byte is kept or marks the text, so these writers' texts
// never differ in how they treat bytes that are not UTF-8.
void json_string_into(std::string& out, const std::string& text) { append_string(out, text, false, true, true); }

void json_number_into(std::string& out, int64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void json_number_into(std::string& out, uint64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::string& JsonMembers::key(std::string_view name) {
  out_ += first_ ? std::string_view("{") : comma_;
  first_ = false;
  out_ += lead_;
  out_ += '"';
  out_ += name;
  out_ += '"';
  out_ += colon_;
  return out_;
}

void JsonMembers::number(std::string_view name, int64_t value) { json_number_into(key(name), value); }
void JsonMembers::number(std::string_view name, uint64_t value) { json_number_into(key(name), value); }

std::string json_pretty_at(const Json& value, int depth, int indent) {
  std::string out;
  write(out, value, Layout{", ", ": ", false, indent}, depth);
  return out;
}

std::string json_pretty_with_items(const Json& object, std::string_view key, const std::vector<std::string>& items,
                                   int indent) {
  if (!object.is_object() || object.empty()) return json_pretty(object, indent);
  const Layout layout{", ", ": ", false, indent};
  const std::string inner(static_cast<size_t>(indent), ' ');
  const std::string item_indent(static_cast<size_t>(2 * indent), ' ');
  size_t size = 2;
  for (const std::string& item : items) size += item.size() + item_indent.size() + 2;
  std::string out;
  out.reserve(size + 4096);
  out += '{';
  bool first = true;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!first) out += ',';
    first = false;
    out += '\n';
    out += inner;
    append_string(out, it.key(), layout.ascii, layout.readable, layout.marked);
    out += layout.key_sep;
    if (it.key() != key) {
      write(out, it.value(), layout, 1);
    } else if (items.empty()) {
      out += "[]";
    } else {
      out += '[';
      for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += '\n';
        out += item_indent;
        out += items[i];
      }
      out += '\n';
      out += inner;
      out += ']';
    }
  }
  out += "\n}";
  return out;
}

std::string json_shown(const Json& value) {
  std::string out;
  Layout layout{", ", ": ", false, -1, true};
  layout.marked = false;
  write(out, value, layout, 0);
  return out;
}

std::string marked_text(const std::string& text) {
  static const char* hex = "0123456789abcdef";
  std::string out(1, '\0');
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%' || c == 0) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const size_t length = utf8_length(text, i);
    if (length == 0) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
      continue;
    }
    out.append(text, i, length);
    i += length - 1;
  }
  return out;
}

std::optional<std::string> unmarked_text(std::string_view text) {
  if (text.empty() || text.front() != '\0') return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    unsigned high = 0;
    unsigned low = 0;
    if (i + 2 >= text.size()) return std::nullopt;
    if (!hex_digit(text[i + 1], high) || !hex_digit(text[i + 2], low)) return std::nullopt;
    out += static_cast<char>((high << 4) | low);
    i += 2;
  }
  return out;
}

void JsonCursor::skip_blanks() {
  while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) ++at_;
}

bool JsonCursor::symbol(char c) {
  if (!next_is(c)) return false;
  ++at_;
  return true;
}

bool JsonCursor::next_is(char c) {
  skip_blanks();
  return at_ < text_.size() && text_[at_] == c;
}

bool JsonCursor::literal(std::string_view word) {
  skip_blanks();
  if (text_.substr(at_, word.size()) != word) return false;
  at_ += word.size();
  return true;
}

bool JsonCursor::integer(bool& negative, uint64_t& magnitude, size_t digits) {
  skip_blanks();
  negative = at_ < text_.size() && text_[at_] == '-';
  if (negative) ++at_;
  const size_t first = at_;
  magnitude = 0;
  while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
    if (at_ - first >= digits) return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(text_[at_] - '0');
    ++at_;
  }
  const size_t count = at_ - first;
  if (count == 0 || (count > 1 && text_[first] == '0')) return false;
  return !(at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E'));
}

bool JsonCursor::plain_text(std::string& out) {
  if (!symbol('"')) return false;
  const size_t first = at_;
  for (; at_ < text_.size() && text_[at_] != '"'; ++at_) {
    const auto c = static_cast<unsigned char>(text_[at_]);
    if (c < 0x20 || c >= 0x80 || c == '\\') return false;
  }
  if (at_ >= text_.size()) return false;
  out.assign(text_.substr(first, at_ - first));
  ++at_;
  return true;
}

bool JsonCursor::hex4(unsigned& value) {
  if (text_.size() - at_ < 4) return false;
  value = 0;
  for (size_t k = 0; k < 4; ++k) {
    const char c = text_[at_ + k];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value << 4 | digit;
  }
  at_ += 4;
  return true;
}

bool JsonCursor::text(std::string& out) {
  if (!symbol('"')) return false;
  const char* const data = text_.data();
  const size_t n = text_.size();
  char stretch[STRETCH];
  for (;;) {
    // Unescaped text goes into the stretch; the room kept at its end holds one more eight-byte
    // store or the longest character.
    char* w = stretch;
    char* const full = stretch + STRETCH - 8;
    while (w < full) {
      if (n - at_ >= 8) {
        const unsigned plain = take_plain(w, data + at_);
        at_ += plain;
        if (plain == 8) continue;
      }
      if (at_ >= n) return false;
      const auto c = static_cast<unsigned char>(data[at_]);
      if (c == '"') {
        ++at_;
        out.append(stretch, static_cast<size_t>(w - stretch));
        if (!out.empty() && out.front() == '\0') {
          if (auto bytes = unmarked_text(out)) out = std::move(*bytes);
        }
        return true;
      }
      if (c != '\\') {
        // Control characters and bytes beyond ASCII are no plain form.
        if (c < 0x20 || c >= 0x80) return false;
        *w++ = static_cast<char>(c);
        ++at_;
        continue;
      }
      if (at_ + 1 >= n) return false;
      const char escape = data[at_ + 1];
      at_ += 2;
      switch (escape) {
        case '"': *w++ = '"'; break;
        case '\\': *w++ = '\\'; break;
        case '/': *w++ = '/'; break;
        case 'b': *w++ = '\b'; break;
        case 'f': *w++ = '\f'; break;
        case 'n': *w++ = '\n'; break;
        case 'r': *w++ = '\r'; break;
        case 't': *w++ = '\t'; break;
        case 'u': {
          unsigned cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (n - at_ < 2 || data[at_] != '\\' || data[at_ + 1] != 'u') return false;
            at_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          if (cp < 0x80) {
            *w++ = static_cast<char>(cp);
          } else if (cp < 0x800) {
            *w++ = static_cast<char>(0xC0 | cp >> 6);
            *w++ = static_cast<char>(0x80 | (cp & 0x3F));
          } else if (cp < 0x10000) {
            *w++ = static_cast<char>(0xE0 | cp >> 12);
            *w++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            *w++ = static_cast<char>(0x80 | (cp & 0x3F));
          } else {
            *w++ = static_cast<char>(0xF0 | cp >> 18);
            *w++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            *w++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            *w++ = static_cast<char>(0x80 | (cp & 0x3F));
          }
          break;
        }
        default: return false;
      }
    }
    // A text longer than one stretch gets room for the rest of the line at once (which holds all
    // of it) instead of growing piece by piece.
    if (out.empty()) out.reserve(static_cast<size_t>(w - stretch) + (n - at_));
    out.append(stretch, static_cast<size_t>(w - stretch));
  }
}

bool JsonCursor::ended() {
  skip_blanks();
  return at_ == text_.size();
}

std::optional<Json> parse_flat_json(std::string_view line) {
  JsonCursor in(line);
  if (!in.symbol('{')) return std::nullopt;
  Json out = Json::object();
  auto& members = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
  members.reserve(12);
  if (!in.symbol('}')) {
    do {
      std::string name;
      if (!in.text(name)) return std::nullopt;
      // A repeated name keeps its first place and takes its last value there: the general reader.
      for (const auto& member : members) {
        if (member.first == name) return std::nullopt;
      }
      if (!in.symbol(':')) return std::nullopt;
      Json value;
      if (in.next_is('"')) {
        std::string got;
        if (!in.text(got)) return std::nullopt;
        value = std::move(got);
      } else if (in.literal("true")) {
        value = true;
      } else if (in.literal("false")) {
        value = false;
      } else if (!in.literal("null")) {
        bool negative = false;
        uint64_t magnitude = 0;
        if (!in.integer(negative, magnitude, 18)) return std::nullopt;
        value = negative ? Json(-static_cast<int64_t>(magnitude)) : Json(magnitude);
      }
      members.emplace_back(std::move(name), std::move(value));
    } while (in.symbol(','));
    if (!in.symbol('}')) return std::nullopt;
  }
  if (!in.ended()) return std::nullopt;
  return out;
}

Json parse_json(std::string_view text) {
  try {
    Json result;
    DomBuilder builder(result);
    Json::sax_parse(text.begin(), text.end(), &builder);
    return result;
  } catch (const Json::exception& e) {
    // Parse errors, and numbers the parser cannot hold ("1e99999"), are both malformed text.
    throw ValueError(std::string("invalid JSON: ") + e.what());
  }
}

bool truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<uint64_t>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    default: return true;
  }
}

namespace record_json {

const Json& member(const Json& object, std::string_view key) {
  static const Json none;
  if (!object.is_object()) return none;
  const auto found = object.find(key);
  return found == object.end() ? none : *found;
}

std::optional<int64_t> id_of(const Json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

std::vector<int64_t> id_list(const Json& value) {
  std::vector<int64_t> out;
  if (!value.is_array()) return out;
  for (const Json& item : value)
    if (auto id = id_of(item)) out.push_back(*id);
  return out;
}

std::vector<std::string> text_list(const Json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const Json& item : value)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

std::optional<std::string> text_of(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  return value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
}

}  // namespace record_json

}  // namespace corvane
