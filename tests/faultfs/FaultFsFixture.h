#pragma once
// A test with its own fault file system, skipped where FUSE cannot run; and small file helpers
// for the tests of the file system itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "FaultFs.h"

class FaultFsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = faultfs::FaultFs::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        fs.emplace();
    }

    std::string ReadFile(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteFile(const std::string& path, const std::string& bytes) const
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::optional<faultfs::FaultFs> fs;
};

// An open file that closes itself; Close() reports the close's own error.
class Fd {
public:
    Fd(const std::string& path, int flags, mode_t mode = 0644)
        : fd_(open(path.c_str(), flags, mode))
    {
    }
    ~Fd()
    {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    bool Ok() const { return fd_ >= 0; }
    // 0, or the errno of a failed close.
    int Close()
    {
        const int result = close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};
