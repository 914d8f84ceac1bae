/*
 * Cuts a line into words in one left-to-right pass, and writes words back in a form that the same
 * pass reads as the same text. The first error ends the pass with the earlier words still in the
 * result, so callers must check the error before using the words.
 */
#include "engine/scenario/tokenizer.hpp"

namespace engine::scenario {
namespace {

// Carriage return counts as space, so a line that ended in \r\n leaves no stray character on its
// last word.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

Tokenized tokenize(std::string_view line) {
    Tokenized result;
    std::size_t at = 0;
    while (true) {
        while (at < line.size() && isSpace(line[at])) ++at;
        // Tested only where a word would start, so a#b stays one word.
        if (at == line.size() || line[at] == '#') return result;
        Word word;
        if (line[at] == '"') {
            word.quoted = true;
            ++at;
            bool closed = false;
            while (at < line.size()) {
                const char c = line[at++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (at < line.size() && (line[at] == '"' || line[at] == '\\')) {
                        word.text += line[at++];
                        continue;
                    }
                    result.error = "expected \\\" or \\\\ after a backslash in a quoted word";
                    return result;
                }
                word.text += c;
            }
            if (!closed) {
                result.error = "expected a closing quote";
                return result;
            }
            if (at < line.size() && !isSpace(line[at])) {
                result.error = "expected a space after the closing quote";
                return result;
            }
        } else {
            // Backslashes are plain characters in a bare word: a\b keeps its one backslash.
            while (at < line.size() && !isSpace(line[at])) {
                if (line[at] == '"') {
                    result.error = "expected a space before the quote in '" + word.text + "\"'";
                    return result;
                }
                word.text += line[at++];
            }
        }
        result.words.push_back(std::move(word));
    }
}

std::string spell(const Word& word) {
    // Written bare, an empty word would vanish and a leading # would start a comment.
    bool needsQuotes = word.quoted || word.text.empty() || word.text.front() == '#';
    for (const char c : word.text) needsQuotes = needsQuotes || isSpace(c) || c == '"';
    if (!needsQuotes) return word.text;
    std::string text = "\"";
    for (const char c : word.text) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    return text + '"';
}

}  // namespace engine::scenario
