#include "ui/FirstRunMessage.h"

#include <QMessageBox>

#include "settings/Settings.h"
#include "ui/ProgramTitle.h"
#include "ui/ScreenText.h"

namespace ui {

std::function<void(const QString& title, const QString& text)> ShowFirstRunMessageHook;

void ShowFirstRunMessage()
{
    const QString title = ProgramTitle();
    const QString text = FromCp1251(settings::kFirstRunMessage);
    if (ShowFirstRunMessageHook) {
        ShowFirstRunMessageHook(title, text);
        return;
    }
    // With a single button, the box takes Esc as that button too.
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace ui
