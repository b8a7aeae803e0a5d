// The history view, on the offscreen platform, held against a plain model of its wrapped lines
// (WrapModel.h). The input builds a history text and a row of edits: lines added at the end, the
// text replaced, the font changed (a real font, or widths made up to reach cases fonts do not),
// the view resized, keys pressed, the view drawn.
//
// After each edit: every visual line, stepped through forward and backward, is the model's; the
// visual line that shows a byte is the model's; the top of the view begins a visual line and the
// lines on screen are the model's from there; the caret lies in the text, never inside a CR LF,
// and after a key it is on screen; characters and bytes convert both ways.
#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cstdint>
#include <string>

#include "Check.h"
#include "WrapModel.h"
#include "ui/history/HistoryCharacters.h"
#include "ui/history/HistoryView.h"
#include "ui/ScreenText.h"

namespace {

using HistoryChange = ui::HistoryView::Change;

// One application and one view for the whole run, never destroyed: Qt's own globals may be gone
// by the time the process's statics are. Each input starts the view afresh with its own text,
// font and size.
ui::HistoryView& TheView()
{
    static int argc = 1;
    static char name[] = "fuzz_historyview";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* application = new QApplication(argc, argv);
    static ui::HistoryView* view = [] {
        auto* made = new ui::HistoryView;
        made->show();  // a hidden widget learns its size only when it is shown
        return made;
    }();
    (void)application;
    return *view;
}

// A font of `pixels` pixels, taken afresh even when the view had it already (the widths may have
// been made up since).
void SetFont(ui::HistoryView& view, int pixels)
{
    QFont font = view.font();
    font.setPixelSize(pixels + 1);
    view.setFont(font);
    font.setPixelSize(pixels);
    view.setFont(font);
}

// Bytes drawn mostly from a small alphabet, so that words, blanks, tabs, hyphens, slashes and
// line breaks meet often; now and then any byte (NUL, a lone CR or LF).
std::string SomeText(FuzzedDataProvider& input, std::size_t most)
{
    static constexpr char kAlphabet[] = {'a', 'W', '-', '\xe6', ' ', '/', '\t', '\r'};
    std::string text;
    const std::string raw = input.ConsumeRandomLengthString(most);
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte % 16 == 15)
            text += static_cast<char>(byte >> 4 == 0 ? 0 : byte);  // NUL and the high half
        else if (byte % 8 == 7)
            text += "\r\n";
        else
            text += kAlphabet[byte % 8];
    }
    return text;
}

ui::CharWidths SomeWidths(FuzzedDataProvider& input)
{
    ui::CharWidths widths;
    const auto seed = input.ConsumeIntegral<std::uint32_t>();
    const int widest = input.ConsumeIntegralInRange(0, 40 * 64);
    std::uint32_t state = seed | 1;
    for (auto& width : widths.of) {
        state = state * 1103515245u + 12345u;
        width = widest == 0 ? 0 : static_cast<std::int32_t>((state >> 8) % (widest + 1));
    }
    widths.tabStop = input.ConsumeIntegralInRange(0, 100 * 64);
    return widths;
}

bool InsideBreak(const std::string& text, std::size_t byte)
{
    return byte > 0 && byte < text.size() && text[byte - 1] == '\r' && text[byte] == '\n';
}

void Check(ui::HistoryView& view, const std::string& text, FuzzedDataProvider& input)
{
    ui::HistoryLayout& layout = view.Layout();
    const std::int64_t lineWidth = std::int64_t{std::max(0, view.width() - 8)} * 64;
    const std::vector<model::Span> expected = model::Wrap(text, layout.Widths(), lineWidth);

    std::vector<model::Span> forward;
    ui::VisualLine line = layout.At(0);
    do forward.push_back({line.begin, line.end});
    while (layout.Next(line));
    FUZZ_CHECK(forward == expected);
    std::vector<model::Span> backward;
    line = layout.At(text.size());
    do backward.push_back({line.begin, line.end});
    while (layout.Previous(line));
    std::reverse(backward.begin(), backward.end());
    FUZZ_CHECK(backward == expected);

    for (int probe = 0; probe < 4 && !text.empty(); ++probe) {
        const auto byte = input.ConsumeIntegralInRange<std::size_t>(0, text.size());
        if (InsideBreak(text, byte)) continue;
        const ui::VisualLine at = layout.At(byte);
        // The model's visual line that shows it: the last that begins at or before it.
        std::size_t index = 0;
        while (index + 1 < expected.size() && expected[index + 1].begin <= byte) ++index;
        FUZZ_CHECK(at.begin == expected[index].begin && at.end == expected[index].end);
        const std::size_t character = view.CharacterOfByte(byte);
        FUZZ_CHECK(view.ByteOfCharacter(character) == byte);
    }
    FUZZ_CHECK(view.CharacterCount() + layout.Lines().LineCount() - 1 == text.size());

    FUZZ_CHECK(layout.At(view.FirstShownByte()).begin == view.FirstShownByte());
    const QStringList shown = view.VisibleLines();
    std::size_t first = 0;
    while (expected[first].begin != view.FirstShownByte()) ++first;
    for (int i = 0; i < shown.size(); ++i) {
        const model::Span span = expected[first + static_cast<std::size_t>(i)];
        FUZZ_CHECK(shown[i] == ui::HistoryScreenText(std::string_view(text).substr(
                                   span.begin, span.end - span.begin)));
    }
    FUZZ_CHECK(view.Caret() <= text.size() && view.Anchor() <= text.size());
    FUZZ_CHECK(!InsideBreak(text, view.Caret()) && !InsideBreak(text, view.Anchor()));
}

