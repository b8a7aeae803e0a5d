#pragma once
// The message shown at the first start, when there are no settings yet: a small dialog centred on
// the screen, captioned with the program's title, with no icon and one "OK" button that Enter and
// Esc press too.
#include <QString>
#include <functional>

namespace ui {

void ShowFirstRunMessage();

// When set, ShowFirstRunMessage hands the caption and text here instead of opening the dialog.
extern std::function<void(const QString& title, const QString& text)> ShowFirstRunMessageHook;

} // namespace ui
