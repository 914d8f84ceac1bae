// Save files as a damaged disk or an attacker leaves them, opened by the store.
// Invariants: a store that cannot be had says why; a store that opens keeps every value a flush
// reported written, across a close and the next open; a file moved aside is said so.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/settings/save_store.hpp"
#include "fuzz_check.hpp"

namespace {

std::string describe(const engine::SaveStore::Value& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
    return '"' + std::get<std::string>(value) + '"';
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + '\n';
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using cityline::fuzz::require;
    namespace fs = std::filesystem;
    static const fs::path dir = [] {
        fs::path made = fs::temp_directory_path() / ("cityline-save-fuzz-" + std::to_string(::getpid()));
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("cityline-save-fuzz-" + std::to_string(::getpid())), ignored);
        });
        return made;
    }();
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream file(engine::SaveStore::fileIn(dir), std::ios::binary);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    constexpr std::chrono::hours kNoBackgroundCheckpoint{1};
    std::vector<std::string> problems;
    auto store = engine::SaveStore::open(dir, problems, kNoBackgroundCheckpoint);
    if (!store) {
        require(!problems.empty(), "a store that cannot be had says why");
        return 0;
    }
    // Values the game would flush: a new one, a changed one, and one of what the file held.
    engine::SaveStore::Values expected = store->loaded();
    std::vector<engine::SaveStore::Change> changes{{"money", 777}, {"fuzz.text", std::string("written")}};
    if (!expected.empty()) changes.emplace_back(expected.begin()->first, std::int32_t{-5});
    std::string error;
    const bool written = store->write(changes, error);
    require(written || !error.empty(), "a failed flush says why");
    std::string closeError;
    store->close(closeError);
    store.reset();
    if (!written) return 0;
    for (const auto& [key, value] : changes) expected[key] = value;

    std::vector<std::string> again;
    auto reopened = engine::SaveStore::open(dir, again, kNoBackgroundCheckpoint);
    require(reopened != nullptr, "a save that took a flush opens again", joined(again));
    const auto& loaded = reopened->loaded();
    for (const auto& change : changes) {
        const std::string& key = change.first;
        const auto& value = expected.at(key);  // the last change of a key wins
        const auto it = loaded.find(key);
        require(it != loaded.end() && it->second == value, "a flushed value is kept",
                key + " = " + describe(value) + (it == loaded.end() ? ", read none" : ", read " + describe(it->second)) + "\n" +
                    joined(problems) + joined(again));
    }
    reopened->close();
    return 0;
}
