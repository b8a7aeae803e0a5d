/*
 * Converts between Windows-1251 bytes and QString, going through UTF-8 in both directions.
 */
#include "ui/ScreenText.h"

#include "platform/CodePage.h"
#include "ui/history/HistoryCharacters.h"

namespace ui {

QString FromCp1251(std::string_view cp1251)
{
    const std::string utf8 = platform::Cp1251ToUtf8(cp1251);
    // The explicit size keeps an embedded NUL from ending the text early; the replacement below
    // needs it still there.
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (cp1251.find('\0') != std::string_view::npos) text.replace(QChar(u'\0'), QChar(kNulMark));
    return text;
}

std::string ToCp1251(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return platform::Utf8ToCp1251(std::string_view(utf8.constData(), utf8.size()));
}

}  // namespace ui
