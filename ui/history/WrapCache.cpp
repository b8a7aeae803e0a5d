/*
 * Finds or creates a line's wrapping by its start byte, emptying everything once a bound is
 * reached.
 */
#include "ui/history/WrapCache.h"

#include <iterator>

namespace ui {

WrappedLine& WrapCache::Line(std::size_t lineStart)
{
    const auto found = lines_.find(lineStart);
    if (found != lines_.end()) return found->second;
    if (lines_.size() >= kMaxLines || starts_ >= kMaxStarts) Clear();
    // Counts the 0 a new line's starts begin with, so that ForgetFrom can subtract the full size.
    starts_ += 1;
    return lines_[lineStart];
}

void WrapCache::ForgetFrom(std::size_t lineStart)
{
    for (auto line = lines_.begin(); line != lines_.end();) {
        if (line->first >= lineStart) {
            starts_ -= line->second.starts.size();
            line = lines_.erase(line);
        } else {
            ++line;
        }
    }
}

void WrapCache::Clear()
{
    lines_.clear();
    starts_ = 0;
}

}  // namespace ui
