// The helper's line protocol without processes: request and answer lines, the reader of helper
// lines, line splitting and the helper's request loop.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "domain/backup/helper/io_wire.hpp"
#include "util/error.hpp"

using namespace corvane;
using namespace corvane::backup_io;

namespace {

bool ascii(const std::string& text) {
  // Reading each byte as unsigned char matters: where plain char is signed, a byte such as 0xc3 is
  // negative and the comparison with 0x80 would never catch it.
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// A LineReader over fixed text, delivered in pieces of `piece` bytes.
LineReader reader_over(const std::string& text, size_t piece) {
  // The read function advances the offset through this shared pointer, so copies of the function
  // go on from the same place instead of starting the text again.
  auto position = std::make_shared<size_t>(0);
  return LineReader([text, piece, position](char* buffer, size_t size) {
    // The smallest of the piece, the room in the buffer and the rest of the text. With "one\n" in
    // pieces of 2 the reads give 2, 2 and then 0, and 0 marks the end of the stream.
    const size_t n = std::min({piece, size, text.size() - *position});
    std::memcpy(buffer, text.data() + *position, n);
    *position += n;
    return n;
  });
}

// Collects lines until next() returns no value. The loop tests the optional, not the text, so an
// empty line is kept and doesn't end the collection.
std::vector<std::string> all_lines(LineReader reader) {
  std::vector<std::string> out;
  while (auto line = reader.next()) out.push_back(*line);
  return out;
}

}  // namespace

TEST(BackupIoWire, RequestLinesKeepTheirOrderAndStayAscii) {
  Json arguments = Json::object();
  arguments["path"] = "/archive/M31/Lum\xc3\xa9.fits";
  // Built as int64_t so that the digits stay exact; a double can't hold this value.
  arguments["size"] = int64_t{1700000000123456789};
  EXPECT_EQ(request_line("hash", 0, arguments),
            "{\"operation\": \"hash\", \"speed_limit_mibps\": 0, \"path\": \"/archive/M31/Lum\\u00e9.fits\", "
            "\"size\": 1700000000123456789}\n");

  // A limit among the arguments replaces the session's, in the second place.
  Json limited = Json::object();
  limited["source"] = "a";
  // Added after "source" on purpose: the expected line still has the limit second, and the
  // session's 0 appears nowhere.
  limited["speed_limit_mibps"] = 12;
  EXPECT_EQ(request_line("copy", 0, limited), "{\"operation\": \"copy\", \"speed_limit_mibps\": 12, \"source\": \"a\"}\n");

  // Written member by member, a request reads as the whole request object written at once.
  Json nested = Json::object();
  nested["path"] = "/a \"b\"\\c";
  // Mixes a non-ASCII key, null, a fraction, a boolean and an empty object, so that nested values
  // have to be written just as json_text writes them.
  nested["value"] = Json{{"entries", Json::array({Json{{"\xc3\xa9", 1}}, nullptr, 2.5, true})}, {"empty", Json::object()}};
  Json whole = Json::object();
  whole["operation"] = "atomic_json";
  whole["speed_limit_mibps"] = 3;
  whole["path"] = nested["path"];
  whole["value"] = nested["value"];
  EXPECT_EQ(request_line("atomic_json", 3, nested), json_text(whole) + "\n");

  for (const std::string& line : {ready_line(), progress_line("hash", 5), result_line(Json("\xe2\x82\xac")),
                                  error_line("caf\xc3\xa9", std::nullopt)}) {
    EXPECT_TRUE(ascii(line)) << line;
    // The newline belongs to the message, because the reading side finds the end of a message by
    // it.
    EXPECT_EQ(line.back(), '\n');
  }
  EXPECT_EQ(ready_line(), "{\"ready\": true}\n");
  EXPECT_EQ(progress_line("hash", 0), "{\"phase\": \"hash\", \"progress\": 0}\n");
  EXPECT_EQ(error_line("No such file or directory: '/x'", 2), "{\"error\": \"No such file or directory: '/x'\", \"errno\": 2}\n");
  EXPECT_EQ(error_line("backup_cleanup_changed", std::nullopt), "{\"error\": \"backup_cleanup_changed\", \"errno\": null}\n");
}

TEST(BackupIoWire, NamesThatAreNotUtf8CrossTheWireByteForByteBothWays) {
  // The bytes 0xe4 and 0xdf, each followed by an ASCII letter, are not valid UTF-8. The literal is
  // split after them because a hex escape takes in all hex digits that follow: unsplit, "\xe4"
  // would swallow the "c" of "chte".
  const std::string street = "/archive/N\xe4" "chte/M42_Stra\xdf" "e_001.fits";
  // To the helper: the path and any other member keep their bytes, in a plain ASCII line.
  Json arguments = Json::object();
  arguments["path"] = street;
  // A real percent sign next to a byte that needs escaping: reading the line back must not confuse
  // the two.
  arguments["target"] = "/d/100% \xff";
  const std::string line = request_line("copy", 0, arguments);
  EXPECT_TRUE(ascii(line)) << line;
  EXPECT_NE(line.find(R"("path": "\u0000/archive/N%e4chte/M42_Stra%dfe_001.fits")"), std::string::npos) << line;
  // The newline is cut off first, since decode_request gets lines as LineReader returns them,
  // without their end.
  const Request read = decode_request(line.substr(0, line.size() - 1));
  EXPECT_EQ(read.path, street);
  EXPECT_EQ(read.members["target"], "/d/100% \xff");

  // Back to the parent: names as members ("scan_files"), names in lists ("glob", "list_tree")
  // and the paths an error names.
  Json listing = Json::object();
  listing["M42_Stra\xdf" "e_001.fits"] = Json::array({10, 20});
  listing["plain.fits"] = Json::array({1, 2});
  const Json tree = Json::array({Json::array({"N\xe4" "chte/M42_Stra\xdf" "e_001.fits", "file", 10, 20})});
  for (const Json& result : {listing, tree, Json::array({street})}) {
    const std::string answer = result_line(result);
    EXPECT_TRUE(ascii(answer)) << answer;
    const Message message = decode_helper_line(answer.substr(0, answer.size() - 1));
    // Stops the test here if decoding failed, since the checks below need a parsed line.
    ASSERT_EQ(message.kind, Message::Kind::Line);
    const Answer classified = classify(message.line);
    ASSERT_EQ(classified.kind, Answer::Kind::Result);
    EXPECT_EQ(classified.result, result);
    // Taken out of the line rather than copied, the result is the same.
    EXPECT_EQ(classify(Json(message.line)).result, result);
  }
  const std::string error = error_line("No such file or directory: '" + street + "'", ENOENT);
  EXPECT_TRUE(ascii(error)) << error;
  const Answer failed = classify(decode_helper_line(error.substr(0, error.size() - 1)).line);
  EXPECT_EQ(failed.text, "No such file or directory: '" + street + "'");
}

TEST(BackupIoWire, RequestsAreReadOrRefusedWithAText) {
  const Request plain = decode_request(R"({"operation": "stat", "speed_limit_mibps": 0, "path": "/a b/\u00e9"})");
  EXPECT_EQ(plain.operation, "stat");
  EXPECT_EQ(plain.path, "/a b/\xc3\xa9");
  // The limit has no field of its own in these checks; it is read from the members.
  EXPECT_EQ(plain.members["speed_limit_mibps"], 0);
  // Without a path the request falls back to ".", which is also what the echo operation returns in
  // the helper loop test.
  EXPECT_EQ(decode_request(R"({"operation": "is_dir"})").path, ".");

  // Each text is the start of the expected message. Where it ends after the colon, the rest is
  // left open, as for text that doesn't parse, an empty line or a raw 0xff byte.
  const struct {
    const char* line;
    const char* text;
  } refused[] = {
      {"not json", "invalid backup file request: "},
      {"", "invalid backup file request: "},
      {"[1, 2]", "invalid backup file request: not a JSON object"},
      {R"({"path": "/x"})", "invalid backup file request: no operation"},
      {R"({"operation": 5})", "invalid backup file request: the operation is not a text"},
      {R"({"operation": "stat", "path": ["/x"]})", "invalid backup file request: the path is not a text"},
      {"{\"operation\": \"stat\", \"path\": \"\xff\"}", "invalid backup file request: "},
  };
  for (const auto& c : refused) {
    try {
      decode_request(c.line);
      ADD_FAILURE() << c.line;
    } catch (const ValueError& e) {
      // rfind with position 0 matches only at the start, so the result 0 means that the message
      // begins with the expected text.
      EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << c.line << " → " << e.what();
    }
  }
}

TEST(BackupIoWire, HelperLinesAreClassifiedAsTheWaitingLoopReadsThem) {
  using K = Answer::Kind;
  // The expected number is 5 wherever no usable errno came: missing, null, the string "2", or
  // 99999999999, which doesn't fit an int. A phase that is missing or not a string becomes "hash".
  // Progress 2.5 is cut to 2, and 1e300, beyond int64_t, becomes 0. "ready" counts only when it is
  // true.
  const struct {
    const char* line;
    K kind;
    int number;
    const char* text;
    int64_t progress;
  } cases[] = {
      {R"({"error": "No such file or directory: '/x'", "errno": 2})", K::Error, 2, "No such file or directory: '/x'", 0},
      {R"({"error": "backup_cleanup_changed", "errno": null})", K::Error, 5, "backup_cleanup_changed", 0},
      {R"({"error": "odd", "errno": "2"})", K::Error, 5, "odd", 0},
      {R"({"error": "huge", "errno": 99999999999})", K::Error, 5, "huge", 0},
      {R"({"ready": true})", K::Ready, 5, "", 0},
      {R"({"ready": false})", K::Other, 5, "", 0},
      {R"({"phase": "copy", "progress": 1048576})", K::Progress, 5, "copy", 1048576},
      {R"({"progress": 7})", K::Progress, 5, "hash", 7},
      {R"({"phase": 3, "progress": 2.5})", K::Progress, 5, "hash", 2},
      {R"({"phase": "verify", "progress": 1e300})", K::Progress, 5, "verify", 0},
      {R"({"result": null})", K::Result, 5, "", 0},
      {R"({"something": 1})", K::Other, 5, "", 0},
      {R"([1, 2])", K::Other, 5, "", 0},
      {R"("result")", K::Other, 5, "", 0},
  };
  for (const auto& c : cases) {
    const Message message = decode_helper_line(c.line);
    ASSERT_EQ(message.kind, Message::Kind::Line) << c.line;
    const Answer answer = classify(message.line);
    EXPECT_EQ(answer.kind, c.kind) << c.line;
    EXPECT_EQ(answer.number, c.number) << c.line;
    EXPECT_EQ(answer.text, c.text) << c.line;
    EXPECT_EQ(answer.progress, c.progress) << c.line;
    // Passes a temporary copy, so the form of classify that may take the line apart has to give
    // the same four values.
    const Answer moved = classify(Json(message.line));
    EXPECT_EQ(moved.kind, c.kind) << c.line;
    EXPECT_EQ(moved.number, c.number) << c.line;
    EXPECT_EQ(moved.text, c.text) << c.line;
    EXPECT_EQ(moved.progress, c.progress) << c.line;
  }
  // 64-bit integers arrive exact: a nanosecond time is beyond a double's integers.
  const Answer status = classify(decode_helper_line(R"({"result": {"st_mtime_ns": 1700000000123456789}})").line);
  // Near this size doubles are 256 apart, so a detour through double would change the last digits.
  EXPECT_EQ(status.result["st_mtime_ns"].get<int64_t>(), 1700000000123456789);

  // A line cut off in the middle comes back as a ReadFailure with a text; decoding it doesn't
  // throw.
  const Message broken = decode_helper_line("{\"result\": ");
  EXPECT_EQ(broken.kind, Message::Kind::ReadFailure);
  EXPECT_FALSE(broken.text.empty());
}

TEST(BackupIoWire, LinesAreSplitWhateverPiecesTheStreamDelivers) {
  // Covers an empty line, which is kept, a "\r", which stays part of its line, and a last line
  // without a newline, which is still delivered.
  const std::string text = "{\"ready\": true}\n\nsecond line\r\nlast without end";
  // With pieces of 1 each byte comes in its own read; with 100000 one read can hold several lines,
  // and the rest must be kept for the next call.
  for (size_t piece : {size_t{1}, size_t{3}, size_t{7}, size_t{100000}}) {
    EXPECT_EQ(all_lines(reader_over(text, piece)),
              (std::vector<std::string>{"{\"ready\": true}", "", "second line\r", "last without end"}))
        << piece;
  }
  // An empty stream has no lines at all, and in the next check a final newline doesn't add an
  // empty one.
  EXPECT_TRUE(all_lines(reader_over("", 5)).empty());
  EXPECT_EQ(all_lines(reader_over("one\n", 2)), std::vector<std::string>{"one"});
  // A line longer than one read is still one line.
  const std::string wide(200000, 'x');
  // 200000 bytes in pieces of at most 65536 need four reads or more before the newline is seen.
  EXPECT_EQ(all_lines(reader_over(wide + "\n" + wide, 65536)), (std::vector<std::string>{wide, wide}));
}

TEST(BackupIoWire, FailuresKeepTheSystemNumberAndText) {
  try {
    throw_os_error(ENOENT, "/archive/a.fits");
  } catch (...) {
    const FailureReport report = describe_failure(std::current_exception());
    EXPECT_EQ(report.number, 2);
    EXPECT_EQ(report.text, "No such file or directory: '/archive/a.fits'");
  }
  const FailureReport refusal = describe_failure(std::make_exception_ptr(RuntimeError("backup_scratch_unsafe")));
  // An error without a system number reports none, and error_line writes that as "errno": null.
  EXPECT_EQ(refusal.number, std::nullopt);
  EXPECT_EQ(refusal.text, "backup_scratch_unsafe");
  // The number decides, not the type: an OSError made from a text alone has no number either.
  EXPECT_EQ(describe_failure(std::make_exception_ptr(OSError("the drive went away"))).number, std::nullopt);
  EXPECT_EQ(describe_failure(std::make_exception_ptr(std::runtime_error("plain"))).text, "plain");
}

TEST(BackupIoWire, ErrorAnswersAreRaisedAsTheKindOfTheirNumber) {
  // Callers tell a missing file from an existing target by kind and number, as for their own errors.
  for (int number = 1; number < 134; ++number) {
    try {
      std::rethrow_exception(error_of_answer(number, "helper text", "/archive/a.fits"));
    } catch (const OSError& e) {
      EXPECT_EQ(e.kind(), os_error_kind(number)) << number;
      EXPECT_EQ(e.error_number(), number);
      // The path is added in quotes because "helper text" doesn't name it, for example "[Errno 13]
      // helper text: '/archive/a.fits'" for 13.
      EXPECT_EQ(e.message(), "[Errno " + std::to_string(number) + "] helper text: '/archive/a.fits'");
    }
  }
  struct Case {
    std::string text, path, message;
  };
  // A path already quoted in the text is not repeated. '/a/b' only begins with /a and doesn't
  // count as naming it, so '/a' is added. An empty path adds nothing.
  for (const Case& c : std::vector<Case>{
           {"No such file or directory: '/a'", "/a", "[Errno 2] No such file or directory: '/a'"},
           {"No such file or directory: '/a/b'", "/a", "[Errno 2] No such file or directory: '/a/b': '/a'"},
           {"gone", "", "[Errno 2] gone"},
       }) {
    try {
      std::rethrow_exception(error_of_answer(ENOENT, c.text, c.path));
    } catch (const FileNotFoundError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(BackupIoWire, TheHelperLoopAnswersInOrderAndReadsOnAfterFailures) {
  const Operation echo = [](const OperationCall& call) {
    call.progress("list", 0);
    call.progress("list", 1);
    return Json(call.path);
  };
  // The return type is spelled out because the body only throws; it would otherwise be deduced as
  // void, which doesn't fit an operation that returns Json.
  const Operation refuse = [](const OperationCall& call) -> Json { throw_os_error(EACCES, call.path); };
  // Returns pointers to the operations above, which live until the test ends. A null pointer means
  // the name is unknown, and the loop answers that with an error line.
  const OperationLookup lookup = [&](const std::string& name) -> const Operation* {
    if (name == "echo") return &echo;
    if (name == "refuse") return &refuse;
    return nullptr;
  };
  auto input = reader_over(
      "{\"operation\": \"echo\", \"path\": \"/a\"}\n"
      "not json\n"
      "{\"path\": \"/b\"}\n"
      "{\"operation\": \"echo\"}\n"
      "{\"operation\": \"refuse\", \"path\": \"/c\"}\n"
      "{\"operation\": \"copy\", \"path\": \"/d\"}\n"
      "{\"operation\": \"echo\", \"path\": \"/e\"}",
      4);
  std::vector<std::string> sent;
  serve(input, [&](const std::string& line) { sent.push_back(line); }, lookup);
  // One ready line, three lines for each of the three echo requests (two progress, one result) and
  // one for each of the four failures: 1 + 9 + 4 = 14. The indexes below rely on this count.
  ASSERT_EQ(sent.size(), 14u);
  EXPECT_EQ(sent[0], "{\"ready\": true}\n");
  EXPECT_EQ(sent[1], "{\"phase\": \"list\", \"progress\": 0}\n");
  EXPECT_EQ(sent[3], "{\"result\": \"/a\"}\n");
  // Only the start and the end are compared, since the parser's own words stand between them.
  EXPECT_EQ(sent[4].rfind("{\"error\": \"invalid backup file request: ", 0), 0u);
  EXPECT_NE(sent[4].find("\"errno\": null}"), std::string::npos);
  EXPECT_EQ(sent[5], "{\"error\": \"invalid backup file request: no operation\", \"errno\": null}\n");
  EXPECT_EQ(sent[8], "{\"result\": \".\"}\n");
  EXPECT_EQ(sent[9], "{\"error\": \"Permission denied: '/c'\", \"errno\": 13}\n");
  EXPECT_EQ(sent[10], "{\"error\": \"unsupported backup file operation\", \"errno\": null}\n");
  EXPECT_EQ(sent[13], "{\"result\": \"/e\"}\n");

  // A parent that has gone ends the loop instead of becoming an error line.
  auto more = reader_over("{\"operation\": \"echo\"}\n{\"operation\": \"echo\"}\n", 100);
  int written = 0;
  EXPECT_THROW(serve(more,
                     [&](const std::string&) {
                       // Write 1 is the ready line and write 2 the first progress line, so the
                       // third fails inside the running operation, in its second progress call.
                       // That error must leave serve and not be answered like a failure of the
                       // operation.
                       if (++written == 3) throw_os_error(EPIPE);
                     },
                     lookup),
               OSError);
  // Still 3: after the failed write neither an error line nor the second request was attempted.
  EXPECT_EQ(written, 3);
}
