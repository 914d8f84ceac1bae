#pragma once
// Splits one line of a scenario into words. Words are separated by spaces or tabs; a word that
// starts with `#` starts a comment that runs to the end of the line; a word in double quotes may hold
// spaces, with `\"` for a quote and `\\` for a backslash inside.

#include <string>
#include <string_view>
#include <vector>

namespace engine::scenario {

struct Word {
    std::string text;
    bool quoted = false;

    friend bool operator==(const Word&, const Word&) = default;
};

struct Tokenized {
    std::vector<Word> words;
    // Empty when the line splits cleanly; otherwise what was expected, "expected a closing quote".
    std::string error;
};

Tokenized tokenize(std::string_view line);

// A word as a script writes it: quoted (with its escapes) when it was quoted or needs quotes.
std::string spell(const Word& word);
// Words joined by spaces, each spelled as above.
template <typename Range>
std::string spellAll(const Range& words) {
    std::string text;
    for (const Word& word : words) {
        if (!text.empty()) text += ' ';
        text += spell(word);
    }
    return text;
}

}  // namespace engine::scenario
