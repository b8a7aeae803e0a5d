#include "ui/ErrorBox.h"

#include <QMessageBox>

#include "ui/ProgramTitle.h"

namespace ui {

QString ErrorBoxText(std::string_view utf8Message)
{
    QString text =
        QString::fromUtf8(utf8Message.data(), static_cast<qsizetype>(utf8Message.size()));
    if (!utf8Message.empty() && static_cast<unsigned char>(utf8Message.back()) > '.')
        text += QLatin1Char('.');
    return text;
}

void ShowErrorBox(QWidget* owner, std::string_view utf8Message)
{
    const QString title = ProgramTitle();
    const QString text = ErrorBoxText(utf8Message);
    // A box owned by the main window stays above it, also while that window keeps on top of
    // the others.
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok,
                    owner != nullptr && owner->isVisible() ? owner : nullptr);
    // Messages quote file names and the system's words: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace ui
