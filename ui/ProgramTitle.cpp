/*
 * Cuts a title out of a file name, and keeps the running program's title after the first call.
 */
#include "ui/ProgramTitle.h"

#include "platform/ProgramFolder.h"

namespace ui {

QString TitleFromFileName(const QString& fileName)
{
    // Without a separator both searches give -1, so the name is taken from index 0.
    const qsizetype folderEnd =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    QString title = fileName.mid(folderEnd + 1);
    if (const qsizetype dot = title.indexOf(QLatin1Char('.')); dot >= 0) title.truncate(dot);
    return title.left(1) + title.mid(1).toLower();
}

QString ProgramTitle()
{
    static const QString title =
        TitleFromFileName(QString::fromStdString(platform::ProgramFileName()));
    return title;
}

}  // namespace ui
