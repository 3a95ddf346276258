/*
 * Builds, reads and interprets the JSON lines that a parent and its helper exchange, and runs the
 * helper's answering loop. On the helper's side `serve` pulls lines from a `LineReader`, decodes
 * each into a `Request`, runs the operation found for it and sends back progress, result or error
 * lines. On the parent's side `take_helper_line` turns a line into a `Message`, which `classify`
 * sorts into an `Answer`; long result lines stay as text for the `read_*_result` functions.
 * Failures cross the wire as a text and an optional number: `describe_failure` takes the exception
 * apart and `error_of_answer` builds one again.
 */
#include "domain/backup/helper/io_wire.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "util/error.hpp"
#include "util/json_cursor.hpp"
#include "util/json_lines.hpp"
#include "util/json_rendered.hpp"

namespace corvane::backup_io {
namespace {

const char* UNSUPPORTED = "unsupported backup file operation";

// A failure to send a line is the end of the helper's conversation, never an error line.
struct OutputLost {
  // The exception `send` raised, kept so that `serve` can raise that one to its caller instead of
  // this wrapper.
  std::exception_ptr cause;
};

// The number of an operating-system error made by `throw_os_error`: "[Errno N] …".
std::optional<int> os_errno(std::string_view message, size_t& text_start) {
  static constexpr std::string_view PREFIX = "[Errno ";
  if (message.substr(0, PREFIX.size()) != PREFIX) return std::nullopt;
  size_t i = PREFIX.size();
  int64_t number = 0;
  const size_t digits_start = i;
  // At most nine digits are read, so the value stays at or below 999999999 and fits an int. A
  // longer number then fails the "] " test below and counts as no number. For "[Errno 2] No such
  // file", the digit sits at index 7, the loop stops at 8 and the text starts at 10.
  while (i < message.size() && message[i] >= '0' && message[i] <= '9' && i - digits_start < 9) {
    number = number * 10 + (message[i] - '0');
    ++i;
  }
  if (i == digits_start || message.substr(i, 2) != "] ") return std::nullopt;
  text_start = i + 2;
  return static_cast<int>(number);
}

// The OSError kind of a number, as this process raises it for its own failures.
template <class E>
std::exception_ptr os_error(std::string message, int number) {
  return std::make_exception_ptr(E(std::move(message), number));
}

}  // namespace

// A limit among the arguments wins by being present, even when its value is null. Arguments that
// are not an object add no members, so the line then holds only the operation and the limit.
std::string request_line(const std::string& operation, const Json& speed_limit_mibps, const Json& arguments) {
  // Written member by member: an inventory of many entries is sent without a copy of it.
  const bool given = arguments.is_object() && arguments.contains("speed_limit_mibps");
  std::string out = "{\"operation\": " + json_text(Json(operation)) + ", \"speed_limit_mibps\": " +
                    json_text(given ? arguments["speed_limit_mibps"] : speed_limit_mibps);
  if (arguments.is_object()) {
    for (const auto& [name, value] : arguments.items()) {
      // Both names are already on the line; writing them again would give the object duplicate
      // members.
      if (name == "speed_limit_mibps" || name == "operation") continue;
      // Appended piece by piece: a text put before a large value would move all of it.
      out += ", ";
      json_text_into(out, Json(name));
      out += ": ";
      // Room for a long text and its escapes at once, so it is not moved again as the line grows.
      if (value.is_string()) out.reserve(out.size() + value.get_ref<const std::string&>().size() / 4 * 5 + 64);
      json_text_into(out, value);
    }
  }
  out += "}\n";
  return out;
}

Request decode_request(std::string_view line) {
  Json members;
  try {
    std::optional<Json> flat = parse_flat_json(line);
    // The flat reader may decline a line by returning none, and the general parser then decides.
    // An exception from either one becomes the ValueError below.
    members = flat ? std::move(*flat) : parse_json(line);
  } catch (const std::exception& e) {
    throw ValueError(std::string("invalid backup file request: ") + e.what());
  }
  if (!members.is_object()) throw ValueError("invalid backup file request: not a JSON object");
  const auto operation = members.find("operation");
  if (operation == members.end()) throw ValueError("invalid backup file request: no operation");
  if (!operation->is_string()) throw ValueError("invalid backup file request: the operation is not a text");
  Request request;
  request.operation = operation->get<std::string>();
  const auto path = members.find("path");
  if (path == members.end()) {
    request.path = ".";
  } else if (path->is_string()) {
    request.path = path->get<std::string>();
  } else {
    throw ValueError("invalid backup file request: the path is not a text");
  }
  // Moved last: `operation` and `path` are iterators into `members`, and their texts have to be
  // copied out first.
  request.members = std::move(members);
  return request;
}

std::string ready_line() { return json_text(Json{{"ready", true}}) + "\n"; }

std::string progress_line(const std::string& phase, int64_t value) {
  Json line = Json::object();
  line["phase"] = phase;
  line["progress"] = value;
  return json_text(line) + "\n";
}

std::string result_line(const Json& result) {
  // Written around the result's text: a copy of a listing into a line object would cost as much
  // as writing it.
  std::string out = "{\"result\": ";
  out += json_text(result);
  out += "}\n";
  return out;
}

std::string error_line(const std::string& text, std::optional<int> number) {
  Json line = Json::object();
  line["error"] = text;
  // The member is written even without a number, as null, which `classify` reads as its default
  // number.
  line["errno"] = number ? Json(*number) : Json(nullptr);
  return json_text(line) + "\n";
}

FailureReport describe_failure(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const OSError& e) {
    size_t start = 0;
    // The "[Errno N] " prefix is cut off because the number travels separately and
    // `error_of_answer` puts the prefix back; left in, it would appear twice in the parent's
    // message.
    if (const auto number = os_errno(e.message(), start)) return {e.message().substr(start), number};
    return {e.message().empty() ? e.kind() : e.message(), std::nullopt};
  } catch (const std::exception& e) {
    std::string text = message_of(e);
    return {text.empty() ? kind_of(e) : text, std::nullopt};
  } catch (...) {
    return {"unknown error", std::nullopt};
  }
}

