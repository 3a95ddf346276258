#pragma once
// A scanned tree whose frames a test plans into "organised/P", and readers of the journal lines.

#include <gtest/gtest.h>

#include <map>

#include "domain/fileops/durable_run.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/ingest/ingest_fixture.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "platform/file_system.hpp"
#include "util/text.hpp"

namespace corvane::test {

class DurableRun : public IngestTest {
 protected:
  void TearDown() override {
    platform::files::clear_seam();
    IngestTest::TearDown();
  }
  int64_t frame_id(const std::string& rel) { return std::stoll(frame_value(rel, "id")); }
  std::string column(int64_t id, const std::string& name) {
    const auto value = db().scalar("SELECT " + name + " FROM frame WHERE id = ?", {id});
    if (!value || std::holds_alternative<std::monostate>(*value)) return "NULL";
    if (const auto* number = std::get_if<int64_t>(&*value)) return std::to_string(*number);
    return std::get<std::string>(*value);
  }
  // Where the catalogue says the frame's file lies (empty when it names no place).
  fs::path catalogued_file(int64_t id) {
    const auto row = db().query_one(
        "SELECT l.last_known_mount, f.relative_path FROM frame AS f JOIN storage_location AS l"
        " ON l.id = f.storage_location_id WHERE f.id = ?",
        {id});
    if (!row) return {};
    return storage_paths::path_on_volume(row->text(0), row->text(1)).value_or("");
  }
  // A folder beside the capture tree, where a test mounts another file system.
  fs::path other() const { return root() / "other"; }
  // Frames captured and scanned below the tree's "in" folder, planned into "<root>/P" (by
  // default the tree's "organised" folder).
  organizer::OrganisePlan plan_of(const std::vector<std::string>& names, bool companions = false,
                                  const fs::path& root = {}) {
    for (const std::string& name : names) capture("in/" + name, {});
    if (companions) {
      for (const std::string& name : names) {
        write_file(tree() / "in" / (fs::path(name).stem().string() + ".xml"), "sidecar of " + name);
      }
    }
    scan();
    db().commit();
    organizer::OrganisePlan plan;
    plan.root = root.empty() ? tree() / "organised" : root;
    plan.area = destination_area::approve(plan.root);
    for (const std::string& name : names) {
      organizer::PlannedMove move;
      move.frame_id = frame_id("in/" + name);
      move.source = tree() / "in" / name;
      move.target = plan.root / "P" / name;
      if (companions) move.companions.push_back(tree() / "in" / (fs::path(name).stem().string() + ".xml"));
      plan.moves.push_back(move);
    }
    return plan;
  }
  static std::vector<Json> lines_of(const manifest::Manifest& run) { return lines_of(run.path()); }
  static std::vector<Json> lines_of(const fs::path& journal) {
    std::vector<Json> out;
    const std::string text = read_file(journal);
    size_t start = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
      out.push_back(Json::parse(text.substr(start, at - start)));
      start = at + 1;
    }
    return out;
  }
  static int count_kind(const std::vector<Json>& lines, const std::string& kind) {
    int n = 0;
    for (const Json& line : lines) n += line.value("kind", "") == kind;
    return n;
  }
  static Json end_of(const std::vector<Json>& lines) { return lines.back(); }
  // The partial copies (".<16 hex>.corvane-part") anywhere below `folder`.
  static std::vector<fs::path> partials_under(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      if (it->path().filename().string().ends_with(".corvane-part")) out.push_back(it->path());
    }
    return out;
  }
  // Files by one place → (other place, SHA-256): each stands with its bytes at one of its two
  // places, or at both when `may_double`. Returns how many stand at both.
  static int places_checked(const std::map<fs::path, std::pair<fs::path, std::string>>& files, bool may_double) {
    int doubled = 0;
    for (const auto& [one, place] : files) {
      const auto& [other, sha] = place;
      const bool at_one = fs::exists(one);
      const bool at_other = fs::exists(other);
      EXPECT_TRUE(at_one || at_other) << one << " is lost";
      if (at_one) {
        EXPECT_EQ(sha256_hex(read_file(one)), sha) << one;
      }
      if (at_other) {
        EXPECT_EQ(sha256_hex(read_file(other)), sha) << other;
      }
      if (at_one && at_other) {
        EXPECT_TRUE(may_double) << one << " is at both places";
        ++doubled;
      }
    }
    return doubled;
  }
  // Across file systems only bytes prove a move: every recorded move of a frame in the journals
  // of `kind` is a verified copy, with the hash the file at its target has, or (proven by a
  // pass) without one when its intent recorded only a sample.
  static void expect_copies_proven(std::string_view kind) {
    for (const fs::path& journal : manifest::list_manifests(kind)) {
      std::map<int64_t, Json> intents;
      const std::vector<Json> lines = lines_of(journal);
      for (const Json& line : lines) {
        if (line.value("kind", "") == "intent") intents[line["op"].get<int64_t>()] = line;
      }
      for (const Json& line : lines) {
        if (line.value("kind", "") != "move" || line.value("operation", "") == "companion") continue;
        EXPECT_EQ(line["operation"], "copy_verify") << line;
        const std::string sha = sha256_hex(read_file(fs::path(line["target"].get<std::string>())));
        if (line["file_hash"].is_null()) {
          const Json& intent = intents[line["op"].get<int64_t>()];
          EXPECT_TRUE(intent.value("digest", Json()).is_null() && intent.contains("sample")) << line << intent;
        } else {
          EXPECT_EQ(line["file_hash"], sha) << line;
        }
      }
    }
  }
};

}  // namespace corvane::test
