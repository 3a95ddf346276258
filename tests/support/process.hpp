#pragma once
// Runs the test helper program as a second process.

#include <QProcess>
#include <QStringList>
#include <memory>
#include <string>

namespace corvane::test {

// A helper process that performs one action and, for "hold" actions, keeps holding until it is
// told to stop (its standard input closes) or killed.
class Helper {
 public:
  explicit Helper(const QStringList& args);
  // Another helper program (one that links more of the program than the catalogue store).
  Helper(const QString& program, const QStringList& args);
  ~Helper();
  // Waits (bounded) for the first line the helper prints: "held", "busy", "ok" or "error …".
  std::string first_line(int timeout_ms = 30000);
  // Closes the helper's input and waits for it to end; returns its exit code.
  int finish(int timeout_ms = 30000);
  void kill();

 private:
  std::unique_ptr<QProcess> process_;
};

// Runs a program to its end and returns its exit code (-1 when it did not finish); `out` and
// `err` receive what it wrote to standard output and standard error.
int run_program(const QString& program, const QStringList& args, std::string* out = nullptr,
                int timeout_ms = 60000, const QStringList& extra_env = {}, std::string* err = nullptr);

}  // namespace corvane::test
