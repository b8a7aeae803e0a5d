#include "ui/history/HistoryBoundaries.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "ui/history/HistoryCharacters.h"
#include "ui/history/HistoryMarks.h"

namespace ui {
namespace {

// The rules look at a few characters on either side of a place; this many is ample.
constexpr std::size_t kContext = 16;

QString Piece(std::string_view text, std::size_t from, std::size_t to)
{
    QString piece(static_cast<qsizetype>(to - from), Qt::Uninitialized);
    for (std::size_t i = from; i < to; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        piece[static_cast<qsizetype>(i - from)] =
            IsMarked(c) ? QChar(char16_t(0x2400 + c)) : HistoryCharacter(c);
    }
    return piece;
}

// Letters and digits of Windows-1251: no line may wrap between two of them.
bool IsLetterOrDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           c >= 0xC0 || c == 0xA8 || c == 0xB8;
}

}  // namespace

std::size_t LastLineBreak(std::string_view text, std::size_t lineStart, std::size_t lineEnd,
                          std::size_t begin, std::size_t at)
{
    // A run of letters and digits (a pasted blob) has no place to wrap: no need to ask.
    bool plain = true;
    for (std::size_t i = begin; i <= at && plain; ++i)
        plain = IsLetterOrDigit(static_cast<unsigned char>(text[i]));
    if (plain) return begin;

    const std::size_t from = begin - std::min(begin - lineStart, kContext);
    const std::size_t to = std::min(lineEnd, at + kContext);
    const QString piece = Piece(text, from, to);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, piece);
    finder.setPosition(static_cast<qsizetype>(at - from) + 1);
    const qsizetype found = finder.toPreviousBoundary();
    if (found < 0) return begin;
    return std::max(begin, from + static_cast<std::size_t>(found));
}

Segment WordSegment(std::string_view text, std::size_t lineStart, std::size_t lineEnd,
                    std::size_t at)
{
    // Look in a piece around the byte, twice as wide each time the stretch reaches an edge of the
    // piece that is not an edge of the line.
    for (std::size_t reach = 64;; reach *= 2) {
        const std::size_t from = at - std::min(at - lineStart, reach);
        const std::size_t to = std::min(lineEnd, at + 1 + reach);
        const QString piece = Piece(text, from, to);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, piece);
        finder.setPosition(static_cast<qsizetype>(at - from) + 1);
        const qsizetype before = finder.toPreviousBoundary();
        finder.setPosition(static_cast<qsizetype>(at - from));
        const qsizetype after = finder.toNextBoundary();
        const bool cutBefore = before <= 0 && from > lineStart;
        const bool cutAfter = (after < 0 || after >= piece.size()) && to < lineEnd;
        if ((!cutBefore && !cutAfter) || (from == lineStart && to == lineEnd)) {
            Segment segment;
            segment.begin = from + static_cast<std::size_t>(std::max<qsizetype>(0, before));
            segment.end = after < 0 ? to : from + static_cast<std::size_t>(after);
            return segment;
        }
    }
}

}  // namespace ui
