// Destination issues and the name rules.

#include <gtest/gtest.h>

#include <cerrno>

#include "domain/fileops/destination.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::destination;
namespace files = corvane::platform::files;

namespace {

std::optional<std::string> code_of(const std::optional<Issue>& issue) {
  return issue ? std::optional<std::string>(issue->code()) : std::nullopt;
}

// The issue split_relative refuses with, or nothing when it passes.
std::optional<Issue> refusal(std::string_view relative, bool windows) {
  try {
    split_relative(relative, windows);
  } catch (const TargetRefusedError& e) {
    return e.issue();
  }
  return std::nullopt;
}

}  // namespace

TEST(Issues, TextIsFormattedOnceAndKeptWithCodeAndValues) {
  const Issue issue(NO_SPACE, english::NO_SPACE, {{"needed", int64_t{5} << 30}, {"free", int64_t{1} << 30}});
  EXPECT_EQ(issue.text(), "5368709120 bytes are needed and only 1073741824 are free at the destination now");
  EXPECT_EQ(issue.code(), "no_space");
  EXPECT_EQ(issue, "5368709120 bytes are needed and only 1073741824 are free at the destination now");
  ASSERT_NE(issue.value("needed"), nullptr);
  EXPECT_EQ(issue.value("needed")->integer(), int64_t{5} << 30);
  const Issue copied = issue;
  EXPECT_EQ(copied, issue);
  EXPECT_EQ(copied.values(), issue.values());
  const std::optional<Issue> stored = issue_from_json(parse_json(json_text(to_json(issue))));
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, issue);
  EXPECT_EQ(stored->code(), "no_space");
  EXPECT_EQ(*stored, issue.text());
}

TEST(Issues, BracesLiteralsAndMissingValues) {
  EXPECT_EQ(Issue(TEMPLATE_FORMAT, english::TEMPLATE_FORMAT, {{"name", "night:%Y"}}).text(),
            "the placeholder {night:%Y} carries a format or a conversion; a rule only takes plain placeholders");
  EXPECT_EQ(Issue(TEMPLATE_SYNTAX, english::TEMPLATE_EMPTY_PLACEHOLDER).text(),
            "the rule contains an empty placeholder {}");
  EXPECT_EQ(Issue(FORBIDDEN_CHARACTER, english::FORBIDDEN_IN_RULE, {{"character", "\t"}}).text(),
            "the rule contains '\\t', which Windows does not allow in a name");
  // Extra values are kept for rewording without entering the sentence.
  const Issue extra(RESERVED, english::RESERVED, {{"name", "CON"}, {"segment", "CON"}, {"why", "reserved"}});
  EXPECT_EQ(extra.values().size(), 3u);
  EXPECT_THROW(Issue(CHANGED, english::CHANGED, {{"path", "/x"}}), ValueError);
  EXPECT_FALSE(format_template("a {b", {{"b", "x"}}));
  EXPECT_FALSE(format_template("a } b", {}));
  EXPECT_FALSE(format_template("{b:>4}", {{"b", "x"}}));
  EXPECT_EQ(format_template("{{{b}}}", {{"b", "x"}}), "{x}");
}

TEST(Issues, CharacterLiterals) {
  const std::pair<std::string, std::string> cases[] = {
      {":", "':'"},     {"\\", "'\\\\'"},     {"\t", "'\\t'"},   {"\n", "'\\n'"},
      {"\r", "'\\r'"},  {std::string(1, '\0'), "'\\x00'"},   {"\x1f", "'\\x1f'"},
      {"\\x00", "'\\\\x00'"}, {"\"", "'\"'"}, {"é", "'é'"}};
  for (const auto& [character, literal] : cases) EXPECT_EQ(character_literal(character), literal) << literal;
}

TEST(Issues, LongNamesAreShortened) {
  const std::string n48(48, 'n');
  const std::string n49(49, 'n');
  EXPECT_EQ(_short(n48), n48);
  EXPECT_EQ(_short(n49), std::string(45, 'n') + "\u2026");
  // Characters, not bytes.
  std::string umlauts;
  for (int i = 0; i < 48; ++i) umlauts += "ä";
  EXPECT_EQ(_short(umlauts), umlauts);
  EXPECT_EQ(Issue(TRAILING, english::TRAILING, {{"name", _short(n49 + ".")}}).value("name")->str().size(),
            45u + 3u);
}

TEST(Issues, ReasonsAreIssuesOrPlainTexts) {
  const Reason plain("a plain reason");
  const Reason coded(Issue(EMPTY_NAME, english::EMPTY_NAME));
  EXPECT_EQ(plain.issue(), nullptr);
  ASSERT_NE(coded.issue(), nullptr);
  EXPECT_EQ(coded.issue()->code(), "empty_name");
  EXPECT_EQ(coded, "the path contains an empty name");
  EXPECT_EQ(coded, Reason("the path contains an empty name"));
  EXPECT_EQ(plain.text(), "a plain reason");
}