// The kind stays `Line` on success, whatever JSON value was read; whether it is a usable object is
// decided later by `classify`.
Message decode_helper_line(std::string_view line) {
  Message message;
  try {
    message.line = parse_json(line);
  } catch (const std::exception& e) {
    message.kind = Message::Kind::ReadFailure;
    message.text = e.what();
  }
  return message;
}

Message take_helper_line(std::string line) {
  static constexpr std::string_view RESULT = "{\"result\": ";
  // The prefix has to match what `result_line` writes, down to the space after the colon; with any
  // other spelling a long result would be decoded here after all. Text kept raw has not been
  // checked as JSON, so malformed content shows only when someone reads it.
  if (line.size() < RAW_RESULT_SIZE || line.compare(0, RESULT.size(), RESULT) != 0) return decode_helper_line(line);
  Message message;
  message.raw = std::move(line);
  return message;
}

namespace {

// An integer of a result line within int64_t; "-0" and the values beyond are left to the full reader.
bool plain_integer(JsonCursor& in, int64_t& value) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!in.integer(negative, magnitude, 19)) return false;
  // The bound is on the magnitude, so the negation below cannot overflow. It also declines the
  // lowest int64_t, -9223372036854775808, whose magnitude is one above the maximum.
  if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) || (negative && magnitude == 0)) return false;
  value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

}  // namespace

