#include "ui/desktop/WindowManagerHints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace ui {
namespace {

// The Motif window manager hints, as window managers read them from _MOTIF_WM_HINTS.
struct MotifHints {
    std::uint32_t flags;
    std::uint32_t functions;
    std::uint32_t decorations;
    std::int32_t inputMode;
    std::uint32_t status;
};
constexpr std::uint32_t kHintFunctions = 1u << 0;
constexpr std::uint32_t kHintDecorations = 1u << 1;
constexpr std::uint32_t kFunctionMinimise = 1u << 3;
constexpr std::uint32_t kFunctionClose = 1u << 5;

xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// No title bar or border, and of the actions only closing, and minimising for a window with a
// taskbar entry to come back from.
void WriteMotifHints(xcb_connection_t* connection, xcb_window_t window, TaskbarEntry entry)
{
    const xcb_atom_t hintsAtom = Atom(connection, "_MOTIF_WM_HINTS");
    MotifHints hints{kHintFunctions | kHintDecorations, kFunctionClose, 0, 0, 0};
    if (entry == TaskbarEntry::Own) hints.functions |= kFunctionMinimise;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, hintsAtom, hintsAtom, 32,
                        sizeof hints / 4, &hints);
}

// Adds the skip states to the window's states. Only for a window not yet mapped: Qt merges its
// own states into the property when it maps the window, and the window manager reads it then.
void AddSkipTaskbarStates(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_atom_t stateAtom = Atom(connection, "_NET_WM_STATE");
    QList<xcb_atom_t> states;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            states = QList<xcb_atom_t>(atoms, atoms + reply->value_len);
        }
        std::free(reply);
    }
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        if (const xcb_atom_t atom = Atom(connection, name); !states.contains(atom))
            states.push_back(atom);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, stateAtom, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.constData());
}

// Writes the hints for the window's native window as it is now; returns the X window written to
// (0 when there is none, or no X11).
xcb_window_t Ask(QWidget& widget, TaskbarEntry entry, bool beforeMapping)
{
    xcb_connection_t* const connection = X11Connection();
    const QWindow* const native = widget.windowHandle();
    if (connection == nullptr || native == nullptr || native->handle() == nullptr) return 0;
    const auto window = static_cast<xcb_window_t>(native->winId());
    WriteMotifHints(connection, window, entry);
    if (entry == TaskbarEntry::None && beforeMapping) AddSkipTaskbarStates(connection, window);
    xcb_flush(connection);
    return window;
}

constexpr const char* kEntryProperty = "_korvel_no_taskbar_entry";

// Watches one window. A show that is the program's own (not the desktop restoring it) comes
// before the window is mapped, the best moment. But Qt may make the X window anew while it maps
// it (it does when the stay-on-top band changed), or the widget may get a new native window: then
// Qt has just written its own hints, and they are written again as soon as the new window shows.
class Keeper : public QObject {
public:
    Keeper(QWidget& window, TaskbarEntry entry) : QObject(&window), widget_(window), entry_(entry)
    {
        window.setProperty(kEntryProperty, entry == TaskbarEntry::None);
        window.installEventFilter(this);
        Watch();
        hinted_ = Ask(window, entry, !window.isVisible());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &widget_) {
            if (event->type() == QEvent::WinIdChange) {
                Watch();
                hinted_ = Ask(widget_, entry_, false);
            } else if (event->type() == QEvent::Show && !event->spontaneous()) {
                Watch();
                hinted_ = Ask(widget_, entry_, true);
            }
        } else if (event->type() == QEvent::Expose && watched == window_ &&
                   window_->handle() != nullptr && window_->winId() != hinted_) {
            hinted_ = Ask(widget_, entry_, false);
        }
        return false;
    }

private:
    void Watch()
    {
        QWindow* const native = widget_.windowHandle();
        if (native == nullptr || native == window_) return;
        native->installEventFilter(this);
        window_ = native;
    }

    QWidget& widget_;
    TaskbarEntry entry_;
    QPointer<QWindow> window_;
    WId hinted_ = 0;
};

}  // namespace

void KeepWindowInPlace(QWidget& window, TaskbarEntry entry) { new Keeper(window, entry); }

void RenewWindowManagerHints(QWidget& window)
{
    const bool none = window.property(kEntryProperty).toBool();
    Ask(window, none ? TaskbarEntry::None : TaskbarEntry::Own, false);
}

}  // namespace ui
