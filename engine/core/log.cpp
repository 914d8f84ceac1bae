/*
 * Stamps and stores each line, hands it to the sink if there is one, and answers queries by
 * scanning the stored lines from the start.
 */
#include "engine/core/log.hpp"

#include <cstdio>

namespace engine {

void EngineLog::add(LogLevel level, std::string_view text) {
    // The clock is read as the line is written; until setClock supplies pointers, lines carry
    // frame 0 and time 0.0.
    lines_.push_back(LogLine{level, std::string(text), frame_ ? *frame_ : 0, gameTime_ ? *gameTime_ : 0.0});
    // The sink receives a reference into lines_, which adding another line can invalidate.
    if (sink_) sink_(lines_.back());
}

bool EngineLog::has(std::string_view text) const { return count(text) > 0; }

std::size_t EngineLog::count(std::string_view text) const { return countLines(lines_, text); }

bool EngineLog::errorContains(std::string_view part) const { return anyErrorContains(lines_, part); }

std::size_t countLines(const std::vector<LogLine>& lines, std::string_view text) {
    std::size_t n = 0;
    for (const auto& line : lines) n += line.text == text ? 1 : 0;
    return n;
}

bool anyErrorContains(const std::vector<LogLine>& lines, std::string_view part) {
    for (const auto& line : lines) {
        if (line.level == LogLevel::Error && line.text.find(part) != std::string::npos) return true;
    }
    return false;
}

std::size_t EngineLog::errorCount() const {
    std::size_t n = 0;
    for (const auto& line : lines_) n += line.level == LogLevel::Error ? 1 : 0;
    return n;
}

std::string formatLogLine(const LogLine& line) {
    char prefix[64];
    // snprintf cuts a prefix that would not fit instead of writing past the buffer.
    std::snprintf(prefix, sizeof prefix, "[frame %lld, %.2f s] ", static_cast<long long>(line.frame), line.gameTime);
    return prefix + std::string(line.level == LogLevel::Error ? "error: " : "") + line.text;
}

}  // namespace engine
