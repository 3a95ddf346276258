#pragma once
// Shared by the import interface tests: the window fixture with a capture folder written at test
// time, a task runtime on the process-wide catalogue (drained at the end), and a task that holds
// the catalogue mutation until its gate opens.

#include <QPointer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/engine.hpp"
#include "domain/headers/readers_fixtures.hpp"
#include "domain/ingest/catalogue_tasks.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "ui/window_support.hpp"

namespace corvane::test {

class ImportUiTest : public WindowTest {
 protected:
  void TearDown() override {
    for (Gate* gate : gates_) gate->open();
    catalogue_tasks::set_file_access({});
    catalogue_tasks::set_findings_counter({});
    for (auto& rt : runtimes_) {
      if (!rt) continue;
      if (!rt->closed() && rt->drain(WAIT_MS).state != task_controller::DrainState::CLOSED) {
        rt->abandon();
        rt->drain(WAIT_MS);
      }
      delete rt.data();
    }
    runtimes_.clear();
    WindowTest::TearDown();
  }

  std::filesystem::path captures() const { return root() / "Captures" / "M31 night"; }
  // `count` light frames of M 31 in the capture folder.
  void write_captures(int count) {
    for (int i = 0; i < count; ++i) {
      fixtures::write_fits(captures() / ("light_" + std::to_string(i) + ".fits"),
                           {{"IMAGETYP", std::string("Light Frame")},
                            {"OBJECT", std::string("M 31")},
                            {"DATE-OBS", std::string("2024-03-01T21:0") + std::to_string(i) + ":00"},
                            {"EXPTIME", 300.0},
                            {"FILTER", std::string("L")},
                            {"INSTRUME", std::string("ZWO ASI2600MM Pro")},
                            {"TELESCOP", std::string("Esprit 100")}});
    }
  }

  task_controller::TaskController& runtime() {
    runtimes_.emplace_back(new task_controller::TaskController(db::init()));
    task_controller::TaskController& rt = *runtimes_.back();
    EXPECT_TRUE(wait_until([&] { return rt.is_ready(); }));
    return rt;
  }

  Gate& gate() {
    owned_.push_back(std::make_unique<Gate>());
    gates_.push_back(owned_.back().get());
    return *owned_.back();
  }

  // A running task holding the catalogue mutation until `gate` opens.
  std::string hold_mutation(task_controller::TaskController& rt, Gate& gate) {
    const tasks::Spec spec({.kind = "test.hold",
                            .scope = "Catalogue",
                            .claims = {tasks::Claim(tasks::Resource::MUTATION)}});
    const std::string id = rt.submit(spec, new task_adapters::CallableAdapter([&gate](const task_adapters::Context&) {
                                       gate.pass();
                                       return task_adapters::Outcome(tasks::Result());
                                     }));
    EXPECT_TRUE(wait_until([&] { return gate.arrivals() >= 1; }));
    EXPECT_EQ(rt.registry().at(id).state, tasks::State::RUNNING);
    return id;
  }

 private:
  std::vector<QPointer<task_controller::TaskController>> runtimes_;
  std::vector<Gate*> gates_;
  std::vector<std::unique_ptr<Gate>> owned_;
};

}  // namespace corvane::test
