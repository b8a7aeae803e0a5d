/*
 * Decodes Windows-1251 paths to UTF-8, then leaves the mapping to MapUtf8ToLocalPath.
 */
#include "platform/FilePaths.h"

#include "platform/CodePage.h"

namespace platform {

std::string MapToLocalPath(std::string_view cp1251Path)
{
    return MapUtf8ToLocalPath(Cp1251ToUtf8(cp1251Path));
}

}  // namespace platform
