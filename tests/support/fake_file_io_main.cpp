// A stand-in for the file-I/O helper that misbehaves on purpose, for the parent's failure paths.
//   no-ready             never sends the ready line; ends at the end of its input
//   silent               ready, then reads requests and never answers
//   exit                 ready, then ends with code 3 once a request arrives
//   not-json             ready, then answers every request with a line that is not JSON
//   slow-progress FIFO   ready; per request, opens the named pipe FIFO and copies each of its lines
//                        to the output until the pipe's writer closes it (the test decides when
//                        progress and the result come)
//   ignore-eof           ready, answers every request with {"result": null}, and keeps running
//                        after its input ended until it is killed
//   closes-input         closes its input, sends the ready line and waits to be killed
//   stops-reading        ready, then never reads its input again and waits to be killed
//   echo                 ready, answers every request with {"result": <the request line's text>}
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>

namespace {

void send(const std::string& line) { std::cout << line << '\n' << std::flush; }

[[noreturn]] void wait_to_be_killed() {
  for (;;) ::pause();
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  std::string line;
  if (mode == "no-ready") {
    while (std::getline(std::cin, line)) {
    }
    return 0;
  }
  if (mode == "closes-input") {
    // Closed before the ready line, so the parent's first write meets a closed pipe.
    ::close(0);
    send("{\"ready\": true}");
    wait_to_be_killed();
  }
  send("{\"ready\": true}");
  if (mode == "stops-reading") wait_to_be_killed();
  while (std::getline(std::cin, line)) {
    if (mode == "silent") continue;
    if (mode == "exit") return 3;
    if (mode == "not-json") {
      send("this is not json");
    } else if (mode == "slow-progress" && argc >= 3) {
      std::ifstream control(argv[2]);
      std::string told;
      while (std::getline(control, told)) send(told);
    } else if (mode == "ignore-eof") {
      send("{\"result\": null}");
    } else if (mode == "echo") {
      send("{\"result\": " + quoted(line) + "}");
    } else {
      return 2;
    }
  }
  if (mode == "ignore-eof") wait_to_be_killed();
  return 0;
}