// All or nothing: the first departure from the expected form drops the entries read so far and
// returns none. An empty listing is a success with an empty vector, so callers must tell the two
// apart. Repeated names stay separate entries.
std::optional<std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>>> read_listing_result(std::string_view line) {
  JsonCursor in(line);
  std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>> out;
  if (!in.symbol('{') || !in.literal("\"result\"") || !in.symbol(':') || !in.symbol('{')) return std::nullopt;
  // The empty object is tested first because the loop demands an entry on each pass; that also
  // declines a comma followed directly by the closing brace.
  if (!in.symbol('}')) {
    do {
      std::string name;
      int64_t size = 0;
      int64_t mtime = 0;
      if (!in.plain_text(name) || !in.symbol(':') || !in.symbol('[') || !plain_integer(in, size) || !in.symbol(',') ||
          !plain_integer(in, mtime) || !in.symbol(']')) {
        return std::nullopt;
      }
      out.emplace_back(std::move(name), std::make_pair(size, mtime));
    } while (in.symbol(','));
    if (!in.symbol('}')) return std::nullopt;
  }
  // This brace closes the outer object. Another member after the result, or text after the brace,
  // makes the whole line decline.
  if (!in.symbol('}') || !in.ended()) return std::nullopt;
  return out;
}

namespace {

// One array of plain statuses at the cursor, each [size, mtime_ns, device, links, file_id].
bool plain_statuses(JsonCursor& in, std::vector<std::array<int64_t, 5>>& out) {
  if (!in.symbol('[')) return false;
  if (in.symbol(']')) return true;
  do {
    std::array<int64_t, 5> status{};
    if (!in.symbol('[')) return false;
    // Exactly five integers are accepted: a shorter array fails at the missing comma, a longer one
    // at the closing bracket below. An entry that is an object, such as an error, has already
    // failed at the opening bracket.
    for (size_t k = 0; k < status.size(); ++k) {
      if ((k > 0 && !in.symbol(',')) || !plain_integer(in, status[k])) return false;
    }
    if (!in.symbol(']')) return false;
    out.push_back(status);
  } while (in.symbol(','));
  return in.symbol(']');
}

}  // namespace

std::optional<std::vector<std::array<int64_t, 5>>> read_statuses_result(std::string_view line) {
  JsonCursor in(line);
  std::vector<std::array<int64_t, 5>> out;
  if (!in.symbol('{') || !in.literal("\"result\"") || !in.symbol(':') || !plain_statuses(in, out)) return std::nullopt;
  if (!in.symbol('}') || !in.ended()) return std::nullopt;
  return out;
}

std::optional<std::vector<std::vector<std::array<int64_t, 5>>>> read_folder_statuses_result(std::string_view line) {
  JsonCursor in(line);
  std::vector<std::vector<std::array<int64_t, 5>>> out;
  if (!in.symbol('{') || !in.literal("\"result\"") || !in.symbol(':') || !in.symbol('[')) return std::nullopt;
  if (!in.symbol(']')) {
    do {
      // The folder's vector is added before its statuses are read, so a folder with none still
      // keeps its place: [[], [status]] gives an empty first element and one status in the second.
      if (!plain_statuses(in, out.emplace_back())) return std::nullopt;
    } while (in.symbol(','));
    if (!in.symbol(']')) return std::nullopt;
  }
  if (!in.symbol('}') || !in.ended()) return std::nullopt;
  return out;
}

// The path's part of the message is found by building the text with and without the path and
// taking the difference, so this function need not know how paths are quoted. With the path x and
// a text ending in ": 'x'", that ending equals the difference and the bare form is used. This
// relies on the longer form starting with the shorter one.
std::exception_ptr error_of_answer(int number, const std::string& text, const std::string& path) {
  const std::string bare = os_error_text(number, text);
  const std::string path_part = os_error_text(number, text, path).substr(bare.size());
  const bool repeated = !path.empty() && text.size() >= path_part.size() &&
                        text.compare(text.size() - path_part.size(), path_part.size(), path_part) == 0;
  std::string message = repeated ? bare : os_error_text(number, text, path);
  // The number selects the exception type, so callers can catch a missing file or a refused access
  // by kind. Numbers without a kind of their own still keep their value in a plain OSError.
  switch (number) {
    case ENOENT: return os_error<FileNotFoundError>(std::move(message), number);
    case EEXIST: return os_error<FileExistsError>(std::move(message), number);
    case EACCES:
    case EPERM: return os_error<PermissionError>(std::move(message), number);
    case EISDIR: return os_error<IsADirectoryError>(std::move(message), number);
    case ENOTDIR: return os_error<NotADirectoryError>(std::move(message), number);
    case EWOULDBLOCK: return os_error<BlockingIOError>(std::move(message), number);
    default: return os_error<OSError>(std::move(message), number);
  }
}

