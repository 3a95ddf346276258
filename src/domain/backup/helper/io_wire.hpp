#pragma once
// The line protocol of the file-I/O helper: one JSON object per line, plain ASCII both ways.
// The parent sends requests ("operation", "speed_limit_mibps", then the arguments by name); the
// helper sends {"ready": true} once, then per request any number of progress lines and exactly
// one result or error line. Here: building and reading those lines, splitting a byte stream into
// lines, and the helper's request loop (`serve`), independent of processes and files.
//
// Paths and names are bytes: every text, member name included (the names "scan_files" answers),
// travels byte for byte both ways. A text that is not UTF-8 goes in the marked form of
// `marked_text` (util/json), "\u0000" and the text with "%XX" for the bytes that are no UTF-8;
// each side's reader turns it back into the bytes. Additions to the protocol keep to this: texts
// are written and read only through these lines' writers and readers.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"
#include "util/json.hpp"

namespace corvane::backup_io {

// The parent stopped waiting because the operation's stop event was set. No text; callers map it
// to a stopped or cancelled outcome. The backup run's own stop error derives from it.
class OperationStopped : public Error {
 public:
  OperationStopped() : Error("") {}
  std::string kind() const override { return "OperationStopped"; }

 protected:
  explicit OperationStopped(std::string message) : Error(std::move(message)) {}
};

// Receives (phase, integer) for every progress report of an operation.
using Progress = std::function<void(const std::string& phase, int64_t value)>;

// ---- lines from the parent to the helper ----

// A request line (with its line feed): "operation", then "speed_limit_mibps" (the value among
// `arguments` when it has one, else `speed_limit_mibps`), then every other member of `arguments`
// in its order.
std::string request_line(const std::string& operation, const Json& speed_limit_mibps, const Json& arguments);

// A request as the helper reads it.
struct Request {
  std::string operation;
  std::string path;  // "path", "." when the request has none
  Json members;      // the whole request object
};
// Reads one request line; a line that is not a JSON object, lacks "operation" or carries a
// member of the wrong type raises ValueError with a text for the error line.
Request decode_request(std::string_view line);

// ---- lines from the helper to the parent ----

std::string ready_line();
std::string progress_line(const std::string& phase, int64_t value);
std::string result_line(const Json& result);
// `number` is the operating-system error number, none for failures without one.
std::string error_line(const std::string& text, std::optional<int> number);

// What a failure becomes on an error line: the system's number and text for operating-system
// errors ("[Errno 2] No such file or directory: 'x'" → 2 and "No such file or directory: 'x'"),
// else no number and the error's message (its kind's name when the message is empty).
struct FailureReport {
  std::string text;
  std::optional<int> number;
};
FailureReport describe_failure(std::exception_ptr error);

// One entry of the parent's queue: a decoded helper line or one of the parent's own transport
// events (never on the wire).
struct Message {
  enum class Kind { Line, EndOfOutput, ReadFailure, WriteFailure };
  Kind kind = Kind::Line;
  Json line;         // Line: the decoded object (or any other JSON value the helper sent)
  std::string text;  // ReadFailure, WriteFailure: the failure's text
  std::string raw;   // Line: a long result line kept undecoded (`line` is then null)
};
// Decodes one helper line; text that is not JSON becomes a read failure with the parser's text.
// Never raises.
Message decode_helper_line(std::string_view line);
// The same, except that a result line of at least RAW_RESULT_SIZE bytes is kept as text: the
// waiting thread may read it straight into what its caller needs.
inline constexpr size_t RAW_RESULT_SIZE = 1024;
Message take_helper_line(std::string line);

// Readers of the long results of listings and statuses, straight from the text of a whole result
// line. They read only the plain form the helper writes (names without escapes, integers that
// fit) and decline anything else, which then goes through `decode_helper_line`.
// "scan_files": {"result": {name: [size, mtime_ns], ...}}, the entries in the line's order.
std::optional<std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>>> read_listing_result(std::string_view line);
// "stat_names": {"result": [[size, mtime_ns, device, links, file_id], ...]} without any error entry.
std::optional<std::vector<std::array<int64_t, 5>>> read_statuses_result(std::string_view line);
// "stat_folders": {"result": [[status, ...], ...]}, one array of such statuses per folder.
std::optional<std::vector<std::vector<std::array<int64_t, 5>>>> read_folder_statuses_result(std::string_view line);

// What a decoded helper line means to the waiting parent.
struct Answer {
  enum class Kind { Error, Ready, Progress, Result, Other };
  Kind kind = Kind::Other;
  int number = 5;       // Error: "errno", 5 when null or not an integer
  std::string text;     // Error: "error"; Progress: "phase" ("hash" when missing)
  int64_t progress = 0; // Progress: "progress" (0 when not a number)
  Json result;          // Result: "result"
};
Answer classify(const Json& line);
// The same, taking the result out of `line` instead of copying it.
Answer classify(Json&& line);

// An error answer (or a line that could not be read, number 5) as this process raises it: the
// OSError kind of `number` with the text "[Errno N] <text>: '<path>'"; a text that already ends
// with the path (the helper failed on that very path) does not get it twice.
std::exception_ptr error_of_answer(int number, const std::string& text, const std::string& path);

// ---- byte streams ----

// Splits what `read` delivers into lines without their line feed; a last line without one is
// still a line. `read` fills at most n bytes and returns 0 at the end.
class LineReader {
 public:
  using Read = std::function<size_t(char* buffer, size_t size)>;
  explicit LineReader(Read read) : read_(std::move(read)) {}
  // The next line, or none at the end of the stream.
  std::optional<std::string> next();

 private:
  static constexpr size_t READ_SIZE = 65536;
  static constexpr size_t LONG_LINE = 1 << 20;
  Read read_;
  std::unique_ptr<char[]> chunk_;
  std::string buffer_;
  size_t start_ = 0;    // where the unfinished line begins
  size_t scanned_ = 0;  // bytes already searched for a line feed
  bool ended_ = false;
};

// ---- the helper's loop ----

// One operation: the request's members, its path ("." when it had none) and the progress sink.
struct OperationCall {
  const Json& request;
  const std::string& path;
  const Progress& progress;
};
using Operation = std::function<Json(const OperationCall& call)>;
// Finds an operation by name; null for names the helper does not answer.
using OperationLookup = std::function<const Operation*(const std::string& name)>;

// The helper's loop: sends the ready line, then answers every line of `input` in order with the
// operation's progress lines and its result line, or an error line when anything about the
// request fails ("unsupported backup file operation" for an unknown name), and returns at the end
// of the input. A failure of `send` ends the loop by raising.
void serve(LineReader& input, const std::function<void(const std::string& line)>& send, const OperationLookup& lookup);

}  // namespace corvane::backup_io
