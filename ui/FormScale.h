#pragma once
// A window designed at 96 pixels per inch, laid out anew for a screen of another density the way
// the original window library did it: the window font's height follows the density, and when
// text in that font is then taller or shorter than in the design, the client size and every
// control's position, size and font follow the text height. Pictures keep their natural size.
#include <QRect>
#include <QSize>
#include <QString>

namespace ui {

class FormScale {
public:
    // `textHeight` is the height of text in the window font at `fontHeight`, against
    // `designedTextHeight` in the design.
    FormScale(int fontHeight, int textHeight, int designedTextHeight);

    // The window font's character height in pixels.
    int FontHeight() const { return fontHeight_; }
    bool Scales() const { return textHeight_ != designedTextHeight_; }

    // A designed length: a font height, or the client size.
    int operator()(int designed) const;
    QSize operator()(QSize designed) const;
    // A control's place: its edges are scaled, so controls that touched still touch.
    QRect operator()(const QRect& designed) const;

private:
    int fontHeight_;
    int textHeight_;
    int designedTextHeight_;
};

// The scale for a window whose font is the Windows `family` at `designedFontHeight` pixels, in
// which text was `designedTextHeight` pixels high at 96 pixels per inch, on a screen of `dpi`.
// The text height is measured with the installed substitute for the family, relative to that
// substitute's own height at the designed size: the substitute's text is not exactly as high
// as the Windows font's, and a 96 dpi screen must still get the window exactly as designed.
FormScale ScaleForDensity(int dpi, const QString& family, int designedFontHeight,
                          int designedTextHeight);

}  // namespace ui
