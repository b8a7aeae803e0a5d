#include "ui/FirstRunMessage.h"

#include <QMessageBox>

#include "ui/ProgramTitle.h"

namespace ui {

namespace {

// The pair of double quotes is part of the text, which ends without a full stop.
constexpr char kFirstRunText[] =
    "Пожалуйста, введите параметры программы и нажмите \"принять\". ВНИМАНИЕ! Перед созданием "
    "нового файла введите путь и затем нажмите на кнопку очистки файла";

}  // namespace

QString FirstRunMessageText() { return QString::fromUtf8(kFirstRunText); }

void ShowFirstRunMessage()
{
    const QString title = ProgramTitle();
    const QString text = FirstRunMessageText();
    // With a single button, the box takes Esc as that button too.
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace ui
