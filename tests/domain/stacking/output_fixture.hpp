#pragma once
// A project "M 31" whose night 2024-03-05 has three Ha lights below the test's raw folder, a
// saved plan of them, and readers of run manifests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/fileops/manifest.hpp"
#include "domain/stacking/output_plan.hpp"
#include "domain/stacking/stacking_fixture.hpp"
#include "util/json.hpp"

namespace corvane::test {

class OutputTest : public StackingTest {
 protected:
  void SetUp() override {
    StackingTest::SetUp();
    project_ = project({.name = "M 31"});
    block_ = night_block(project_, "2024-03-05");
    for (const char* name : {"a", "b", "c"}) {
      lights_.push_back(raw_light(block_, std::string("n/") + name + ".fits", "2024-03-05T20:00:00+00:00", 300, "Ha",
                                  std::string(4096, name[0]) + name));
    }
  }
  fs::path out() const { return root() / "out"; }
  stacking_plans::StoredPlan final_plan() const {
    return const_cast<OutputTest*>(this)->stored(project_, "Final", {{block_, "2024-03-05", "Ha", "Ha", lights_}});
  }
  output_plan::OutputPlan plan(std::string_view mode = output_plan::MODE_COPY) {
    return output_plan::build_plan(db(), final_plan(), out(), output_plan::LAYOUT_SIGNAL_NIGHT, mode);
  }
  fs::path target(const std::string& name) const { return out() / "M 31/Final/Ha - Ha/2024-03-05" / name; }
  // Every line of a manifest as an object (a line that does not parse as null).
  static std::vector<Json> lines_of(const fs::path& path) {
    std::vector<Json> out;
    std::string line;
    std::istringstream in(read_file(path));
    while (std::getline(in, line)) {
      try {
        out.push_back(parse_json(line));
      } catch (const std::exception&) {
        out.push_back(nullptr);
      }
    }
    return out;
  }
  // The lines without the journal's own (the plan and each file's intent): what the run recorded.
  static std::vector<Json> outcomes(const std::vector<Json>& lines) {
    std::vector<Json> out;
    for (const Json& line : lines) {
      const std::string kind = line.is_object() ? line.value("kind", "") : "";
      if (kind != "planned" && kind != "intent") out.push_back(line);
    }
    return out;
  }
  static std::vector<std::string> kinds(const std::vector<Json>& lines) {
    std::vector<std::string> out;
    for (const Json& line : lines) out.push_back(line.is_object() ? line.value("kind", "") : "?");
    return out;
  }
  static std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
  }
  // The partial copies left anywhere below `folder`.
  static std::vector<fs::path> partials(const fs::path& folder) {
    std::vector<fs::path> out;
    if (!fs::exists(folder)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.path().filename().string().ends_with(".corvane-part")) out.push_back(entry.path());
    }
    return out;
  }
  int64_t project_ = 0, block_ = 0;
  std::vector<int64_t> lights_;
};

}  // namespace corvane::test
