// The background start (Windows task, systemd timer) and outcome notifications: every system
// program through a fake runner, units in the test's own home, deliveries on a real catalogue.
#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "domain/backup/schedule/notifications.hpp"
#include "domain/backup/schedule/platform.hpp"
#include "domain/backup/schedule/systemd.hpp"
#include "domain/backup/schedule/windows.hpp"
#include "platform/system_programs.hpp"
#include "support/profile.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Checks how the background start is registered and how outcomes are announced, without touching
// the real task scheduler or showing a toast. Automation puts a FakeRunner into a process-wide
// slot; the code under test sends its commands there, and the tests compare command lines, written
// files and error texts. Two tests pass nullptr instead to run real programs. Delivery builds on
// Automation with a job and its schedule in a database and with a notifier of its own. The slots
// and XDG_CONFIG_HOME are shared by the whole process, so whatever a test sets has to be reset
// before the next one.
std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    // A zero high byte after each character is right for ASCII only. No byte order mark is added;
    // callers that need one put FF FE in front.
    out += '\0';
  }
  return out;
}

// Answers every program by `answer` and remembers the command lines.
class FakeRunner : public platform::ProgramRunner {
 public:
  // An empty output counts as success, so tests replace this only where a program must fail or
  // return text.
  std::function<platform::ProgramOutput(const std::vector<std::string>&)> answer = [](const auto&) {
    return platform::ProgramOutput{};
  };
  // Words are joined by blanks, so an argument that itself holds a blank cannot be told apart
  // afterwards.
  std::vector<std::string> calls;
  // Same index as `calls`.
  std::vector<double> timeouts;
  platform::ProgramOutput run(const std::vector<std::string>& command, double timeout_seconds) override {
    // Recorded before the answer runs, so a program whose answer throws is listed too.
    calls.push_back(join(command, " "));
    timeouts.push_back(timeout_seconds);
    return answer(command);
  }
};

class Automation : public test::ProfileTest {
 protected:
  void SetUp() override {
    // The base goes first: root() below belongs to it.
    ProfileTest::SetUp();
    runner = std::make_shared<FakeRunner>();
    // The test keeps its own pointer to the runner, so it can change the answer or clear the calls
    // while the runner is installed.
    platform::set_program_runner(runner);
    config = root() / "config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  void TearDown() override {
    // nullptr brings back the real runner. Left in place, the fake would answer the programs of
    // later tests.
    platform::set_program_runner(nullptr);
    backup_platform::set_notifier(nullptr);
    ::unsetenv("XDG_CONFIG_HOME");
    ProfileTest::TearDown();
  }
  // Runs `fn` and returns the message of the Error it throws, or "<no error>", so success and
  // failure are checked by one string comparison. Only Error is caught; another exception leaves
  // the helper and fails the test.
  template <class F>
  static std::string refusal(F&& fn) {
    try {
      fn();
    } catch (const Error& e) {
      return e.message();
    }
    return "<no error>";
  }
  std::shared_ptr<FakeRunner> runner;
  fs::path config;
};

TEST_F(Automation, TaskNameFollowsTheCaseRulesOfTheSystem) {
  using backup_windows::PathRules;
  // The expected name hashes the path in lower case with backslashes and keeps the first 16 hex
  // digits. Both spellings below must lead to it, or one folder would get two tasks.
  const std::string expected = "CORVANE-Backup-" + sha256_hex("c:\\users\\ann\\appdata\\corvane").substr(0, 16);
  EXPECT_EQ(backup_windows::identity("C:/Users/Ann/AppData/CORVANE", PathRules::Windows), expected);
  EXPECT_EQ(backup_windows::identity("c:/users/ann/appdata/corvane", PathRules::Windows), expected);
  // On Posix, Ann and ann are two folders, so the path is hashed as it stands, without folding
  // case.
  EXPECT_NE(backup_windows::identity("/home/Ann/corvane", PathRules::Posix),
            backup_windows::identity("/home/ann/corvane", PathRules::Posix));
  EXPECT_EQ(backup_windows::identity("/home/ann/corvane", PathRules::Posix),
            "CORVANE-Backup-" + sha256_hex("/home/ann/corvane").substr(0, 16));
}

