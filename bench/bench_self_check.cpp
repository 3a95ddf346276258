// The self-check as a person runs it on a fresh build: one whole "corvane --self-check" process
// in a new data folder, start-up and the first load of every data file included.

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

static void BM_SelfCheckProcess(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const QTemporaryDir profile;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), profile.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    state.ResumeTiming();
    process.start(QStringLiteral(CORVANE_EXECUTABLE), {QStringLiteral("--self-check")});
    process.waitForFinished(60000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
      state.SkipWithError("the self-check did not pass");
      break;
    }
  }
}
BENCHMARK(BM_SelfCheckProcess)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

BENCHMARK_MAIN();
