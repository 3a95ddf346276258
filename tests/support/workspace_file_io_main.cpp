// The real file-I/O helper with scripted faults, for loads that must survive a bad drive:
//   corvane_test_workspace_file_io RULE...
//   silent:OPERATION:N          the N-th request of OPERATION is never answered (a hung drive)
//   fail:OPERATION:TEXT:ERRNO   requests of OPERATION whose path contains TEXT fail with ERRNO
//                               (an unplugged or failing drive)
//   answer:OPERATION:TEXT:JSON  requests of OPERATION whose path contains TEXT ("*": any) get JSON
//                               (a disk of a known identity)
// The first rule that matches a request decides.
// Every other request is answered as the real helper answers it.
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "wrapped_file_io.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace {

using namespace corvane;

struct Rule {
  std::string kind;
  std::string operation;
  std::string text;
  int number = 0;
  std::string answer;
};

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, ':')) out.push_back(part);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Rule> rules;
  for (int i = 1; i < argc; ++i) {
    const std::vector<std::string> parts = split(argv[i]);
    if (parts.size() == 3 && parts[0] == "silent") {
      rules.push_back({parts[0], parts[1], "", std::atoi(parts[2].c_str())});
    } else if (parts.size() == 4 && parts[0] == "answer") {
      rules.push_back({parts[0], parts[1], parts[2], 0, parts[3]});
    } else if (parts.size() == 4 && parts[0] == "fail") {
      rules.push_back({parts[0], parts[1], parts[2], std::atoi(parts[3].c_str())});
    } else {
      return 2;
    }
  }
  std::map<std::string, int> seen;
  return test::serve_wrapped([&](const std::string& name, const backup_io::Operation* original) -> backup_io::Operation {
    return [&, name, original](const backup_io::OperationCall& call) {
      const int count = ++seen[name];
      for (const Rule& rule : rules) {
        if (rule.operation != name) continue;
        if (rule.kind == "silent" && rule.number == count) {
          for (;;) ::pause();  // until the parent kills this process
        }
        const bool matches = rule.text == "*" || call.path.find(rule.text) != std::string::npos;
        if (rule.kind == "fail" && matches) throw_os_error(rule.number, call.path);
        if (rule.kind == "answer" && matches) return parse_json(rule.answer);
      }
      return (*original)(call);
    };
  });
}