TEST_F(Automation, WindowsArgumentsQuoteBlanksAndDoubleBackslashesBeforeQuotes) {
  // A backslash matters only before a quote. In `C:\My Data\` the last one is doubled so that it
  // does not escape the closing quote, and `a\"b` becomes `a\\\"b`, while the two in `x\\y` stay
  // as they are. An empty argument needs its pair of quotes or it would vanish from the command
  // line.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--profile", "C:\\Data"}, "--profile C:\\Data"},
      {{"C:\\My Data"}, "\"C:\\My Data\""},
      {{"C:\\My Data\\"}, "\"C:\\My Data\\\\\""},
      {{"a\\\"b"}, "a\\\\\\\"b"},
      {{"tab\there"}, "\"tab\there\""},
      {{""}, "\"\""},
      {{"x\\\\y"}, "x\\\\y"},
  };
  for (const auto& [arguments, expected] : cases) EXPECT_EQ(backup_windows::windows_arguments(arguments), expected);
}

TEST_F(Automation, TaskDefinitionIsUtf16TaskSchedulerXmlWithEveryElement) {
  // A fixed wall clock with 42 seconds on it, so the start boundary can be seen to drop them. It
  // is reset right after the XML is built, before a check can leave the test.
  clock::set_source([] { return parse_iso("2026-03-01T21:07:42+00:00")->epoch_us; });
  const std::string xml =
      backup_windows::task_xml("C:/Users/Ann/CORVANE Data", "S-1-5-21-1", std::vector<std::string>{"C:\\Apps\\corvane.exe"});
  clock::reset_source();
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", 0), 0u);
  const std::string bytes = backup_windows::utf16_file(xml);
  // The length 4 is needed because the literal holds a zero byte: FF FE is the mark, then `<` with
  // its high byte.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE<\0", 4));
  // Decoding must give back the same text without the mark, as the ownership check reads tasks
  // through this path.
  EXPECT_EQ(platform::decode_console_output(bytes), xml);

  // Flattens the document: texts by their full path from the root, attributes by element name and
  // attribute name. `path` is the stack of open elements, pushed at each start tag and popped at
  // each end tag.
  std::map<std::string, std::string> texts;
  std::map<std::string, std::string> attributes;
  QXmlStreamReader reader(QString::fromStdString(xml));
  std::vector<std::string> path;
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      // Checked on each element, as one outside this namespace would not belong to the task
      // schema.
      EXPECT_EQ(reader.namespaceUri().toString().toStdString(), "http://schemas.microsoft.com/windows/2004/02/mit/task");
      path.push_back(reader.name().toString().toStdString());
      for (const auto& a : reader.attributes()) attributes[path.back() + "@" + a.name().toString().toStdString()] = a.value().toString().toStdString();
    } else if (token == QXmlStreamReader::Characters && !reader.isWhitespace()) {
      texts[join(path, "/")] = reader.text().toString().toStdString();
    } else if (token == QXmlStreamReader::EndElement) {
      path.pop_back();
    }
  }
  ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  const std::string name = backup_windows::identity("C:/Users/Ann/CORVANE Data");
  // One minute repeated over one day, with a trigger every day, means a start each minute around
  // the clock. IgnoreNew drops a start while the last one still runs, and PT0S sets no time limit,
  // so a long backup is not cut off. The description holds the identity, which is how the task is
  // recognised later.
  const std::map<std::string, std::string> expected = {
      {"Task/RegistrationInfo/Description", name},
      {"Task/Triggers/CalendarTrigger/Enabled", "true"},
      {"Task/Triggers/CalendarTrigger/Repetition/Interval", "PT1M"},
      {"Task/Triggers/CalendarTrigger/Repetition/Duration", "P1D"},
      {"Task/Triggers/CalendarTrigger/Repetition/StopAtDurationEnd", "false"},
      {"Task/Triggers/CalendarTrigger/ScheduleByDay/DaysInterval", "1"},
      {"Task/Principals/Principal/UserId", "S-1-5-21-1"},
      {"Task/Principals/Principal/LogonType", "InteractiveToken"},
      {"Task/Principals/Principal/RunLevel", "LeastPrivilege"},
      {"Task/Settings/MultipleInstancesPolicy", "IgnoreNew"},
      {"Task/Settings/DisallowStartIfOnBatteries", "false"},
      {"Task/Settings/StopIfGoingOnBatteries", "false"},
      {"Task/Settings/AllowHardTerminate", "false"},
      {"Task/Settings/StartWhenAvailable", "true"},
      {"Task/Settings/Enabled", "true"},
      {"Task/Settings/Hidden", "true"},
      {"Task/Settings/ExecutionTimeLimit", "PT0S"},
      {"Task/Actions/Exec/Command", "C:\\Apps\\corvane.exe"},
      {"Task/Actions/Exec/Arguments", "--backup-schedule --profile \"C:/Users/Ann/CORVANE Data\""},
  };
  // A missing element reads as an empty text through operator[] and so fails here. Elements
  // outside the list are not looked at.
  for (const auto& [key, value] : expected) EXPECT_EQ(texts[key], value) << key;
  // Only the shape is compared, apart from the seconds, which must be 00 although the clock stood
  // at 42.
  EXPECT_TRUE(std::regex_match(texts["Task/Triggers/CalendarTrigger/StartBoundary"],
                               std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:00")));
  EXPECT_EQ(attributes["Task@version"], "1.2");
  // The id of the principal and the context of the actions must be the same word; that is what
  // ties the command to this user.
  EXPECT_EQ(attributes["Principal@id"], "CurrentUser");
  EXPECT_EQ(attributes["Actions@Context"], "CurrentUser");
  EXPECT_EQ(backup_windows::task_description(xml), name);
}

TEST_F(Automation, OutputIsDecodedByItsMarkElseByTheConsoleCodePage) {
  // Plays the console code page: each byte becomes the code point of the same number. The unsigned
  // type keeps bytes above 7F from turning negative.
  const auto latin1 = [](std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) out += QString(QChar(c)).toStdString();
    return out;
  };
  // Tried in turn: a little-endian mark, a big-endian mark, UTF-16 recognised without a mark, code
  // page bytes, and nothing. The literal for "Größe" is split because the hex escape would
  // otherwise take the `e` as another digit.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("\xFF\xFE", 2) + utf16le("ok"), "ok"},
      {std::string("\xFE\xFF\0o\0k", 6), "ok"},
      {utf16le("<a/>"), "<a/>"},
      {"Gr\xF6\xDF" "e", "Größe"},
      {"", ""},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(platform::decode_output(bytes, latin1), expected);
  // A byte that cannot be decoded becomes U+FFFD (EF BF BD) instead of ending in an error.
  EXPECT_EQ(platform::decode_console_output("ok \xFF"), "ok \xEF\xBF\xBD");
}

