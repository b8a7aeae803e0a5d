#pragma once
// How the main window closes, as states and the events that move between them. Closing the window
// runs end of session once, behind the operation that may be running; the window closes when end
// of session has ended, well or not. A share that hangs must not keep it open: after 2 s the close
// gives up on end of session, saves the settings on a thread of their own and closes when they are
// saved, or at the last moment (3 s after the click) whatever the settings file does. A box that
// is open when the time is up is waited for (one box at a time), and the giving up follows it.
// When the system ends the user's log-on, the window closes at once without end of session.
//
//   state       event               box open  next        action
//   Open        CloseAsked                    Ending      StartEndOfSession
//   Ending      EndOfSessionEnded             Closed      Finish
//   Ending      TimeUp              no        Saving      GiveUp
//   Ending      TimeUp              yes       GiveUpDue   None
//   GiveUpDue   BoxClosed                     Saving      GiveUp
//   GiveUpDue   EndOfSessionEnded             Closed      Finish
//   Saving      SettingsSaved                 Closed      Finish
//   Saving      LastMoment                    Closed      Finish
//   Closed      CloseAsked                    Closed      Accept
//   any         SystemQuit                    LogOff      None
//   LogOff      CloseAsked                    LogOff      Accept
//   otherwise: the state stays, and None (a close asked for again while closing is ignored).
//
// What it does not do: keep time, run anything or show anything; the controller does, as told
// (ChatController.h).

namespace ui {

class CloseProtocol {
public:
    enum class State { Open, Ending, GiveUpDue, Saving, Closed, LogOff };
    enum class Event {
        CloseAsked,         // the window is asked to close, however
        EndOfSessionEnded,  // end of session's operation has ended, well or not
        TimeUp,             // 2 s after the click
        BoxClosed,          // the last open error box has closed
        SettingsSaved,      // the settings saved at giving up have been written, or failed
        LastMoment,         // 3 s after the click, less a margin
        SystemQuit,         // the session manager ends the user's log-on
    };
    enum class Action {
        None,               // nothing to do; a close event is refused
        Accept,             // let the close event close the window
        StartEndOfSession,  // queue end of session, start the clocks; refuse this close event
        GiveUp,             // drop the file work, stop writing, save the settings elsewhere
        Finish,             // report what failed, then close the window
    };

    Action On(Event event, bool boxOpen);
    State Now() const { return state_; }
    // The window is closing: no operation but the close's own starts.
    bool Closing() const { return state_ != State::Open; }

private:
    State state_ = State::Open;
};

}  // namespace ui
