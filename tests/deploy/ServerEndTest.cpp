// On a file system served from elsewhere, an append lands at the end the server's file has, not
// at the end this computer last saw: another computer that shortened the file in between leaves
// no gap of NUL bytes before the line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "faultfs/FaultFs.h"
#include "support/Files.h"
#include "platform/LockedFile.h"

namespace {

void WriteFile(const std::string& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

TEST(ServerEnd, AnAppendAfterTheServersFileWasShortenedLeavesNoGap)
{
    if (const std::string why = faultfs::FaultFs::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    faultfs::FaultFs fs;
    const std::string onServer = fs.Real().string() + "/QLX_file.txt";
    WriteFile(onServer, "a long line from before\r\n");

    const platform::LockedFile file =
        platform::LockedFile::OpenForWrite(fs.InMount("QLX_file.txt"));
    std::string seen;
    file.ReadAll(seen);
    WriteFile(onServer, "short\r\n");  // another computer rewrites the file, shorter
    file.Append("mine\r\n");

    EXPECT_EQ(ReadFile(onServer), "short\r\nmine\r\n");
}
