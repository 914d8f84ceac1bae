#pragma once
// The engine's log: every line with its level, frame number and game time. Tests read the lines;
// the command prints them as they come.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.hpp"

namespace engine {

enum class LogLevel { Info, Error };

struct LogLine {
    LogLevel level;
    std::string text;
    std::int64_t frame;
    double gameTime;
};

class EngineLog final : public platform::Log {
public:
    void info(std::string_view text) override { add(LogLevel::Info, text); }
    void error(std::string_view text) override { add(LogLevel::Error, text); }

    const std::vector<LogLine>& lines() const { return lines_; }
    // Called with each line as it is written (the command prints them).
    void setSink(std::function<void(const LogLine&)> sink) { sink_ = std::move(sink); }
    void setClock(const std::int64_t* frame, const double* gameTime) {
        frame_ = frame;
        gameTime_ = gameTime;
    }

    bool has(std::string_view text) const;
    std::size_t count(std::string_view text) const;
    // Error lines that contain `part`.
    bool errorContains(std::string_view part) const;
    std::size_t errorCount() const;

private:
    void add(LogLevel level, std::string_view text);

    std::vector<LogLine> lines_;
    std::function<void(const LogLine&)> sink_;
    const std::int64_t* frame_ = nullptr;
    const double* gameTime_ = nullptr;
};

// Lines of `lines` with exactly `text`, and whether an error line contains `part`.
std::size_t countLines(const std::vector<LogLine>& lines, std::string_view text);
bool anyErrorContains(const std::vector<LogLine>& lines, std::string_view part);

// "[frame 12, 0.20 s] error: text", as the command prints a line.
std::string formatLogLine(const LogLine& line);

}  // namespace engine
