#pragma once
// The error box: how a failure reaches the user. A modal message box with a stop icon and one
// "OK" button, captioned with the program's title; while it is open the program's other windows
// take no input.
#include <QString>
#include <string_view>

class QWidget;

namespace ui {

// The box's text for a failure message (UTF-8, platform/Failure.h): the message with "." added
// when its last byte sorts after "." in byte order, so a message ending in a letter reads as a
// sentence and one ending in "." or ")" is left alone. Every character beyond ASCII ends in a byte
// past the dot, in UTF-8 as in Windows-1251, so the rule gives the same answer in either.
QString ErrorBoxText(std::string_view utf8Message);

// Shows the box over `owner` (or centred on the screen when it is null or hidden) and returns when
// the user has closed it.
void ShowErrorBox(QWidget* owner, std::string_view utf8Message);

}  // namespace ui
