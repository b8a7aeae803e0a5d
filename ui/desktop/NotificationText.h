#pragma once
// What the desktop notification says about lines that arrived: the newest one as the history
// shows it, and how many more came with it.
#include <QString>
#include <cstddef>
#include <string_view>

#include "chat/HistoryChange.h"

namespace ui {

struct ArrivedLines {
    QString newest;         // the newest line, ready for the screen
    std::size_t count = 0;  // how many lines arrived, the newest included
};

// The longest piece of a line a notification shows, in characters: enough for any message a
// person types; a longer line is cut there and ends with an ellipsis.
constexpr std::size_t kNoticeLineLength = 300;

// The lines a read of `history` brought, as `change` says it changed. A text replaced whole has
// no telling which lines are new: its last line stands for them. No line at all: count 0.
ArrivedLines LinesArrived(std::string_view history, const chat::HistoryChange& change);

// The Windows-1251 line for the screen, cut at kNoticeLineLength characters; control bytes and
// NUL become the replacement character, as nothing in a notification can show them.
QString NoticeLine(std::string_view cp1251Line);

// The notification's body: the newest line, then "+N" on a line of its own for the N others.
QString NoticeBody(const ArrivedLines& lines);

}  // namespace ui
