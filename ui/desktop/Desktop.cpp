#include "ui/desktop/Desktop.h"

#include <QApplication>

#include "Unit2.h"
#include "ui/ErrorBox.h"
#include "ui/FirstRunMessage.h"

namespace ui {

void Desktop::ShowErrorBox(QWidget* owner, std::string_view utf8Message)
{
    ui::ShowErrorBox(owner, utf8Message);
}

void Desktop::ShowFirstRunMessage() { ui::ShowFirstRunMessage(); }

void Desktop::OpenAbout(QWidget& owner)
{
    if (Form2 != nullptr) Form2->ShowModal(&owner);
}

// Without a time limit: the entry stays marked until the user activates the window.
void Desktop::AskAttention(QWidget& window) { QApplication::alert(&window); }

} // namespace ui
