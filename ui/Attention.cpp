#include "ui/Attention.h"

#include <QApplication>
#include <QWidget>

namespace ui {

std::function<void(QWidget& window)> AskAttentionHook;

bool WantsAttention(chat::HistoryChange::Kind change, bool minimised, bool active)
{
    if (change == chat::HistoryChange::Kind::None) return false;
    return minimised || !active;
}

void AskAttentionForNewLines(QWidget& window, const chat::HistoryChange& change)
{
    if (!WantsAttention(change.kind, window.isMinimized(), window.isActiveWindow())) return;
    if (AskAttentionHook) {
        AskAttentionHook(window);
        return;
    }
    // Without a time limit: the entry stays marked until the user activates the window.
    QApplication::alert(&window);
}

} // namespace ui
