#pragma once
// Helpers shared by the stored-settings tests: a fresh temporary save folder and a log that keeps
// its lines.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/temp_folder.hpp"
#include "platform/services.hpp"

namespace engine::testing {

using TempDir = engine::TempFolder;

class RecordingLog final : public platform::Log {
public:
    void info(std::string_view text) override { infos.emplace_back(text); }
    void error(std::string_view text) override { errors.emplace_back(text); }

    std::vector<std::string> infos;
    std::vector<std::string> errors;
};

inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Size of a file, 0 if it does not exist.
inline std::uintmax_t sizeOrZero(const std::filesystem::path& file) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
}

}  // namespace engine::testing
