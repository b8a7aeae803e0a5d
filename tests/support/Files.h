#pragma once
// A whole file's bytes, read without any lock: what a user looking at the file would see.
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}
