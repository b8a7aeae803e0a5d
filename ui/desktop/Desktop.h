#pragma once
// What the main window asks of the desktop besides drawing itself: the boxes that wait for the
// user, the About window, the taskbar's call for attention and the notification of lines that
// arrived. The program runs on the real
// desktop, this class as it is; the window tests and the benchmarks give the window one that
// records instead.
#include <functional>
#include <memory>
#include <string_view>

class QWidget;

namespace ui {

struct ArrivedLines;
class Notifier;

class Desktop {
public:
    // The About window is the program's: `openAbout` opens it, modal over its owner, and returns
    // when it is closed. Without it, the desktop has none to open.
    explicit Desktop(std::function<void(QWidget& owner)> openAbout = nullptr);
    virtual ~Desktop();

    // The error box (ErrorBox.h) over `owner`; returns when the user has closed it.
    virtual void ShowErrorBox(QWidget* owner, std::string_view utf8Message);
    // The message of the first start (FirstRunMessage.h); returns when the user has closed it.
    virtual void ShowFirstRunMessage();
    // The About window, modal over `owner`; returns when it is closed.
    virtual void OpenAbout(QWidget& owner);
    // Marks `window`'s taskbar entry until the user activates the window.
    virtual void AskAttention(QWidget& window);
    // Tells of `lines` that arrived for `window` in the desktop's notification (Notifier.h).
    virtual void NotifyArrival(QWidget& window, const ArrivedLines& lines);

private:
    std::function<void(QWidget&)> openAbout_;
    std::unique_ptr<Notifier> notifier_;  // made at the first arrival
};

}  // namespace ui
