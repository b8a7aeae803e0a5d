#pragma once
// The message shown at the first start, when there are no settings yet: a small dialog centred on
// the screen, captioned with the program's title, with no icon and one "OK" button that Enter and
// Esc press too.

#include <QString>

namespace ui {

QString FirstRunMessageText();
void ShowFirstRunMessage();

}  // namespace ui
