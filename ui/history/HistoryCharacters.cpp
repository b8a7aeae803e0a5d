/*
 * Turns Windows-1251 bytes into the characters shown, through a table of 256 entries that is built
 * on first use and only read afterwards. HistoryScreenText looks up byte after byte and folds line
 * breaks on the way.
 */
#include "ui/history/HistoryCharacters.h"

#include <array>
#include <string>

#include "platform/CodePage.h"

namespace ui {
namespace {

std::array<QChar, 256> BuildHistoryCharacters()
{
    std::array<QChar, 256> characters;
    for (int byte = 1; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const std::string utf8 = platform::Cp1251ToUtf8(std::string_view(&c, 1));
        const QString shown = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        // Exactly one character must come out for each byte, so a conversion that gives none or
        // several falls back to the replacement character.
        characters[byte] = shown.size() == 1 ? shown[0] : QChar(QChar::ReplacementCharacter);
    }
    characters[0] = QChar(kNulMark);
    return characters;
}

}  // namespace

QChar HistoryCharacter(unsigned char byte)
{
    static const std::array<QChar, 256> characters = BuildHistoryCharacters();
    return characters[byte];
}

QString HistoryScreenText(std::string_view cp1251)
{
    QString shown(static_cast<qsizetype>(cp1251.size()), Qt::Uninitialized);
    QChar* out = shown.data();
    for (std::size_t i = 0; i < cp1251.size(); ++i) {
        if (cp1251[i] == '\r' && i + 1 < cp1251.size() && cp1251[i + 1] == '\n') {
            *out++ = QLatin1Char('\n');
            ++i;
        } else {
            *out++ = HistoryCharacter(static_cast<unsigned char>(cp1251[i]));
        }
    }
    // Room was made for one character a byte; a, CR, LF, b fills three of four, and the rest is
    // cut.
    shown.truncate(out - shown.data());
    return shown;
}

}  // namespace ui
