#pragma once
// A one-line field holds one line. Text that reaches it with line breaks or NUL bytes in it (a
// paste, a drop, an input method, a text set by the program) has every line break (CR LF, a lone
// CR, a lone LF) made one space and every NUL dropped, by the rule the chat core applies to the
// lines it writes (platform::OneLine): what the field shows is what will be sent or saved.
class QLineEdit;

namespace ui {

// Keeps `field` to one line from now on, for as long as it lives.
void KeepOneLine(QLineEdit& field);

}  // namespace ui
