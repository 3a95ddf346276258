#include "util/json.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane {
namespace {

void append_string(std::string& out, const std::string& s, bool ascii) {
  out += '"';
  static const char* hex = "0123456789abcdef";
  auto u_escape = [&](unsigned cp) {
    out += "\\u";
    out += hex[(cp >> 12) & 0xF];
    out += hex[(cp >> 8) & 0xF];
    out += hex[(cp >> 4) & 0xF];
    out += hex[cp & 0xF];
  };
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      default: break;
    }
    if (c < 0x20) {
      u_escape(c);
      continue;
    }
    if (c < 0x80 || !ascii) {
      out += static_cast<char>(c);
      continue;
    }
    // Decode one UTF-8 sequence; invalid bytes are written as U+FFFD.
    unsigned cp = 0xFFFD;
    size_t len = 1;
    if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
      len = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
      cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3F);
      len = 3;
    } else if ((c & 0xF8) == 0xF0 && i + 3 < s.size()) {
      cp = ((c & 0x07) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3F) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3F);
      len = 4;
    }
    i += len - 1;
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

void append_number(std::string& out, const Json& v) {
  if (v.is_number_integer()) {
    out += v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
  } else {
    const double d = v.get<double>();
    if (std::isnan(d)) {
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
    case Json::value_t::string: append_string(out, v.get_ref<const std::string&>(), layout.ascii); break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: append_number(out, v); break;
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
      std::vector<Json::const_iterator> entries;
      for (auto it = v.begin(); it != v.end(); ++it) entries.push_back(it);
      // UTF-8 bytes compare in code-point order.
      if (layout.sort_keys)
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
      bool first = true;
      for (const auto& it : entries) {
        if (!first) out += layout.indent < 0 ? layout.item_sep : ",";
        first = false;
        newline(depth + 1);
        append_string(out, it.key(), layout.ascii);
        out += layout.key_sep;
        write(out, it.value(), layout, depth + 1);
      }
      newline(depth);
      out += '}';
      break;
    }
    default: out += "null"; break;
  }
}

}  // namespace

std::string json_text(const Json& value) {
  std::string out;
  write(out, value, Layout{", ", ": ", true, -1}, 0);
  return out;
}

std::string json_compact(const Json& value) {
  std::string out;
  write(out, value, Layout{",", ":", true, -1}, 0);
  return out;
}

std::string json_pretty(const Json& value, int indent) {
  std::string out;
  write(out, value, Layout{", ", ": ", false, indent}, 0);
  return out;
}

std::string json_shown(const Json& value) {
  std::string out;
  write(out, value, Layout{", ", ": ", false, -1, true}, 0);
  return out;
}

Json parse_json(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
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
