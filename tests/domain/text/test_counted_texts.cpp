// Every counted text of the program, walked at 0, 1 and 2 in English and German: the texts
// written with "%n" in the sources, the numerus entries of both catalogues, and the counted
// nouns of the Plurals table. A new counted text without its English or German forms fails
// here, and so does a catalogue text that says "(s)" or shows a count it was not given.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTranslator>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "domain/text/plurals.hpp"
#include "platform/fs.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

const fs::path SOURCE_DIR = CORVANE_SOURCE_DIR;
const std::vector<std::string> LANGUAGES = {"en", "de"};

struct Message {
  std::string context;
  std::string source;
  std::string comment;
  bool numerus = false;
  bool unfinished = false;
  std::vector<std::string> forms;  // the translation, or each numerus form
};

// Every message of every .ts file of a language folder.
std::vector<Message> catalogue(const std::string& language) {
  std::vector<Message> out;
  for (const auto& entry : fs::directory_iterator(SOURCE_DIR / "translations" / language)) {
    if (entry.path().extension() != ".ts") continue;
    QFile file(QString::fromStdString(entry.path().string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << entry.path();
    QXmlStreamReader xml(&file);
    std::string context;
    Message message;
    while (!xml.atEnd()) {
      xml.readNext();
      if (!xml.isStartElement()) {
        if (xml.isEndElement() && xml.name() == QLatin1String("message")) out.push_back(message);
        continue;
      }
      const auto name = xml.name();
      if (name == QLatin1String("name")) {
        context = xml.readElementText().toStdString();
      } else if (name == QLatin1String("message")) {
        message = Message{.context = context,
                          .numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes")};
      } else if (name == QLatin1String("source")) {
        message.source = xml.readElementText().toStdString();
      } else if (name == QLatin1String("comment")) {
        message.comment = xml.readElementText().toStdString();
      } else if (name == QLatin1String("translation")) {
        message.unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
        if (!message.numerus) message.forms.push_back(xml.readElementText().toStdString());
      } else if (name == QLatin1String("numerusform")) {
        message.forms.push_back(xml.readElementText().toStdString());
      }
    }
    EXPECT_FALSE(xml.hasError()) << entry.path() << ": " << xml.errorString().toStdString();
  }
  return out;
}

// The string literals of one source file, adjacent ones joined as the compiler joins them;
// comments, character literals and raw strings are skipped, escapes are read.
std::vector<std::string> literals(const std::string& code) {
  std::vector<std::string> out;
  std::string joined;
  bool open_run = false;
  size_t i = 0;
  const auto close_run = [&] {
    if (open_run) out.push_back(joined);
    joined.clear();
    open_run = false;
  };
  while (i < code.size()) {
    const char c = code[i];
    if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
      i = code.find('\n', i);
      if (i == std::string::npos) break;
    } else if (c == '/' && i + 1 < code.size() && code[i + 1] == '*') {
      i = code.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (c == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(code[i - 1]))) {
      ++i;  // a digit separator
    } else if (c == '\'') {
      close_run();
      for (++i; i < code.size() && code[i] != '\''; ++i) {
        if (code[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '"' && i > 0 && code[i - 1] == 'R') {
      close_run();
      const size_t paren = code.find('(', i);
      const std::string end = ")" + code.substr(i + 1, paren - i - 1) + "\"";
      i = code.find(end, paren);
      if (i == std::string::npos) break;
      i += end.size();
    } else if (c == '"') {
      for (++i; i < code.size() && code[i] != '"'; ++i) {
        if (code[i] == '\\' && i + 1 < code.size()) {
          ++i;
          joined += code[i] == 'n' ? '\n' : code[i];
        } else {
          joined += code[i];
        }
      }
      ++i;
      open_run = true;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else {
      close_run();
      ++i;
    }
  }
  close_run();
  return out;
}

// The texts of the program's sources that hold "%n".
std::set<std::string> counted_sources() {
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(SOURCE_DIR / "src")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".hpp") continue;
    std::ifstream in(entry.path());
    std::stringstream buffer;
    buffer << in.rdbuf();
    for (std::string& text : literals(buffer.str())) {
      if (text.find("%n") != std::string::npos) out.insert(std::move(text));
    }
  }
  return out;
}

class CountedTexts : public ::testing::Test {
 protected:
  // Runs `fn` with the program's catalogue of `language` installed over the English one (the
  // test's main installs that), in that language's locale, as a start in it would.
  void in_language(const std::string& language, const std::function<void()>& fn) {
    QTranslator translator;
    const bool own = language != "en";
    if (own) {
      ASSERT_TRUE(translator.load(QString::fromStdString(
          (platform::installed_data_dir() / "translations" / ("corvane_" + language + ".qm")).string())));
      QCoreApplication::installTranslator(&translator);
    }
    QLocale::setDefault(QLocale(QString::fromStdString(language)));
    fn();
    if (own) QCoreApplication::removeTranslator(&translator);
    QLocale::setDefault(QLocale::c());
  }
};

TEST_F(CountedTexts, EveryCountedTextOfTheSourcesHasEnglishAndGermanForms) {
  const std::set<std::string> sources = counted_sources();
  ASSERT_FALSE(sources.empty());
  for (const std::string& language : LANGUAGES) {
    std::set<std::string> numerus;
    for (const Message& m : catalogue(language)) {
      if (m.numerus) numerus.insert(m.source);
    }
    for (const std::string& source : sources) {
      EXPECT_TRUE(numerus.contains(source)) << "no " << language << " numerus forms for \"" << source << "\"";
    }
  }
}

TEST_F(CountedTexts, EveryNumerusEntryReadsRightAtZeroOneAndTwo) {
  std::map<std::string, std::set<std::pair<std::string, std::string>>> entries;  // language → (context, source)
  for (const std::string& language : LANGUAGES) {
    const std::vector<Message> messages = catalogue(language);
    in_language(language, [&] {
      for (const Message& m : messages) {
        if (!m.numerus) continue;
        SCOPED_TRACE(language + " " + m.context + ": " + m.source);
        entries[language].emplace(m.context, m.source);
        EXPECT_NE(m.source.find("%n"), std::string::npos);
        EXPECT_FALSE(m.unfinished);
        ASSERT_EQ(m.forms.size(), 2u);  // one and many, in English and in German
        std::map<int, QString> shown;
        for (const int n : {0, 1, 2}) {
          const QString text = QCoreApplication::translate(m.context.c_str(), m.source.c_str(),
                                                           m.comment.empty() ? nullptr : m.comment.c_str(), n);
          shown[n] = text;
          EXPECT_FALSE(text.trimmed().isEmpty()) << n;
          EXPECT_FALSE(text.contains(QLatin1String("%n"))) << n;
          EXPECT_FALSE(text.contains(QLatin1String("(s)"))) << text.toStdString();
          // Only the form for one may say "one" in words.
          if (n != 1) {
            EXPECT_TRUE(text.contains(QString::number(n))) << text.toStdString();
          }
        }
        // The catalogue's own forms came back, not the source text.
        EXPECT_EQ(shown[1].toStdString(), QString::fromStdString(m.forms[0]).replace(QLatin1String("%n"), QLatin1String("1")).toStdString());
        EXPECT_EQ(shown[2].toStdString(), QString::fromStdString(m.forms[1]).replace(QLatin1String("%n"), QLatin1String("2")).toStdString());
        EXPECT_EQ(shown[0].toStdString(), QString::fromStdString(m.forms[1]).replace(QLatin1String("%n"), QLatin1String("0")).toStdString());
        if (language == "en") {
          QString one = shown[1], two = shown[2];
          EXPECT_NE(one.replace(QLatin1String("1"), QLatin1String("#")), two.replace(QLatin1String("2"), QLatin1String("#")))
              << "English says the same for one and for two";
        }
      }
    });
  }
  // Both languages know the same counted texts.
  EXPECT_EQ(entries["en"], entries["de"]);
}

TEST_F(CountedTexts, TheCountedNounsReadRightAtZeroOneAndTwo) {
  const std::vector<std::pair<const char*, std::string (*)(int64_t)>> nouns = {
      {"files", plurals::files},
      {"frames", plurals::frames},
      {"lights", plurals::lights},
      {"subframes", plurals::subframes},
      {"nights", plurals::nights},
      {"nights_after_preposition", plurals::nights_after_preposition},
      {"projects_after_preposition", plurals::projects_after_preposition},
      {"sessions", plurals::sessions},
      {"observing_sessions", plurals::observing_sessions},
      {"projects", plurals::projects},
      {"cameras", plurals::cameras},
      {"raw_files", plurals::raw_files},
  };
  std::map<std::string, std::map<std::string, std::string>> shown;  // language → noun and count → text
  for (const std::string& language : LANGUAGES) {
    in_language(language, [&] {
      for (const auto& [name, noun] : nouns) {
        for (const int64_t n : {0, 1, 2}) {
          const std::string text = noun(n);
          SCOPED_TRACE(language + " " + name + " " + std::to_string(n) + ": " + text);
          EXPECT_TRUE(text.starts_with(std::to_string(n) + " "));
          EXPECT_EQ(text.find("{count}"), std::string::npos);
          shown[language][std::string(name) + std::to_string(n)] = text;
        }
        EXPECT_NE(shown[language][std::string(name) + "1"].substr(2), shown[language][std::string(name) + "2"].substr(2))
            << language << " " << name;
      }
    });
  }
  // German has its own word for every noun.
  for (const auto& [name, noun] : nouns) {
    EXPECT_NE(shown["de"][std::string(name) + "2"], shown["en"][std::string(name) + "2"]) << name;
  }
}

TEST_F(CountedTexts, MenuEntriesAndButtonsUseOneEllipsisCharacter) {
  for (const std::string& language : LANGUAGES) {
    for (const Message& m : catalogue(language)) {
      EXPECT_EQ(m.source.find("..."), std::string::npos) << m.context << ": " << m.source;
      for (const std::string& form : m.forms) EXPECT_EQ(form.find("..."), std::string::npos) << m.context << ": " << form;
    }
  }
}

}  // namespace
