/*
 * Forwards the window's requests to free functions, QApplication and the About callback; the only
 * state built up here is the Notifier, made once and reused so that its count survives between
 * arrivals.
 */
#include "ui/desktop/Desktop.h"

#include <QApplication>
#include <utility>

#include "ui/ErrorBox.h"
#include "ui/FirstRunMessage.h"
#include "ui/ProgramTitle.h"
#include "ui/desktop/Notifier.h"

namespace ui {

Desktop::Desktop(std::function<void(QWidget& owner)> openAbout) : openAbout_(std::move(openAbout))
{
}
// Defined here because the unique_ptr's deleter needs Notifier complete.
Desktop::~Desktop() = default;

void Desktop::ShowErrorBox(QWidget* owner, std::string_view utf8Message)
{
    // Qualified: the plain name would call this member again.
    ui::ShowErrorBox(owner, utf8Message);
}

void Desktop::ShowFirstRunMessage() { ui::ShowFirstRunMessage(); }

void Desktop::OpenAbout(QWidget& owner)
{
    if (openAbout_) openAbout_(owner);
}

// Without a time limit: the entry stays marked until the user activates the window.
void Desktop::AskAttention(QWidget& window) { QApplication::alert(&window); }

void Desktop::NotifyArrival(QWidget& window, const ArrivedLines& lines)
{
    if (!notifier_) notifier_ = std::make_unique<Notifier>(ProgramTitle());
    notifier_->Show(window, lines);
}

}  // namespace ui
