// Splitting scenario lines into words: spaces, quotes with their two escapes, comments, and the
// error of each malformed line.

#include <gtest/gtest.h>

#include "engine/scenario/tokenizer.hpp"

namespace {

using engine::scenario::spell;
using engine::scenario::tokenize;
using engine::scenario::Word;

// A line and the words it should give. The flag in a Word tells whether it was quoted, which keeps
// "250" apart from a bare 250.
struct Split {
    const char* line;
    std::vector<Word> words;
};

TEST(Tokenizer, SplitsWordsQuotesAndComments) {
    // A # starts a comment where a word could begin; in a#b and inside quotes it is an ordinary
    // character. An empty pair of quotes still makes a word, one without text. The carriage return
    // left by Windows line endings is dropped like a space.
    const Split cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"# a whole comment", {}},
        {"frames 10", {{"frames", false}, {"10", false}}},
        {"  frames\t10  ", {{"frames", false}, {"10", false}}},
        {"frames 10 # and a comment", {{"frames", false}, {"10", false}}},
        {"frames 10 #comment", {{"frames", false}, {"10", false}}},
        {"expect text Canvas/HUD/Coins == \"250\"", {{"expect", false}, {"text", false}, {"Canvas/HUD/Coins", false}, {"==", false}, {"250", true}}},
        {"say \"two words\"", {{"say", false}, {"two words", true}}},
        {"say \"a \\\"quote\\\" and a \\\\ backslash\"", {{"say", false}, {"a \"quote\" and a \\ backslash", true}}},
        {"say \"# not a comment\" # a comment", {{"say", false}, {"# not a comment", true}}},
        {"say \"\"", {{"say", false}, {"", true}}},
        {"text a#b", {{"text", false}, {"a#b", false}}},
        {"line\r", {{"line", false}}},
    };
    for (const Split& c : cases) {
        const auto result = tokenize(c.line);
        EXPECT_EQ(result.error, "") << c.line;
        EXPECT_EQ(result.words, c.words) << c.line;
    }
}

TEST(Tokenizer, EachMalformedLineSaysWhatWasExpected) {
    // Once C++ has read the literal, the second line ends in a single backslash, and the error is
    // about the unfinished escape, not the closing quote that is missing too. In the last row the
    // message repeats the word up to and including the quote.
    const std::pair<const char*, const char*> cases[] = {
        {"say \"no end", "expected a closing quote"},
        {"say \"ends in a backslash\\", "expected \\\" or \\\\ after a backslash in a quoted word"},
        {"say \"a \\n newline\"", "expected \\\" or \\\\ after a backslash in a quoted word"},
        {"say \"glued\"on", "expected a space after the closing quote"},
        {"say half\"quoted\"", "expected a space before the quote in 'half\"'"},
    };
    // Just the error is compared; which words a malformed line gives is left open.
    for (const auto& [line, error] : cases) EXPECT_EQ(tokenize(line).error, error) << line;
}

// The telling case is #hash: written bare it would be read as a comment and give no word, so spell
// has to put it in quotes.
TEST(Tokenizer, SpellingAWordReadsBackAsTheSameWord) {
    const Word words[] = {{"plain", false}, {"two words", true}, {"a \"quote\"", true}, {"back\\slash", true},
                          {"", true},       {"#hash", false},    {"250", true}};
    for (const Word& word : words) {
        const auto again = tokenize(spell(word));
        // ASSERT and not EXPECT, because words[0] below does not exist if no word came back.
        ASSERT_EQ(again.words.size(), 1u) << spell(word);
        // The quoted flag is left out of the comparison, since #hash goes in unquoted and comes
        // back from quotes.
        EXPECT_EQ(again.words[0].text, word.text) << spell(word);
    }
    EXPECT_EQ(spell({"plain", false}), "plain");
    // A word that was quoted keeps its quotes, even where its text could be written without them.
    EXPECT_EQ(spell({"250", true}), "\"250\"");
}

}  // namespace
