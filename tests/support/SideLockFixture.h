#pragma once
// A fresh folder with a history's side lock to look at or to leave behind, for the side lock's
// tests on either system (tests/platform/SideLockTest.cpp, tests/win32/Win32SideLockTest.cpp).
#include "platform/SideLock.h"

#include "support/FailureOf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class SideLockFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.File("QLX_file.txt");
    std::string lock = path + ".korvel-lock";

    // A lock as its holder leaves it: the folder, and in it the file that names the holder.
    void WriteLock(const std::string& text) const
    {
        std::filesystem::create_directory(lock);
        std::ofstream(lock + "/holder.txt", std::ios::binary | std::ios::trunc) << text;
    }
    std::string LockText() const
    {
        std::ifstream in(lock + "/holder.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    int TakeError(std::chrono::milliseconds wait, std::chrono::milliseconds stale) const
    {
        return ErrorOf([&] { platform::SideLock::Take(path, wait, stale); });
    }
};
