#pragma once
// The real file-I/O helper's loop on standard input and output with each operation wrapped, for
// test helpers that misbehave at chosen requests and answer every other one as the real helper.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "domain/backup/helper/io.hpp"
#include "domain/backup/helper/io_operations.hpp"
#include "platform/child_process.hpp"

namespace corvane::test {

// Makes the operation that answers `name` in place of `original` (called once per name).
using WrapOperation = std::function<backup_io::Operation(const std::string& name, const backup_io::Operation* original)>;

// Returns 0 at the end of the input, 1 when serving failed.
inline int serve_wrapped(const WrapOperation& wrap) {
  std::map<std::string, backup_io::Operation> wrapped;
  const backup_io::OperationLookup lookup = [&](const std::string& name) -> const backup_io::Operation* {
    const backup_io::Operation* original = backup_io::helper_operation(name);
    if (!original) return nullptr;
    auto [it, added] = wrapped.try_emplace(name);
    if (added) it->second = wrap(name, original);
    return &it->second;
  };
  backup_io::set_volume_facts_source(nullptr, true);
  const std::shared_ptr<platform::PipeEnd> input = platform::standard_input();
  const std::shared_ptr<platform::PipeEnd> output = platform::standard_output();
  backup_io::LineReader lines([&input](char* buffer, size_t size) { return input->read_some(buffer, size); });
  try {
    backup_io::serve(lines, [&output](const std::string& line) { output->write_all(line); }, lookup);
  } catch (...) {
    return 1;
  }
  return 0;
}

}  // namespace corvane::test