void Show(ui::HistoryView& view, HistoryChange::Kind kind, std::size_t kept, bool atEnd,
          const std::string& text)
{
    HistoryChange change;
    change.kind = kind;
    change.keptBytes = kept;
    change.caret = atEnd ? HistoryChange::Caret::End : HistoryChange::Caret::Start;
    change.redraw = true;
    view.Show(text, change);
}

constexpr int kKeys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,     Qt::Key_Down,
                         Qt::Key_Home, Qt::Key_End,   Qt::Key_PageUp, Qt::Key_PageDown};

}  // namespace

// Fontconfig, under Qt's font database, keeps its font patterns through encoded offsets that the
// leak checker cannot follow, so the memory looks lost while the fonts are in use.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ui::HistoryView& view = TheView();
    FuzzedDataProvider input(data, size);
    SetFont(view, 11);
    view.resize(input.ConsumeIntegralInRange(1, 400), input.ConsumeIntegralInRange(1, 400));
    std::string text = SomeText(input, 2000);
    Show(view, HistoryChange::Kind::Replaced, 0, false, text);
    Check(view, text, input);
    for (int edit = 0; edit < 12 && input.remaining_bytes() > 0; ++edit) {
        switch (input.ConsumeIntegralInRange(0, 8)) {
        case 0: {  // lines from elsewhere, or this window's own
            const std::size_t kept = text.size();
            text += SomeText(input, 500);
            Show(view, HistoryChange::Kind::Extended, kept, input.ConsumeBool(), text);
            break;
        }
        case 1:
            text = SomeText(input, 2000);
            Show(view, HistoryChange::Kind::Replaced, 0, false, text);
            break;
        case 2: SetFont(view, input.ConsumeIntegralInRange(4, 40)); break;
        case 3: {  // widths no font has; the view lays out again, as at a font change
            view.Layout().SetWidths(SomeWidths(input));
            const QSize was = view.size();
            view.resize(was.width() + 1, was.height());
            view.resize(was);
            break;
        }
        case 4:
            view.resize(input.ConsumeIntegralInRange(1, 400), input.ConsumeIntegralInRange(1, 400));
            break;
        case 5: {
            const int key =
                kKeys[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kKeys) - 1)];
            const auto modifiers =
                Qt::KeyboardModifiers((input.ConsumeBool() ? Qt::ShiftModifier : Qt::NoModifier) |
                                      (input.ConsumeBool() ? Qt::ControlModifier : Qt::NoModifier));
            QKeyEvent press(QEvent::KeyPress, key, modifiers);
            QApplication::sendEvent(&view, &press);
            Check(view, text, input);
            if (press.isAccepted()) FUZZ_CHECK(!view.ByteRect(view.Caret()).isEmpty());
            continue;
        }
        case 6: {  // many short lines at once, past what the wrapping cache keeps
            const std::size_t kept = text.size();
            const std::string line = SomeText(input, 20) + "\r\n";
            for (int i = input.ConsumeIntegralInRange(0, 5000); i > 0; --i) text += line;
            Show(view, HistoryChange::Kind::Extended, kept, input.ConsumeBool(), text);
            break;
        }
        case 7: Show(view, HistoryChange::Kind::None, 0, false, text); break;
        case 8: view.grab(); break;
        }
        Check(view, text, input);
    }
    // The view keeps the text's address: leave it one that outlives this input.
    static const std::string kNothing;
    Show(view, HistoryChange::Kind::Replaced, 0, false, kNothing);
    return 0;
}
