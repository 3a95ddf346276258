/*
 * Runs other programs through QProcess with bounded waits, either kept open by a Helper or run to
 * their end by run_program(). Closing standard input tells a helper to stop; the destructor does
 * so for one still running and kills it if that fails.
 */
#include "support/process.hpp"

#include <QProcessEnvironment>

namespace corvane::test {

Helper::Helper(const QStringList& args) : Helper(QString::fromUtf8(CORVANE_TEST_HELPER), args) {}

Helper::Helper(const QString& program, const QStringList& args) : process_(std::make_unique<QProcess>()) {
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  process_->start(program, args);
  process_->waitForStarted(30000);
}

Helper::~Helper() {
  if (process_->state() != QProcess::NotRunning) {
    process_->closeWriteChannel();
    if (!process_->waitForFinished(10000)) {
      process_->kill();
      process_->waitForFinished(10000);
    }
  }
}

std::string Helper::first_line(int timeout_ms) {
  // Output may arrive in pieces, so this waits for a whole line. The timeout applies to each wait,
  // and when one fails whatever has arrived is returned, possibly nothing.
  while (!process_->canReadLine()) {
    if (!process_->waitForReadyRead(timeout_ms)) break;
  }
  return process_->readLine().trimmed().toStdString();
}

int Helper::finish(int timeout_ms) {
  process_->closeWriteChannel();
  // On timeout the process keeps running and is left to kill() or the destructor.
  if (!process_->waitForFinished(timeout_ms)) return -1;
  return process_->exitCode();
}

void Helper::kill() {
  process_->kill();
  process_->waitForFinished(10000);
}

int run_program(const QString& program, const QStringList& args, std::string* out, int timeout_ms,
                const QStringList& extra_env, std::string* err) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // A test program run as one share of its tests must not pass its share on: a copy of itself
  // started for one test would otherwise find that test outside its share and run nothing.
  for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"}) {
    env.remove(QString::fromLatin1(name));
  }
  for (const QString& kv : extra_env) {
    // Splits at the first "=", so "A=b=c" sets A to "b=c".
    const auto at = kv.indexOf('=');
    env.insert(kv.left(at), kv.mid(at + 1));
  }
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(program, args);
  if (!p.waitForStarted(30000)) return -1;
  // A program that reads its input sees the end at once instead of waiting.
  p.closeWriteChannel();
  if (!p.waitForFinished(timeout_ms)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  if (out) *out = p.readAllStandardOutput().toStdString();
  if (err) *err = p.readAllStandardError().toStdString();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace corvane::test
