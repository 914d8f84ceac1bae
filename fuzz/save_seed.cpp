// Writes save files for the save-open fuzz target to start from: each is a real store's file
// after a few flushes and a close. Usage: save_seed FOLDER
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/settings/save_store.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 2) {
        std::cerr << "usage: save_seed FOLDER\n";
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    const std::vector<std::vector<engine::SaveStore::Change>> saves{
        {{"money", 42}},
        {{"money", 1500}, {"diamond", 3}, {"car1", 1}, {"name", std::string("Player")}},
        {{"money", 0}, {"lastDaily", std::string("2026-12-24T10:00:00Z")}, {"volume", 7}},
    };
    for (std::size_t i = 0; i < saves.size(); ++i) {
        const fs::path dir = fs::temp_directory_path() / ("cityline-save-seed-" + std::to_string(i));
        fs::remove_all(dir);
        std::vector<std::string> problems;
        auto store = engine::SaveStore::open(dir, problems);
        std::string error;
        if (!store || !store->write(saves[i], error) || !store->close(error)) {
            std::cerr << "save_seed: " << error << '\n';
            return 1;
        }
        fs::copy_file(engine::SaveStore::fileIn(dir), out / ("save" + std::to_string(i) + ".db"), fs::copy_options::overwrite_existing);
        fs::remove_all(dir);
    }
    return 0;
}
