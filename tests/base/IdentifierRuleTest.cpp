#include "base/IdentifierRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovarin {
namespace {

// The rules the program's callers spell, each with what it has always taken.
constexpr IdentifierRule pageIdentifier{.maxLength = 128, .punctuation = "._:-", .startsAlphanumeric = true};
constexpr IdentifierRule commandName{.maxLength = 128, .punctuation = "._-:"};
constexpr IdentifierRule cardId{.maxLength = 160, .punctuation = "_-"};
constexpr IdentifierRule className{.punctuation = "-_"};
constexpr IdentifierRule fileType{.punctuation = ".-+_"};

TEST(IdentifierRuleTest, AdmitsLettersDigitsAndTheRulesOwnPunctuationUpToItsLength) {
  struct Case {
    const char* rule;
    IdentifierRule identifier;
    std::string text;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"page", pageIdentifier, "a", true},
      {"page", pageIdentifier, "req-1.2_x:y", true},
      {"page", pageIdentifier, std::string(128, 'a'), true},
      {"page", pageIdentifier, std::string(129, 'a'), false},
      {"page", pageIdentifier, "", false},
      {"page", pageIdentifier, "-lead", false},
      {"page", pageIdentifier, ".lead", false},
      {"page", pageIdentifier, "has space", false},
      {"page", pageIdentifier, "名字", false},
      {"command", commandName, "view.tasks", true},
      {"command", commandName, "quickadd.open", true},
      {"command", commandName, "-lead:ok", true},
      {"command", commandName, std::string(128, 'c'), true},
      {"command", commandName, std::string(129, 'c'), false},
      {"command", commandName, "x'); alert(1); ('", false},
      {"command", commandName, "", false},
      {"command", commandName, "view tasks", false},
      {"command", commandName, "命令", false},
      {"card", cardId, "Card_01-x", true},
      {"card", cardId, "c-9", true},
      {"card", cardId, std::string(160, 'k'), true},
      {"card", cardId, std::string(161, 'k'), false},
      {"card", cardId, "", false},
      {"card", cardId, "a.b", false},
      {"card", cardId, "a:b", false},
      {"card", cardId, "');alert(1)//", false},
      {"class", className, "is-native-main", true},
      {"class", className, "is-native", true},
      {"class", className, "a11y_show", true},
      {"class", className, std::string(4096, 'z'), true},
      {"class", className, "", false},
      {"class", className, "is.native", false},
      {"class", className, "x');alert(1);('", false},
      {"file type", fileType, "tar.gz", true},
      {"file type", fileType, "c++", true},
      {"file type", fileType, "*", false},
      {"file type", fileType, "a/b", false},
      {"file type", fileType, std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.identifier.admits(c.text), c.admitted) << c.rule << ": " << c.text;
  }
}

}  // namespace
}  // namespace tovarin
