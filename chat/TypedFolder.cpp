/*
 * Compares the two spellings of the folder afresh on each call, falling back to `Path` when
 * `typedPath` is empty, and adds no separator before the file name.
 */
#include "chat/TypedFolder.h"

#include "platform/CodePage.h"
#include "platform/FilePaths.h"

namespace chat {

std::string TypedFolder(const MainFields& fields)
{
    if (!fields.typedPath.empty() && platform::Utf8ToCp1251(fields.typedPath) == fields.Path)
        return fields.typedPath;
    return platform::Cp1251ToUtf8(fields.Path);
}

std::string LocalHistoryFileName(const MainFields& fields)
{
    return platform::MapUtf8ToLocalPath(TypedFolder(fields) + "QLX_file.txt");
}

}  // namespace chat
