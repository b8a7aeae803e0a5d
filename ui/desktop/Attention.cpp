/*
 * Asks the desktop for attention when the history changed and the window is minimised or not
 * active; a minimised window asks even if it still counts as active.
 */
#include "ui/desktop/Attention.h"

#include <QWidget>

#include "ui/desktop/Desktop.h"

namespace ui {

bool WantsAttention(chat::HistoryChange::Kind change, bool minimised, bool active)
{
    if (change == chat::HistoryChange::Kind::None) return false;
    return minimised || !active;
}

void AskAttentionForNewLines(Desktop& desktop, QWidget& window, const chat::HistoryChange& change)
{
    if (WantsAttention(change.kind, window.isMinimized(), window.isActiveWindow()))
        desktop.AskAttention(window);
}

} // namespace ui
