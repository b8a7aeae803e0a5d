#include "chat/HistoryCopy.h"

#include <utility>

#include "chat/HistoryText.h"

namespace chat {

std::unique_ptr<ReadBuffers> HistoryCopy::TakeIn(HistoryReading& found)
{
    if (!found.unlockedFile.empty()) unlockedFile_ = found.unlockedFile;
    if (found.opened) ++reads_;
    if (found.openedAt) lastOpened_ = found.openedAt;
    if (found.reading) {
        TakeReading(*found.reading, found.caret, *found.buffers);
        found.reading.reset();  // its views may now lie in the text
        known_.reset();
        if (found.identity) known_ = KnownFile{*found.identity, found.sizeAtOpen, found.times};
        // A whole read has seen every byte: the sampled checks begin their time again.
        if (found.whole) {
            sampling_.clock = found.at;
            sampling_.owed = 0;
        }
        if (found.sampling) sampling_ = *found.sampling;
    }
    return std::move(found.buffers);
}

void HistoryCopy::ReplaceHistory(std::string_view line)
{
    // The text always shows as it stands, even should the line hold a break of its own.
    std::string shown;
    ShownHistoryText(line, shown);
    if (text_ == shown) return;
    // No file's bytes are kept for it: a file that does not begin with it is compared the long way.
    // The old text's memory goes with it.
    text_.swap(shown);
    known_.reset();  // the file is not known to hold it
    source_.reset();
    ++replacements_;
    caret_ = HistoryChange::Caret::Start;
}

std::size_t HistoryCopy::HeldSize() const
{
    return source_ ? static_cast<std::size_t>(source_->Size()) : text_.size();
}

std::string_view HistoryCopy::HeldLast() const
{
    if (source_) return source_->Last();
    return std::string_view(text_).substr(TickReadStart(text_.size()));
}

bool HistoryCopy::HeldAre(std::size_t at, std::string_view bytes, char before) const
{
    if (source_) return source_->Shows(at, bytes, before, text_);
    return bytes == std::string_view(text_).substr(at, bytes.size());
}

void HistoryCopy::TakeReading(const Reading& reading, HistoryChange::Caret caret,
                              ReadBuffers& buffers)
{
    if (reading.fromTail) {
        TakeTailReading(reading, caret, buffers);
        return;
    }
    switch (reading.kind) {
    case Reading::Kind::Same: break;
    case Reading::Kind::Tail:
        ExtendText(reading, reading.asIs, buffers);
        caret_ = caret;
        break;
    case Reading::Kind::Whole:
        ReplaceText(reading, buffers);
        ++replacements_;
        caret_ = caret;
        break;
    }
    if (reading.asIs) {
        source_.reset();
    } else {
        if (!source_) source_.emplace();
        std::swap(*source_, buffers.source);
    }
}

// The held bytes grow by the tail read, whether or not the text does (an LF that completes a CR
// held shows nothing new). While they show as they stand they are the text itself; the first
// lone break makes them a record of their own, taken from the text before it grows.
void HistoryCopy::TakeTailReading(const Reading& reading, HistoryChange::Caret caret,
                                  ReadBuffers& buffers)
{
    const bool asIs = !source_ && reading.asIs;
    if (!asIs) {
        if (!source_) source_ = HeldSource::Of(text_);
        source_->Extend(reading.rawAdded);
    }
    if (reading.kind == Reading::Kind::Tail) {
        ExtendText(reading, asIs, buffers);
        caret_ = caret;
    }
}

// When the raw buffer holds the whole new text, it becomes the text: adding the tail to the text
// instead could need room for a second copy of a long history. The old text's buffer becomes the
// spare one for the next read.
void HistoryCopy::ExtendText(const Reading& reading, bool asIs, ReadBuffers& buffers)
{
    if (reading.rawIsText || (asIs && reading.size == buffers.raw.size()))
        text_.swap(buffers.raw);
    else if (text_.empty() && reading.added.size() == reading.size)
        ReplaceText(reading, buffers);  // the first read: no copy of a whole history
    else
        text_.append(reading.added);
}

void HistoryCopy::ReplaceText(const Reading& reading, ReadBuffers& buffers)
{
    if (reading.rawIsText)
        text_.swap(buffers.raw);
    else if (reading.added.data() == buffers.shown.data() &&
             reading.added.size() == buffers.shown.size())
        text_.swap(buffers.shown);
    else
        text_.assign(reading.added);
}

}  // namespace chat
