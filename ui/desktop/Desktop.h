#pragma once
// What the main window asks of the desktop besides drawing itself: the boxes that wait for the
// user, the About window, and the taskbar's call for attention. The program runs on the real
// desktop, this class as it is; the window tests and the benchmarks give the window one that
// records instead.
#include <string_view>

class QWidget;

namespace ui {

class Desktop {
public:
    virtual ~Desktop() = default;

    // The error box (ErrorBox.h) over `owner`; returns when the user has closed it.
    virtual void ShowErrorBox(QWidget* owner, std::string_view utf8Message);
    // The message of the first start (FirstRunMessage.h); returns when the user has closed it.
    virtual void ShowFirstRunMessage();
    // The About window, modal over `owner`; returns when it is closed.
    virtual void OpenAbout(QWidget& owner);
    // Marks `window`'s taskbar entry until the user activates the window.
    virtual void AskAttention(QWidget& window);
};

} // namespace ui
