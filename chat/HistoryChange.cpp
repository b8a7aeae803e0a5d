#include "chat/HistoryChange.h"

namespace chat {

// A text is only ever replaced whole or extended at its end, so the marks tell the change: any
// replacement in between leaves nothing of the old text for sure, and without one the old text
// is the new one's beginning.
HistoryChange ChangeBetween(const HistoryMark& before, const HistoryMark& after,
                            HistoryChange::Caret caret)
{
    HistoryChange change;
    change.redraw = after.reads != before.reads;
    if (after.replacements != before.replacements) {
        change.kind = HistoryChange::Kind::Replaced;
    } else if (after.size != before.size) {
        change.kind = HistoryChange::Kind::Extended;
        change.keptBytes = before.size;
    }
    if (change.kind != HistoryChange::Kind::None) change.caret = caret;
    return change;
}

}  // namespace chat
