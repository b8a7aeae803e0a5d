#pragma once
// The program's title, shown as the caption of the error boxes and dialogs and in the taskbar:
// the executable's file name cut at its first ".", every character after the first in lower case.
#include <QString>

namespace ui {

// The title made from a file name, with or without its folder ("/" and "\" both end a folder).
QString TitleFromFileName(const QString& fileName);

// The title of the running executable.
QString ProgramTitle();

}  // namespace ui
