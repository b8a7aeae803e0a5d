#include "chat/HistoryChange.h"

namespace chat {

// A text is only ever replaced whole or extended at its end, so the marks tell the change: any
// replacement in between leaves nothing of the old text for sure, and without one the old text
// is the new one's beginning.
HistoryChange HistoryChange::Between(const HistoryMark& before, const HistoryMark& after,
                                     Caret caret)
{
    HistoryChange change;
    change.redraw = after.reads != before.reads;
    if (after.replacements != before.replacements) {
        change.kind = Kind::Replaced;
    } else if (after.size != before.size) {
        change.kind = Kind::Extended;
        change.keptBytes = before.size;
    }
    if (change.kind != Kind::None) change.caret = caret;
    return change;
}

} // namespace chat
