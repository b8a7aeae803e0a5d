#pragma once
// The taskbar's call for attention: when lines from another computer arrive while the user is
// looking elsewhere, the program's taskbar entry asks to be looked at, the way the desktop shows
// it (on X11 the window's urgency hint; the desktop clears it when the window is activated).
// Nothing of the window itself changes. The same arrivals show in the desktop's notification
// (Notifier.h), with the newest line.
//
// Only a refresh tick asks, and only when its read of the history file brought new content: the
// user's own sends, session markers and clears run through other operations, and the tick after
// one of them finds the file as that operation left it.

#include <string_view>

#include "chat/HistoryChange.h"

class QWidget;

namespace ui {

class Desktop;

// Whether a read that changed the history text as `change` says asks for attention, for a window
// in the given state. A window in front of the user and active needs no call: the user sees the
// lines arrive.
bool WantsAttention(chat::HistoryChange::Kind change, bool minimised, bool active);

// Asks `desktop` for attention on `window`'s taskbar entry, and notifies it of the lines that
// arrived, when WantsAttention says so. Run by the refresh tick with what its read changed in
// `history`. A window that is active costs nothing here.
void AskAttentionForNewLines(Desktop& desktop, QWidget& window, const chat::HistoryChange& change,
                             std::string_view history);

}  // namespace ui
