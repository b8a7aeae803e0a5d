/*
 * Turns a change of the history into the newest line and a count, and these into the
 * notification's text.
 */
#include "ui/desktop/NotificationText.h"

#include <string>

#include "platform/CodePage.h"
#include "text/NewLines.h"

namespace ui {

ArrivedLines LinesArrived(std::string_view history, const chat::HistoryChange& change)
{
    using Kind = chat::HistoryChange::Kind;
    if (change.kind == Kind::None) return {};
    if (change.kind == Kind::Replaced) {
        const std::string_view last = text::LastLineOf(history);
        if (last.empty()) return {};
        return {NoticeLine(last), 1};
    }
    // The clamp keeps substr from throwing when keptBytes lies past the end; the rest is then
    // empty and counts no lines.
    const text::NewLines lines =
        text::LinesOf(history.substr(std::min(change.keptBytes, history.size())));
    if (lines.count == 0) return {};
    return {NoticeLine(lines.newest), lines.count};
}

QString NoticeLine(std::string_view cp1251Line)
{
    // Cut while still Windows-1251, one byte per character: a cut in the UTF-8 could split one.
    const bool cut = cp1251Line.size() > kNoticeLineLength;
    std::string bytes(cp1251Line.substr(0, kNoticeLineLength));
    QString line = QString::fromStdString(platform::Cp1251ToUtf8(bytes));
    for (QChar& c : line)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t')) c = QChar::ReplacementCharacter;
    if (cut) line += QChar(0x2026);
    return line;
}

QString NoticeBody(const ArrivedLines& lines)
{
    // Covers 0 as well, where the unsigned subtraction below would wrap; 4 lines give "+3".
    if (lines.count <= 1) return lines.newest;
    return lines.newest + QStringLiteral("\n+") + QString::number(lines.count - 1);
}

}  // namespace ui
