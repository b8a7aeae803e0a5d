#pragma once
// The labels and buttons were sized to their texts in the Windows fonts. The installed substitutes
// set some texts a pixel or two wider, which would cut off their last letter. Such a control's
// font is narrowed, a percent of width at a time, until the text's ink fits: the same face at the
// same height, just condensed. Texts that fit keep their font as it is.
class QString;
class QWidget;

namespace ui {

// Narrows `control`'s font until `text`, drawn from x 0, has all its ink within `width` pixels
// (and advances no further). Stops at 85 % of the width, which no substitute needs.
void NarrowToFit(QWidget& control, const QString& text, int width);

}  // namespace ui