TEST_F(Automation, CurrentUserSidIsTheSecondFieldOfTheFirstLine) {
  EXPECT_EQ(backup_windows::parse_sid("\"host\\ann\",\"S-1-5-21-100-200-1001\"\r\nnext"), "S-1-5-21-100-200-1001");
  // Refused are a line without fields, an SID that is too short, one with a letter for a number,
  // one with a small `s`, and empty output.
  for (const char* bad : {"x", "\"host\\ann\",\"S-1\"", "\"a\",\"S-1-x\"", "\"a\",\"s-1-5\"", ""}) {
    EXPECT_EQ(refusal([&] { backup_windows::parse_sid(bad); }), "invalid current-user SID") << bad;
  }
}

TEST_F(Automation, WindowsTaskIsOnlyTouchedWhenItCarriesTheProfilesMark) {
  const fs::path folder = "C:/Users/Ann/CORVANE";
  const std::string name = backup_windows::identity(folder);
  // Builds the answer to /Query for a task with the given description: exit code 0 and XML in
  // UTF-16 with its mark.
  const auto task_with = [](const std::string& description) {
    return platform::ProgramOutput{0, std::string("\xFF\xFE", 2) +
                                          utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><Task "
                                                  "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
                                                  "<RegistrationInfo><Description>" +
                                                  description + "</Description></RegistrationInfo></Task>"),
                                   ""};
  };
  // One run of sync_task. The query comes first in each case: exit code 1 means there is no such
  // task, and a description other than the identity ends the run before anything is changed. An
  // empty `error` stands for success.
  struct Case {
    const char* name;
    bool needed;
    std::function<platform::ProgramOutput(const std::vector<std::string>&)> answer;
    std::string error;
    std::vector<std::string> programs;  // the second word of each call ("/Query" …), or the program
  } cases[] = {
      {"foreign task", false, [&](const auto&) { return task_with("someone else"); },
       "the matching Windows task belongs to another configuration", {"/Query"}},
      {"foreign task kept when needed", true, [&](const auto&) { return task_with("someone else"); },
       "the matching Windows task belongs to another configuration", {"/Query"}},
      {"nothing to remove", false, [](const auto&) { return platform::ProgramOutput{1, "", "ERROR: not found"}; }, "",
       {"/Query"}},
      {"owned task removed", false, [&](const auto& c) { return c[1] == "/Query" ? task_with(name) : platform::ProgramOutput{}; },
       "", {"/Query", "/Delete"}},
      {"removal fails with its error output", false,
       [&](const auto& c) { return c[1] == "/Query" ? task_with(name) : platform::ProgramOutput{5, "out", "Access denied"}; },
       "Access denied", {"/Query", "/Delete"}},
      {"standard output when the error output is empty", false,
       [&](const auto& c) { return c[1] == "/Query" ? task_with(name) : platform::ProgramOutput{5, "only out\r\n", ""}; },
       "only out", {"/Query", "/Delete"}},
      {"bad SID", true,
       [](const auto& c) {
         // The query finds no task, so creation begins, but it stops at the user lookup: /Create
         // must not run without a valid SID.
         return c[0] == "whoami.exe" ? platform::ProgramOutput{0, "x", ""} : platform::ProgramOutput{1, "", ""};
       },
       "invalid current-user SID", {"/Query", "whoami.exe"}},
      {"created", true,
       [](const auto& c) {
         return c[0] == "whoami.exe" ? platform::ProgramOutput{0, "\"pc\\ann\",\"S-1-5-21-7\"\r\n", ""}
                : c[1] == "/Query"   ? platform::ProgramOutput{1, "", ""}
                                     : platform::ProgramOutput{};
       },
       "", {"/Query", "whoami.exe", "/Create"}},
  };
  for (const Case& c : cases) {
    runner->calls.clear();
    std::string created_file;
    // Wraps the answer of the case to look at the XML file while /Create runs, the only time it
    // exists. The sixth word of that command is its path.
    runner->answer = [&](const std::vector<std::string>& command) {
      if (command.size() > 5 && command[1] == "/Create") {
        created_file = command[5];
        EXPECT_TRUE(fs::exists(created_file));
        EXPECT_EQ(fs::path(created_file).parent_path().filename().string().rfind("corvane-backup-task-", 0), 0u);
        // Masked to the permission bits, so special bits do not matter. The folder must be open to
        // its owner and to nobody else.
        EXPECT_EQ(fs::status(fs::path(created_file).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(test::read_file(created_file).substr(0, 2), "\xFF\xFE");
      }
      return c.answer(command);
    };
    const std::string error = refusal([&] { backup_windows::sync_task(c.needed, folder); });
    EXPECT_EQ(error, c.error.empty() ? "<no error>" : c.error) << c.name;
    std::vector<std::string> programs;
    // Reduces each call to its verb for schtasks.exe and to the program name otherwise. The task
    // name is the fourth word and has no blanks, so splitting the joined line is exact up to
    // there.
    for (const std::string& call : runner->calls) {
      const auto words = split(call, " ");
      programs.push_back(words[0] == "schtasks.exe" ? words[1] : words[0]);
      if (words[0] == "schtasks.exe") {
        EXPECT_EQ(words[3], name) << c.name;
      }
    }
    // The whole list is compared, so a command run after a refusal would show up.
    EXPECT_EQ(programs, c.programs) << c.name;
    // Filled only in the case that reaches /Create.
    if (!created_file.empty()) {
      EXPECT_FALSE(fs::exists(created_file)) << "the temporary folder is removed";
    }
  }
}

TEST_F(Automation, SystemdUnitsAreWrittenQuotedAndRemovedOnlyWhenOwned) {
  // Holds each character that needs care in a unit file: blanks, a percent sign, a dollar sign and
  // quotes.
  const fs::path data = root() / "data 100% $HOME \"quoted\"";
  const std::string name = backup_windows::identity(data);
  const fs::path units = config / "systemd" / "user";
  EXPECT_EQ(backup_systemd::unit_folder(), units);

  backup_systemd::sync(true, data, std::vector<std::string>{"/opt/corvane/bin/corvane"});
  // The reload comes first so that the manager knows the new files when the timer is enabled.
  EXPECT_EQ(runner->calls, (std::vector<std::string>{"systemctl --user daemon-reload",
                                                     "systemctl --user enable --now " + name + ".timer"}));
  // systemd expands % and $ in ExecStart, so both are doubled to stay literal, and quotes get a
  // backslash. The working directory is the folder of the program, not the data folder.
  EXPECT_EQ(test::read_file(units / (name + ".service")),
            "[Unit]\nDescription=" + name +
                "\n\n[Service]\nType=oneshot\nExecStart=\"/opt/corvane/bin/corvane\" \"--backup-schedule\" "
                "\"--profile\" \"" + root().string() + "/data 100%% $$HOME \\\"quoted\\\"\"\n"
                "WorkingDirectory=/opt/corvane/bin\nTimeoutStartSec=infinity\n");
  // Persistent=true makes up for a run missed while the timer was inactive. AccuracySec=1s is
  // needed for a timer that fires every minute, as the default accuracy is itself one minute.
  EXPECT_EQ(test::read_file(units / (name + ".timer")),
            "[Unit]\nDescription=" + name +
                "\n\n[Timer]\nOnCalendar=minutely\nPersistent=true\nAccuracySec=1s\n\n[Install]\nWantedBy=timers.target\n");

  // Written again (replaced) while still needed.
  runner->calls.clear();
  backup_systemd::sync(true, data, std::vector<std::string>{"/opt/corvane/bin/corvane"});
  // The same two calls again: its own units pass the ownership check and are rewritten, not
  // refused.
  EXPECT_EQ(runner->calls.size(), 2u);

  // The last background schedule turned off.
  runner->calls.clear();
  backup_systemd::sync(false, data);
  // The other way round from turning on: the timer is disabled while the manager still knows it,
  // and the reload comes last.
  EXPECT_EQ(runner->calls, (std::vector<std::string>{"systemctl --user disable --now " + name + ".timer",
                                                     "systemctl --user daemon-reload"}));
  EXPECT_FALSE(fs::exists(units / (name + ".service")));
  EXPECT_FALSE(fs::exists(units / (name + ".timer")));

  // Absent and not needed: nothing runs.
  runner->calls.clear();
  backup_systemd::sync(false, data);
  EXPECT_TRUE(runner->calls.empty());

  // A unit of that name with another description is never touched.
  test::write_file(units / (name + ".timer"), "[Unit]\nDescription=mine\n");
  // Refused in both directions: a foreign timer is neither replaced when one is needed nor deleted
  // when none is.
  for (bool needed : {true, false}) {
    EXPECT_EQ(refusal([&] { backup_systemd::sync(needed, data); }),
              "the matching systemd timer belongs to another configuration");
  }
  // The refusal comes before any command or write, so the foreign timer is unchanged and no
  // service file appears next to it.
  EXPECT_TRUE(runner->calls.empty());
  EXPECT_EQ(test::read_file(units / (name + ".timer")), "[Unit]\nDescription=mine\n");
  EXPECT_FALSE(fs::exists(units / (name + ".service")));

  // A failing manager call reports its error output.
  fs::remove(units / (name + ".timer"));
  runner->answer = [](const auto&) { return platform::ProgramOutput{1, "", "Failed to connect to bus\n"}; };
  // The message is the error output without its line break.
  EXPECT_EQ(refusal([&] { backup_systemd::sync(true, data); }), "Failed to connect to bus");
}

TEST_F(Automation, SystemdAvailableOnlyWhenTheUserManagerAnswers) {
  runner->answer = [](const auto&) { return platform::ProgramOutput{0, "HOME=/x\n", ""}; };
  EXPECT_TRUE(backup_systemd::available());
  EXPECT_EQ(runner->calls, std::vector<std::string>{"systemctl --user show-environment"});
  runner->answer = [](const auto&) { return platform::ProgramOutput{1, "", "Failed to connect to bus"}; };
  EXPECT_FALSE(backup_systemd::available());
  // A manager that cannot be started at all counts as unavailable; the exception must not leave
  // available(). The return type is spelled out because a lambda that only throws would be deduced
  // as void.
  runner->answer = [](const auto&) -> platform::ProgramOutput { throw OSError("cannot start systemctl"); };
  EXPECT_FALSE(backup_systemd::available());
}

TEST_F(Automation, RealUserManagerRound) {
  // Takes out the fake, so the calls below reach the real systemctl.
  platform::set_program_runner(nullptr);
  const auto answer = platform::run_program({"systemctl", "--user", "show-environment"});
  if (answer.exit_code != 0) {
    GTEST_SKIP() << "no systemd user manager answers here: " << strip(answer.err);
  }
  // Units linked from the test's home, listed by the manager, then removed again.
  const std::string name = backup_windows::identity(root() / "real-round");
  const fs::path unit = root() / (name + ".timer");
  test::write_file(unit, backup_systemd::timer_text(name));
  // Fatal, as there is nothing to list or remove when linking failed.
  ASSERT_EQ(platform::run_program({"systemctl", "--user", "link", unit.string()}).exit_code, 0);
  const auto listed = platform::run_program({"systemctl", "--user", "list-unit-files", name + ".timer"});
  EXPECT_NE(listed.out.find(name + ".timer"), std::string::npos);
  // For a linked unit, disable also removes the link, so the manager keeps no reference into the
  // test's folder.
  EXPECT_EQ(platform::run_program({"systemctl", "--user", "disable", name + ".timer"}).exit_code, 0);
  platform::run_program({"systemctl", "--user", "daemon-reload"});
}

TEST_F(Automation, RealRunnerCapturesBothStreamsAndEndsASlowProgram) {
  platform::set_program_runner(nullptr);
  // A non-zero exit code is returned as a value, not thrown, and the two streams are kept apart.
  const auto output = platform::run_program({"/bin/sh", "-c", "printf out; printf err >&2; exit 3"});
  EXPECT_EQ(output.exit_code, 3);
  EXPECT_EQ(output.out, "out");
  EXPECT_EQ(output.err, "err");
  // Sleep would take 30 seconds; the limit of 0.2 ends the wait with an error that prints the
  // limit with six decimals.
  EXPECT_EQ(refusal([] { platform::run_program({"/bin/sleep", "30"}, 0.2); }),
            "/bin/sleep did not finish within 0.200000 seconds");
  // A program that cannot be started gives an Error, unlike one that runs and fails.
  EXPECT_NE(refusal([] { platform::run_program({"/nonexistent/program"}); }), "<no error>");
}

TEST_F(Automation, ToastShowsOperationOutcomeAndTheCutName) {
  // Returns the contents of the `text` elements in document order, with XML escapes resolved.
  const auto texts = [](const std::string& document) {
    std::vector<std::string> out;
    QXmlStreamReader reader(QString::fromStdString(document));
    // readNextStartElement() is also false at an end tag, so the loop goes on until the document
    // ends. Without the second condition it would stop at the first closing tag.
    while (reader.readNextStartElement() || !reader.atEnd()) {
      if (reader.isStartElement() && reader.name() == QStringLiteral("text")) {
        out.push_back(reader.readElementText().toStdString());
      }
    }
    return out;
  };
  // Action and outcome are translated one by one. Words without a translation, as in the purge
  // row, are shown as they are.
  struct Case {
    std::string action, outcome, language, first;
  } cases[] = {
      {"backup", "failed", "en", "CORVANE · Backup failed"},
      {"backup", "failed", "de", "CORVANE · Sicherung fehlgeschlagen"},
      {"check", "complete", "de", "CORVANE · Integritätsprüfung erfolgreich"},
      {"test", "incomplete", "en", "CORVANE · Recovery test incomplete"},
      {"test", "waiting", "de", "CORVANE · Wiederherstellungstest wartet"},
      {"purge", "odd", "en", "CORVANE · purge odd"},
  };
  for (const Case& c : cases) {
    const std::string document = backup_notifications::payload("Archive <A&B>", c.action, c.outcome, c.language);
    EXPECT_EQ(document.rfind("<toast duration=\"long\"><visual><binding template=\"ToastGeneric\">", 0), 0u);
    // The name returns as `Archive <A&B>` only if it was escaped in the document; unescaped, it
    // would break the XML.
    EXPECT_EQ(texts(document), (std::vector<std::string>{c.first, "Archive <A&B>",
                                                         c.language == "de"
                                                             ? "Ergebnis und Details im Backup-Manager öffnen."
                                                             : "Open Backup manager for results and details."}));
  }
  std::string long_name;
  // 250 characters, each second one two bytes long in UTF-8. A cut by bytes would give another
  // length or split an `ä`; size() counts UTF-16 units, one for each character here.
  for (int i = 0; i < 250; ++i) long_name += i % 2 ? "ä" : "x";
  EXPECT_EQ(QString::fromStdString(texts(backup_notifications::payload(long_name, "backup", "failed", "en"))[1]).size(),
            200);
}

TEST_F(Automation, WindowsToastRunsPowerShellWithTheFixedScript) {
  ::setenv("SystemRoot", "D:\\Win", 1);
  std::string script, document;
  // Reads both files while the command runs, since they are passed by path: word 6 is the script
  // after -File, word 7 the toast document.
  runner->answer = [&](const std::vector<std::string>& command) {
    script = test::read_file(command[6]);
    document = test::read_file(command[7]);
    return platform::ProgramOutput{1, "", "Windows notifications: Disabled"};
  };
  auto toasts = backup_notifications::toast_notifier();
  // Exit code 1 makes show() throw the error output, which deliver() can then store with the
  // schedule.
  EXPECT_EQ(refusal([&] { toasts->show("<toast/>"); }), "Windows notifications: Disabled");
  ::unsetenv("SystemRoot");
  ASSERT_EQ(runner->calls.size(), 1u);
  // The path is built from SystemRoot, here D:\Win, rather than from a fixed drive or the search
  // path.
  EXPECT_EQ(runner->calls[0].rfind("D:\\Win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe -NoProfile "
                                   "-NonInteractive -ExecutionPolicy Bypass -File ",
                                   0),
            0u);
  EXPECT_EQ(runner->timeouts[0], 10.0);
  // Windows PowerShell reads a script without a mark in the ANSI code page, so the UTF-8 mark goes
  // in front. The toast document is written without one.
  EXPECT_EQ(script, "\xEF\xBB\xBF" + backup_notifications::toast_script());
  EXPECT_EQ(document, "<toast/>");
  EXPECT_NE(script.find("CORVANE.Desktop"), std::string::npos);
}

// Deliveries on a real catalogue with a notifier that counts what it shows.
class Delivery : public Automation {
 protected:
  class Counting : public backup_platform::Notifier {
   public:
    bool available() override { return true; }
    // Stores the document first and then runs `during`, which lets a test change the database
    // between the reservation of a delivery and the writing of its result.
    void show(const std::string& document) override {
      shown.push_back(document);
      if (during) during();
    }
    std::vector<std::string> shown;
    std::function<void()> during;
  };
  void SetUp() override {
    Automation::SetUp();
    db::init(data_dir() / "corvane.sqlite3");
    // One job and one schedule for it with default settings. The job goes in first because the
    // schedule refers to it by id.
    db::session_scope([&](db::Session& db) {
      db::BackupJob job{"job-1", "Archive", "/drive/backups", std::nullopt, false, true, std::nullopt, 0};
      db::insert(db, job);
      db::BackupSchedule schedule;
      schedule.job_id = "job-1";
      db::insert(db, schedule);
    });
    counting = std::make_shared<Counting>();
    backup_platform::set_notifier(counting);
  }
  // No WHERE clause is needed, as the fixture has a single schedule.
  void set(const std::string& notifications) {
    db::session_scope([&](db::Session& db) {
      db.exec("UPDATE backup_schedule SET notifications = ?", {notifications});
    });
  }
  // Reads the row anew each time, so a test sees what the last delivery stored.
  db::BackupSchedule record() {
    return db::session_scope([](db::Session& db) { return *db::get<db::BackupSchedule>(db, db::Params{"job-1"}); });
  }
  // Delivers the outcomes in order and returns how many toasts this batch showed. Only the list of
  // toasts is cleared; the key stored in the schedule stays, so a batch starts from the last
  // outcome of the one before.
  size_t count(const std::vector<std::tuple<std::string, std::optional<std::string>, std::string>>& outcomes) {
    counting->shown.clear();
    for (const auto& [outcome, error, event] : outcomes) {
      backup_notifications::deliver("job-1", "Archive", "backup", outcome, error, event);
    }
    return counting->shown.size();
  }
  std::shared_ptr<Counting> counting;
};

TEST_F(Delivery, EachDistinctOutcomeIsAnnouncedOnce) {
  const std::optional<std::string> none;
  const std::optional<std::string> broken = "OSError: broken";
  set("off");
  EXPECT_EQ(count({{"failed", broken, "e1"}}), 0u);
  set("problems");
  // The two events differ, but for "waiting" the event is not part of the key, so the second one
  // counts as a repeat.
  EXPECT_EQ(count({{"waiting", none, "e1"}, {"waiting", none, "e2"}}), 1u);
  // The success between the failures is not shown under "problems", yet it ends the repeat: the
  // same error after it is news again, which makes 2.
  EXPECT_EQ(count({{"failed", broken, "e3"}, {"complete", none, "e4"}, {"failed", broken, "e5"}}), 2u);
  EXPECT_EQ(count({{"stopped", none, "e6"}, {"complete", none, "e7"}}), 0u);
  set("all");
  // For "complete" the event is part of the key, so two successful runs are two announcements,
  // while the two stops below share one.
  EXPECT_EQ(count({{"complete", none, "v1"}, {"complete", none, "v2"}}), 2u);
  EXPECT_EQ(count({{"stopped", none, "s1"}, {"stopped", none, "s2"}}), 1u);
  const auto r = record();
  EXPECT_EQ(r.notification_state, "submitted");
  EXPECT_FALSE(r.notification_error);
  // The event passed here differs from s2, and the keys still match because "stopped" leaves the
  // event out.
  EXPECT_EQ(r.notification_key, backup_notifications::key("backup", "stopped", none, "anything"));
}

TEST_F(Delivery, AFailedShowIsRecordedAndALaterReservationWins) {
  set("all");
  backup_platform::set_notifier(backup_platform::unavailable_notifier());
  // The notifier throws, but deliver() does not: the failure ends up in the record, with the name
  // of the exception type in front of its message.
  backup_notifications::deliver("job-1", "Archive", "check", "failed", std::nullopt, "e1");
  auto r = record();
  EXPECT_EQ(r.notification_state, "failed");
  EXPECT_EQ(r.notification_error, "RuntimeError: Windows notifications are unavailable on this platform.");

  // While the first toast shows, another outcome reserves the record: the first result is dropped.
  backup_platform::set_notifier(counting);
  // Acts as a second delivery that reserves the record while the first toast is on screen. It
  // clears itself so that it runs once.
  counting->during = [&] {
    counting->during = nullptr;
    db::session_scope([](db::Session& db) {
      db.exec("UPDATE backup_schedule SET notification_key = 'later', notification_state = 'pending'");
    });
  };
  backup_notifications::deliver("job-1", "Archive", "check", "complete", std::nullopt, "e2");
  r = record();
  // A result is written only while the record still holds the key of its own delivery. Otherwise
  // "submitted" would be stored against an outcome it does not belong to.
  EXPECT_EQ(r.notification_key, "later");
  EXPECT_EQ(r.notification_state, "pending");
  // A job without a schedule is left alone.
  backup_notifications::deliver("job-9", "None", "backup", "failed", std::nullopt, "e3");
  // Still the one toast from e2: the delivery for the unknown job showed nothing and did not
  // throw.
  EXPECT_EQ(counting->shown.size(), 1u);
}

TEST_F(Delivery, KeyIsTheDigestOfTheOutcomeArray) {
  EXPECT_EQ(backup_notifications::key("backup", "failed", std::string("é"), "ignored"),
            sha256_hex("[\"backup\", \"failed\", \"\\u00e9\", \"\"]"));
  EXPECT_EQ(backup_notifications::key("backup", "complete", std::nullopt, "v1"),
            sha256_hex("[\"backup\", \"complete\", null, \"v1\"]"));
}

TEST_F(Delivery, SyncHandsTheCataloguesNeedToTheBackgroundTask) {
  // Notes what it is asked to do and changes nothing on the system.
  class Recording : public backup_platform::BackgroundTask {
   public:
    bool available() override { return true; }
    void sync(bool needed, const fs::path& folder) override { calls.emplace_back(needed, folder); }
    std::vector<std::pair<bool, fs::path>> calls;
  };
  auto recording = std::make_shared<Recording>();
  backup_platform::set_background_task(recording);
  const auto change = [](const std::string& sql) {
    db::session_scope([&](db::Session& db) { db.exec(sql); });
  };
  // Four runs, each after one more change. The default schedule needs no task, and neither does
  // background = 1 by itself; only with startup_check set as well is one needed. Marking the job
  // as deleted takes the need away, although its schedule row is still there.
  backup_windows::sync();
  change("UPDATE backup_schedule SET background = 1");
  backup_windows::sync();
  change("UPDATE backup_schedule SET startup_check = 'launch'");
  backup_windows::sync();
  change("UPDATE backup_job SET deleted_at = '2026-01-01T00:00:00+00:00'");
  backup_windows::sync();
  // Reset before the checks: a failed ASSERT leaves the test at once, and the TearDown of
  // Automation does not cover this slot.
  backup_platform::set_background_task(nullptr);
  ASSERT_EQ(recording->calls.size(), 4u);
  EXPECT_EQ(recording->calls[0].first, false);
  EXPECT_EQ(recording->calls[1].first, false);
  EXPECT_EQ(recording->calls[2].first, true);
  EXPECT_EQ(recording->calls[3].first, false);
  // The folder handed over is the data folder, from which the task name is derived.
  EXPECT_EQ(recording->calls[2].second, data_dir());
}

}  // namespace
