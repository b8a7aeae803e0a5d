#pragma once
// A fresh temporary folder for one test, removed with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

class TempDir {
public:
    TempDir()
    {
        // A name nobody has, made by this test alone (create_directory reports one that was there).
        static constexpr char kSymbols[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::mt19937_64 generator{std::random_device{}()};
        std::uniform_int_distribution<std::size_t> pick(0, sizeof kSymbols - 2);
        for (int tries = 0; tries < 100; ++tries) {
            std::string name = "korvel-test-";
            for (int i = 0; i < 8; ++i) name += kSymbols[pick(generator)];
            path_ = std::filesystem::temp_directory_path() / name;
            if (std::filesystem::create_directory(path_)) return;
        }
        throw std::runtime_error("no fresh temporary folder");
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder as a history Path text: with its trailing separator.
    std::string Slash() const { return path_.string() + "/"; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(File(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};
