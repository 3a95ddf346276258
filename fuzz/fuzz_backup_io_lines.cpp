// Any bytes as the file-I/O helper's input (request lines) and as its output read by the parent
// (helper lines). Neither reader may fail in any way but its own error; the helper's loop answers
// every line with lines that are plain ASCII JSON; a request it accepts survives being written
// again, and so does every name in it, byte for byte (the marked form of texts that are not
// UTF-8); the quick reader of flat requests agrees with the general one.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/backup/helper/io_wire.hpp"
#include "util/error.hpp"
#include "util/json_lines.hpp"

using namespace corvane;
using namespace corvane::backup_io;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool ascii_json_line(const std::string& line) {
  if (line.empty() || line.back() != '\n') return false;
  for (unsigned char c : line) {
    if (c >= 0x80 || (c < 0x20 && c != '\n')) return false;
  }
  return decode_helper_line(std::string_view(line).substr(0, line.size() - 1)).kind == Message::Kind::Line;
}

// Delivers the input in pieces whose sizes come from the input itself.
LineReader chunked(std::string_view text) {
  size_t position = 0;
  return LineReader([text, position](char* buffer, size_t size) mutable {
    if (position >= text.size()) return size_t{0};
    const size_t piece = 1 + static_cast<unsigned char>(text[position]) % 97;
    const size_t n = std::min({piece, size, text.size() - position});
    std::copy_n(text.data() + position, n, buffer);
    position += n;
    return n;
  });
}

// A listing or statuses read straight from a line's text is what the decoded line holds.
void read_straight(const std::string& line) {
  if (const auto listed = read_listing_result(line)) {
    const Message message = decode_helper_line(line);
    check(message.kind == Message::Kind::Line);
    const Answer answer = classify(message.line);
    check(answer.kind == Answer::Kind::Result && answer.result.is_object());
    std::map<std::string, std::pair<int64_t, int64_t>> straight;
    for (const auto& [name, stamp] : *listed) straight.insert_or_assign(name, stamp);
    check(straight.size() == answer.result.size());
    for (const auto& [name, stamp] : answer.result.items()) {
      const auto it = straight.find(name);
      check(it != straight.end() && stamp.size() == 2 && stamp[0].is_number_integer() &&
            stamp[0].get<int64_t>() == it->second.first && stamp[1].get<int64_t>() == it->second.second);
    }
  }
  if (const auto statuses = read_statuses_result(line)) {
    const Message message = decode_helper_line(line);
    check(message.kind == Message::Kind::Line);
    const Answer answer = classify(message.line);
    check(answer.kind == Answer::Kind::Result && answer.result.is_array() && answer.result.size() == statuses->size());
    for (size_t i = 0; i < statuses->size(); ++i) {
      const Json& item = answer.result[i];
      check(item.is_array() && item.size() == 5);
      for (size_t k = 0; k < 5; ++k) check(item[k].is_number_integer() && item[k].get<int64_t>() == (*statuses)[i][k]);
    }
  }
  if (const auto folders = read_folder_statuses_result(line)) {
    const Message message = decode_helper_line(line);
    check(message.kind == Message::Kind::Line);
    const Answer answer = classify(message.line);
    check(answer.kind == Answer::Kind::Result && answer.result.is_array() && answer.result.size() == folders->size());
    for (size_t f = 0; f < folders->size(); ++f) {
      const Json& folder = answer.result[f];
      check(folder.is_array() && folder.size() == (*folders)[f].size());
      for (size_t i = 0; i < folder.size(); ++i) {
        check(folder[i].is_array() && folder[i].size() == 5);
        for (size_t k = 0; k < 5; ++k) {
          check(folder[i][k].is_number_integer() && folder[i][k].get<int64_t>() == (*folders)[f][i][k]);
        }
      }
    }
  }
  // A long result line kept as text is the line itself.
  const Message taken = take_helper_line(line);
  check(taken.raw.empty() || taken.raw == line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The parent's side: every line of the helper's output.
  LineReader from_helper = chunked(text);
  while (const auto line = from_helper.next()) {
    read_straight(*line);
    const Message message = decode_helper_line(*line);
    if (message.kind != Message::Kind::Line) continue;
    const Answer copied = classify(message.line);
    // The waiting parent takes the result out of the line: the same answer.
    const Answer moved = classify(Json(message.line));
    check(copied.kind == moved.kind && copied.number == moved.number && copied.text == moved.text &&
          copied.progress == moved.progress && json_text(copied.result) == json_text(moved.result));
  }

  // The helper's side: a request reader and the loop with an operation that reports and echoes.
  LineReader to_helper = chunked(text);
  while (const auto line = to_helper.next()) {
    try {
      const Request request = decode_request(*line);
      const Json limit = request.members.contains("speed_limit_mibps") ? request.members["speed_limit_mibps"] : Json(0);
      const Request again = decode_request(request_line(request.operation, limit, request.members));
      check(again.operation == request.operation && again.path == request.path);
      // Every member comes back with the same bytes; the line puts "operation" first.
      Json back = again.members;
      back.erase("speed_limit_mibps");
      size_t compared = 0;
      for (const auto& [name, value] : request.members.items()) {
        if (name == "speed_limit_mibps") continue;
        check(back.contains(name) && back[name] == value);
        ++compared;
      }
      check(compared == back.size());
    } catch (const ValueError&) {
    }
  }
  // The quick reader of flat lines reads what the general reader reads, member order and
  // number kinds included, or leaves the line to it.
  LineReader flat_lines = chunked(text);
  while (const auto line = flat_lines.next()) {
    const std::optional<Json> flat = parse_flat_json(*line);
    if (!flat) continue;
    Json general;
    try {
      general = parse_json(*line);
    } catch (const ValueError&) {
      std::abort();
    }
    check(general == *flat && json_text(general) == json_text(*flat));
  }
  // The input's bytes as a name: whatever they are, the answer carries them back unchanged.
  {
    const std::string name(text.substr(0, std::min<size_t>(text.size(), 256)));
    const Message answer = decode_helper_line(result_line(Json::object({{name, Json::array({name})}})));
    check(answer.kind == Message::Kind::Line);
    const Answer read = classify(answer.line);
    check(read.kind == Answer::Kind::Result && read.result.contains(name) && read.result[name][0] == name);
  }
  const Operation echo = [](const OperationCall& call) {
    call.progress(call.path, static_cast<int64_t>(call.path.size()));
    if (call.path.size() % 3 == 0) throw_os_error(2, call.path);
    if (call.path.size() % 3 == 1) throw RuntimeError(call.path);
    return call.request;
  };
  const OperationLookup lookup = [&](const std::string& name) { return name == "echo" ? &echo : nullptr; };
  LineReader requests = chunked(text);
  std::vector<std::string> answers;
  serve(requests, [&](const std::string& line) { answers.push_back(line); }, lookup);
  check(!answers.empty() && answers.front() == ready_line());
  for (const std::string& answer : answers) check(ascii_json_line(answer));
  return 0;
}
