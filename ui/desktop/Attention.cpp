/*
 * Weighs what a history read changed against the window's state, then marks the taskbar entry and
 * hands the desktop the lines to tell of.
 */
#include "ui/desktop/Attention.h"

#include <QWidget>

#include "ui/desktop/Desktop.h"
#include "ui/desktop/NotificationText.h"

namespace ui {

bool WantsAttention(chat::HistoryChange::Kind change, bool minimised, bool active)
{
    if (change == chat::HistoryChange::Kind::None) return false;
    return minimised || !active;
}

void AskAttentionForNewLines(Desktop& desktop, QWidget& window, const chat::HistoryChange& change,
                             std::string_view history)
{
    if (!WantsAttention(change.kind, window.isMinimized(), window.isActiveWindow())) return;
    desktop.AskAttention(window);
    const ArrivedLines lines = LinesArrived(history, change);
    // A replaced text without a last line still marks the entry, but leaves nothing to notify of.
    if (lines.count > 0) desktop.NotifyArrival(window, lines);
}

}  // namespace ui
