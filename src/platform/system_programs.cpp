/*
 * Runs a child program to its end and turns its raw output into UTF-8 text. run_program picks the
 * installed runner or a fresh RealRunner, which returns both streams as undecoded bytes. Callers
 * then pass those bytes to decode_output, or the whole result to failure_text, which decodes it.
 * The installed runner is the shared state, guarded by runner_mutex.
 */
#include "platform/system_programs.hpp"

#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>

#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::platform {

// Per-platform pieces: the console-window flag of a child and the console's code page.
void configure_program(QProcess& process);
std::string console_text(std::string_view bytes);

namespace {

std::string decoded(std::string_view bytes, QStringConverter::Encoding encoding) {
  // Stateless makes a sequence cut off at the end of the input count as an error instead of being
  // held back for a next call.
  QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
  const QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return text.toStdString();
}

std::string seconds_text(double seconds) {
  // Whole limits print without decimals: 15.0 gives "15", while 2.5 gives "2.500000".
  if (seconds == std::floor(seconds)) return std::to_string(static_cast<long long>(seconds));
  return std::to_string(seconds);
}

class RealRunner : public ProgramRunner {
 public:
  ProgramOutput run(const std::vector<std::string>& command, double timeout_seconds) override {
    if (command.empty()) throw ValueError("no program to run");
    QProcess process;
    QStringList arguments;
    for (size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
    process.setProgram(QString::fromStdString(command.front()));
    process.setArguments(arguments);
    // A child that reads its input sees end of file at once instead of waiting until the time
    // limit.
    process.setStandardInputFile(QProcess::nullDevice());
    configure_program(process);
    process.start(QIODevice::ReadOnly);
    // The limit is on the program's work; a slow start of a busy machine is not held against it.
    if (!process.waitForStarted(static_cast<int>(std::max(timeout_seconds, 5.0) * 1000))) {
      throw OSError("cannot start " + command.front() + ": " + process.errorString().toStdString(), ENOENT);
    }
    // This limit starts counting only after the start succeeded. With 2 seconds, a child may take
    // up to 5 to start and then 2 to finish.
    if (!process.waitForFinished(static_cast<int>(timeout_seconds * 1000))) {
      process.kill();
      // Gives the killed child up to 5 seconds to be collected before `process` is destroyed.
      process.waitForFinished(5000);
      throw RuntimeError(command.front() + " did not finish within " + seconds_text(timeout_seconds) + " seconds");
    }
    ProgramOutput output;
    output.out = process.readAllStandardOutput().toStdString();
    output.err = process.readAllStandardError().toStdString();
    // A crashed child has no meaningful exit code, so it reports -1.
    output.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return output;
  }
};

std::mutex runner_mutex;
std::shared_ptr<ProgramRunner>& installed() {
  static std::shared_ptr<ProgramRunner> runner;
  return runner;
}

}  // namespace

ProgramOutput run_program(const std::vector<std::string>& command, double timeout_seconds) {
  std::shared_ptr<ProgramRunner> runner;
  {
    const std::lock_guard lock(runner_mutex);
    // The copy keeps the runner alive if another thread replaces it during the run, and the lock
    // is not held while the child works.
    runner = installed();
  }
  if (!runner) runner = std::make_shared<RealRunner>();
  return runner->run(command, timeout_seconds);
}

std::shared_ptr<ProgramRunner> set_program_runner(std::shared_ptr<ProgramRunner> runner) {
  const std::lock_guard lock(runner_mutex);
  // After the swap the parameter holds the previous runner, ready to return.
  std::swap(installed(), runner);
  return runner;
}

std::string utf8_replaced(std::string_view bytes) { return decoded(bytes, QStringConverter::Utf8); }

std::string decode_output(std::string_view bytes, const std::function<std::string(std::string_view)>& fallback) {
  // substr clamps to the input's length, so input shorter than the prefix simply does not match.
  const auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  if (starts(std::string_view("\xFF\xFE", 2))) return decoded(bytes.substr(2), QStringConverter::Utf16LE);
  if (starts(std::string_view("\xFE\xFF", 2))) return decoded(bytes.substr(2), QStringConverter::Utf16BE);
  // The explicit length 2 keeps the zero byte in the prefix. Nothing is cut off here, since "<" is
  // part of the text, unlike the marks above.
  if (starts(std::string_view("<\0", 2))) return decoded(bytes, QStringConverter::Utf16LE);
  return fallback(bytes);
}

std::string failure_text(const std::string& program, const ProgramOutput& output,
                         const std::function<std::string(std::string_view)>& decode) {
  for (const std::string* stream : {&output.err, &output.out}) {
    // Stripping comes before the test, so error output of blanks alone falls through to standard
    // output.
    const std::string text = strip(decode(*stream));
    if (!text.empty()) return text;
  }
  return program + " exit code " + std::to_string(output.exit_code);
}

std::string decode_console_output(std::string_view bytes) { return decode_output(bytes, console_text); }

#ifndef _WIN32
void configure_program(QProcess&) {}
std::string console_text(std::string_view bytes) { return utf8_replaced(bytes); }
#endif

}  // namespace corvane::platform
