#pragma once
// Whole files written and read back by the tests, byte for byte.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline void WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