namespace {

// Everything of `classify` but the result's value, which the callers copy or move.
Answer classified(const Json& line) {
  Answer answer;
  if (!line.is_object()) return answer;
  // The order of the tests is the precedence: a line with both "error" and "result" is an error,
  // and one with both "progress" and "result" is progress.
  if (const auto error = line.find("error"); error != line.end()) {
    answer.kind = Answer::Kind::Error;
    answer.text = error->is_string() ? error->get<std::string>() : json_text(*error);
    const auto number = line.find("errno");
    if (number != line.end() && number->is_number_integer()) {
      // Unsigned values are compared as unsigned, because 18446744073709551615 read as int64_t
      // would become -1 and seem to fit. A number outside the range of int leaves the default in
      // place.
      const bool fits = number->is_number_unsigned()
                            ? number->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max())
                            : number->get<int64_t>() >= std::numeric_limits<int>::min() &&
                                  number->get<int64_t>() <= std::numeric_limits<int>::max();
      if (fits) answer.number = static_cast<int>(number->get<int64_t>());
    }
    return answer;
  }
  // Only a true value counts; {"ready": false} falls through and ends as `Other`.
  if (const auto ready = line.find("ready"); ready != line.end() && ready->is_boolean() && ready->get<bool>()) {
    answer.kind = Answer::Kind::Ready;
    return answer;
  }
  if (const auto progress = line.find("progress"); progress != line.end()) {
    answer.kind = Answer::Kind::Progress;
    const auto phase = line.find("phase");
    answer.text = phase != line.end() && phase->is_string() ? phase->get<std::string>() : "hash";
    if (progress->is_number_integer()) {
      // An unsigned count above the int64_t maximum is capped there instead of turning negative.
      answer.progress = progress->is_number_unsigned()
                            ? static_cast<int64_t>(std::min<uint64_t>(progress->get<uint64_t>(),
                                                                      std::numeric_limits<int64_t>::max()))
                            : progress->get<int64_t>();
    } else if (progress->is_number_float()) {
      // Fractions are cut off, so 12.9 is passed on as 12. Converting a double beyond int64_t is
      // undefined behaviour, hence the limit just under 2^63; values refused here leave the
      // progress at 0.
      const double value = progress->get<double>();
      // Only a finite value inside the integer range has an integer to pass on.
      if (std::isfinite(value) && std::fabs(value) < 9.2e18) answer.progress = static_cast<int64_t>(value);
    }
    return answer;
  }
  // Presence is enough: a null result is still a result, as for an operation with nothing to
  // return.
  if (line.contains("result")) answer.kind = Answer::Kind::Result;
  return answer;
}

}  // namespace

Answer classify(const Json& line) {
  Answer answer = classified(line);
  if (answer.kind == Answer::Kind::Result) answer.result = *line.find("result");
  return answer;
}

Answer classify(Json&& line) {
  Answer answer = classified(line);
  // `classified` has only read the line, so the result is still whole here. Afterwards the
  // caller's line holds a moved-from value under "result".
  if (answer.kind == Answer::Kind::Result) answer.result = std::move(*line.find("result"));
  return answer;
}