TEST(Issues, DestinationErrorsArePermissionErrorsWithTheirIssue) {
  const Issue issue(UNREACHABLE, english::UNREACHABLE, {{"path", fs::path("/mnt/astro")}});
  try {
    throw AreaChangedError(issue);
  } catch (const PermissionError& e) {
    EXPECT_EQ(e.error_number(), EPERM);
    EXPECT_EQ(e.message(), "the destination folder /mnt/astro cannot be reached");
    EXPECT_EQ(recorded_text(e), "AreaChangedError: the destination folder /mnt/astro cannot be reached");
    const auto* carrier = dynamic_cast<const CarriesIssue*>(&e);
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->issue(), issue);
    EXPECT_NE(dynamic_cast<const DestinationError*>(&e), nullptr);
  }
  EXPECT_EQ(TargetRefusedError(issue).kind(), "TargetRefusedError");
}

TEST(IssueRecords, OnlyTheStoredShapeIsRead) {
  const char* bad[] = {"[]", "{}", R"({"code": 1, "text": "t", "values": {}})", R"({"code": "c", "text": "t"})",
                       R"({"code": "c", "text": "t", "values": {"a": 1.5}})",
                       R"({"code": "c", "text": "t", "values": {"a": 18446744073709551615}})",
                       R"({"code": "c", "text": "t", "values": []})"};
  for (const char* text : bad) EXPECT_FALSE(issue_from_json(parse_json(text))) << text;
  const auto ok = issue_from_json(parse_json(R"({"code": "c", "text": "t", "values": {"a": "x", "b": 2}})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->value("b")->integer(), 2);
}

TEST(NameRules, WindowsNames) {
  struct Case {
    std::string name;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {"a:b", "forbidden_character"}, {"name.", "trailing"},        {"name ", "trailing"},
      {"CON.", "trailing"},           {"a<.", "forbidden_character"}, {"COM0", "reserved"},
      {"LPT9", "reserved"},           {"com\u00b3", "reserved"},    {"CONOUT$", "reserved"},
      {"nul.fits", "reserved"},       {"con.txt", "reserved"},      {"Com1 .log", "reserved"},
      {"LPT\u00b9", "reserved"},      {"COM10", std::nullopt},      {"CONIN", std::nullopt},
      {"console", std::nullopt},      {"", "empty_name"},           {"..", "outside"},
      {".", "dot_name"},              {"a\\b", "forbidden_character"}, {"light_001.fits", std::nullopt},
      {"a\x1f", "forbidden_character"}};
  for (const Case& c : cases) EXPECT_EQ(code_of(name_issue(c.name, true)), c.code) << c.name;
  EXPECT_EQ(name_issue("a:b", true)->text(), "the name 'a:b' contains ':', which Windows does not allow");
  EXPECT_EQ(name_issue("a:b", true)->value("character")->str(), ":");
}

TEST(NameRules, OtherSystemsNames) {
  for (const char* valid : {"a\\b", "CON", "x.", "a:b", "name "}) EXPECT_FALSE(name_issue(valid, false)) << valid;
  const std::string with_nul("a\0b", 3);
  const auto nul = name_issue(with_nul, false);
  ASSERT_TRUE(nul);
  EXPECT_EQ(nul->code(), "forbidden_character");
  EXPECT_EQ(nul->value("character")->str(), "\\x00");
  EXPECT_NE(nul->text().find("contains '\\\\x00', which this system does not allow"), std::string::npos);
  EXPECT_EQ(name_issue("a/b", false)->value("character")->str(), "/");
}

TEST(NameRules, SplitRelative) {
  struct Case {
    std::string text;
    bool windows;
    std::optional<std::string> code;
    std::optional<std::string> part;
  };
  const Case cases[] = {
      {"", false, "empty_name", {}},     {"a//b", false, "empty_name", {}},   {"a/b/", false, "empty_name", {}},
      {"a/./b", false, "dot_name", {}},  {"a/../b", false, "outside", {}},    {"/a", false, "absolute", "/a"},
      {"C:", true, "absolute", "C:"},    {"c:x", true, "absolute", "c:"},     {"\\\\server\\share", true, "absolute", "\\\\server\\share"},
      {"a\\..\\b", true, "outside", {}}, {"a\\b", false, std::nullopt, {}},   {"c:x", false, std::nullopt, {}}};
  for (const Case& c : cases) {
    const auto issue = refusal(c.text, c.windows);
    EXPECT_EQ(code_of(issue), c.code) << c.text;
    if (c.part) {
      EXPECT_EQ(issue->value("part")->str(), *c.part) << c.text;
    }
  }
  EXPECT_EQ(split_relative("2024-03-01/M31/light.fits", false),
            (std::vector<std::string>{"2024-03-01", "M31", "light.fits"}));
  EXPECT_EQ(split_relative("a\\b/c", true), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(NameRules, Units) {
  EXPECT_EQ(units("\u00e9", true), 1);
  EXPECT_EQ(units("\u00e9", false), 2);
  EXPECT_EQ(units("\U0001F52D", true), 2);
  EXPECT_EQ(units("\U0001F52D", false), 4);
  EXPECT_EQ(units("a\xff", true), 2);    // a byte that is not UTF-8 counts one
  EXPECT_EQ(units("\xed\xa0\x80", true), 1);  // an unpaired surrogate counts one
  EXPECT_EQ(units("", true), 0);
}

TEST(NameRules, Keys) {
  const NameRules folding{.case_insensitive = true, .normalisation_insensitive = true, .measured = true, .windows = false};
  EXPECT_EQ(folding.key("Straße"), "strasse");
  EXPECT_EQ(folding.key("STRASSE"), "strasse");
  EXPECT_EQ(folding.key("\u00e9"), folding.key("e\u0301"));
  const NameRules exact{.case_insensitive = false, .normalisation_insensitive = false, .measured = true, .windows = false};
  EXPECT_NE(exact.key("Lights"), exact.key("lights"));
  EXPECT_NE(exact.key("\u00e9"), exact.key("e\u0301"));
  const NameRules windows{.case_insensitive = true, .normalisation_insensitive = false, .measured = false, .windows = true};
  EXPECT_EQ(windows.key("Lights"), windows.key("LIGHTS"));
  EXPECT_EQ(windows.key("straße"), "STRAßE");  // no one-character upper case: kept
  EXPECT_NE(windows.key("Straße"), windows.key("STRASSE"));
  EXPECT_EQ(windows.path_key({"a", "b"}), (std::vector<std::string>{"A", "B"}));
}

TEST(NameRules, SamePathAndIdentity) {
  EXPECT_TRUE(_same_path("C:/Astro/Lights", "c:\\astro\\LIGHTS", true));
  EXPECT_FALSE(_same_path("/astro/Lights", "/astro/lights", false));
  EXPECT_TRUE(_same_path("/astro/Lights", "/astro/Lights", false));
  files::Status status;
  status.device = 7;
  status.file_id = 0;
  EXPECT_FALSE(_identity(status));
  status.file_id = 9;
  EXPECT_EQ(_identity(status), (DeviceFileId{7, 9}));
  status.type = files::Type::link;
  EXPECT_TRUE(redirects(status));
  status.type = files::Type::folder;
  EXPECT_FALSE(redirects(status));
  status.reparse_tag = 0xA0000003;  // a junction
  EXPECT_TRUE(redirects(status));
  status.reparse_tag = 0x9000001A;  // a cloud placeholder
  EXPECT_FALSE(redirects(status));
}

class NameRulesOnDisk : public test::ProfileTest {};

TEST_F(NameRulesOnDisk, CaseIsMeasuredOnTheFolder) {
  fs::create_directories(root() / "both" / "Lights");
  fs::create_directories(root() / "both" / "lIGHTS");
  const NameRules both = name_rules(root() / "both");
  EXPECT_TRUE(both.measured);
  EXPECT_FALSE(both.case_insensitive);
  fs::create_directories(root() / "one" / "Lights");
  const NameRules one = name_rules(root() / "one");
  EXPECT_TRUE(one.measured);
  EXPECT_FALSE(one.case_insensitive);
  // No entry with a letter, but the folder's own name decides.
  fs::create_directories(root() / "Digits" / "2024-03-01");
  EXPECT_TRUE(name_rules(root() / "Digits").measured);
  EXPECT_EQ(_probe_case(root() / "Digits"), false);
  EXPECT_EQ(_probe_case(root() / "missing-123"), std::nullopt);
}

TEST_F(NameRulesOnDisk, LimitsOfTheVolume) {
  EXPECT_EQ(_name_limit(root()), 255);
  EXPECT_EQ(_path_limits(root()), (PathLimits{4095, 4095}));
  EXPECT_TRUE(_long_paths_enabled());
  // A folder the system cannot answer for gets the fallback.
  files::install_seam({[](files::Call call, const fs::path&) { return call == files::Call::limits ? EIO : 0; }});
  EXPECT_EQ(_name_limit(root()), 255);
  EXPECT_EQ(_path_limits(root()), (PathLimits{4095, 4095}));
  files::clear_seam();
}
