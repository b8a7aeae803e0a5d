/*
 * Folds successive changes of the history text into one that covers them all.
 */
#include "chat/MainFields.h"

#include <algorithm>

namespace chat {

void HistoryChange::Note(Kind next, std::size_t kept, Caret where)
{
    if (next == Kind::None) return;
    if (kind == Kind::Replaced || next == Kind::Replaced) {
        kind = Kind::Replaced;
        keptBytes = 0;
    } else if (kind == Kind::Extended) {
        // Only the shorter prefix survived both: 100 then 40 gives 40.
        keptBytes = std::min(keptBytes, kept);
    } else {
        kind = Kind::Extended;
        keptBytes = kept;
    }
    caret = where;
}

} // namespace chat