// Each pass looks for a line feed in what is buffered, and only when there is none reads another
// block and tries again. One read may hold many lines, and one line may span many reads. With
// "ab\ncd\n" buffered, the first call returns "ab" and sets `start_` to 3; the second returns "cd"
// without reading.
std::optional<std::string> LineReader::next() {
  for (;;) {
    // Only what arrived since the last look can hold the next line feed.
    const size_t end = buffer_.find('\n', std::max(start_, scanned_));
    if (end != std::string::npos) {
      // The buffer can be handed over only when the line begins at its first byte; otherwise
      // earlier lines would be returned with it.
      if (start_ == 0 && end >= LONG_LINE) {
        // A long line (an inventory) takes the buffer itself instead of a copy of it; what
        // follows it in the buffer is at most one read.
        std::string rest = buffer_.substr(end + 1);
        // The tail has to be copied out before this move, and the search position goes back to 0
        // because that tail has not been searched yet.
        std::string line = std::move(buffer_);
        line.resize(end);
        buffer_ = std::move(rest);
        scanned_ = 0;
        return line;
      }
      std::string line = buffer_.substr(start_, end - start_);
      // Only the position moves on; the consumed bytes stay until the next read, so a block of
      // short lines is not shifted once per line.
      start_ = end + 1;
      scanned_ = start_;
      return line;
    }
    scanned_ = buffer_.size();
    // Leftover text is returned once as the last line, and the next call finds the buffer empty.
    // Input that ends with a line feed leaves nothing over, so no empty line follows it.
    if (ended_) {
      if (start_ >= buffer_.size()) return std::nullopt;
      std::string line = buffer_.substr(start_);
      buffer_.clear();
      start_ = scanned_ = 0;
      return line;
    }
    // Keep only the unfinished line before reading more.
    if (start_ > 0) {
      buffer_.erase(0, start_);
      // `scanned_` equals the buffer's old size here, so it is at least `start_` and the
      // subtraction cannot wrap. Both positions must shift with the erased bytes, or the next
      // search would skip new data.
      scanned_ -= start_;
      start_ = 0;
    }
    // One block for all reads: a fresh one per read costs more than a short line's work.
    if (!chunk_) chunk_.reset(new char[READ_SIZE]);
    const size_t got = read_(chunk_.get(), READ_SIZE);
    if (got == 0) {
      // The loop goes round once more to hand out an unfinished last line. The flag stays set, so
      // `read_` is not called again after it reported the end.
      ended_ = true;
    } else {
      buffer_.append(chunk_.get(), got);
    }
  }
}

void serve(LineReader& input, const std::function<void(const std::string& line)>& send, const OperationLookup& lookup) {
  // Marks failures of `send` with their own type, because progress is sent from inside an
  // operation, where such a failure would otherwise look like the operation's own.
  const auto deliver = [&](const std::string& line) {
    try {
      send(line);
    } catch (...) {
      throw OutputLost{std::current_exception()};
    }
  };
  try {
    deliver(ready_line());
    while (const auto line = input.next()) {
      std::string answer;
      try {
        const Request request = decode_request(*line);
        const Operation* operation = lookup(request.operation);
        if (!operation) throw ValueError(UNSUPPORTED);
        const Progress progress = [&](const std::string& phase, int64_t value) { deliver(progress_line(phase, value)); };
        // The call holds references to the request and the progress sink, which live only until
        // this request is answered; an operation must not keep them for later. Building the line
        // inside the try means a result that cannot be written as JSON becomes an error line.
        answer = result_line((*operation)(OperationCall{request.members, request.path, progress}));
      } catch (const OutputLost&) {
        // Passed on ahead of the general handler, which would try to report the lost output over
        // that same output.
        throw;
      } catch (...) {
        const FailureReport report = describe_failure(std::current_exception());
        answer = error_line(report.text, report.number);
      }
      // One place sends the final line for both outcomes, after any progress lines, so each
      // request gets exactly one and the next is read only afterwards.
      deliver(answer);
    }
  } catch (const OutputLost& lost) {
    std::rethrow_exception(lost.cause);
  }
}

}  // namespace corvane::backup_io
