// Which message a failed step of a file operation shows.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/FileFailures.h"
#include "platform/FilePaths.h"

namespace {

using platform::FileStep;

TEST(FileFailures, EachStepShowsItsMessage)
{
    const std::string file = "/srv/chat/QLX_file.txt";
    const std::string path = platform::AbsolutePath(file);
    struct Row {
        FileStep step;
        int error;
        std::string message;
    };
    const Row rows[] = {
        {FileStep::Open, ENOENT, "Cannot open file \"" + path + "\". No such file or directory"},
        {FileStep::Create, EACCES, "Cannot create file \"" + path + "\". Permission denied"},
        {FileStep::Write, ENOSPC, "Stream write error"},
        {FileStep::Write, EIO, "Stream write error"},
        // A write that the server refused because another computer holds the file is busy, as
        // the open would have been: nothing of it stays, and it may be tried again.
        {FileStep::Write, EBUSY, "Cannot create file \"" + path + "\". Device or resource busy"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(platform::FileStepFailure(row.step, file, row.error).what(), row.message)
            << "step " << static_cast<int>(row.step) << ", errno " << row.error;
    }
}

}  // namespace
