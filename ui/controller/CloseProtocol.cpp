/*
 * Holds the state of a closing window: each event may move the state, and the returned action is
 * left to the caller to carry out.
 */
#include "ui/controller/CloseProtocol.h"

namespace ui {

CloseProtocol::Action CloseProtocol::On(Event event, bool boxOpen)
{
    const auto to = [this](State next, Action action) {
        state_ = next;
        return action;
    };
    // Tested before the state, so a log-off overrides a close at any stage, and a late timer or
    // end of session then yields None.
    if (event == Event::SystemQuit) return to(State::LogOff, Action::None);
    switch (state_) {
    case State::Open:
        if (event == Event::CloseAsked) return to(State::Ending, Action::StartEndOfSession);
        break;
    case State::Ending:
        if (event == Event::EndOfSessionEnded) return to(State::Closed, Action::Finish);
        if (event == Event::TimeUp)
            return boxOpen ? to(State::GiveUpDue, Action::None) : to(State::Saving, Action::GiveUp);
        break;
    case State::GiveUpDue:
        if (event == Event::BoxClosed) return to(State::Saving, Action::GiveUp);
        if (event == Event::EndOfSessionEnded) return to(State::Closed, Action::Finish);
        break;
    case State::Saving:
        // Whichever event comes first finishes; the other then finds Closed and yields None, so
        // Finish is returned once.
        if (event == Event::SettingsSaved || event == Event::LastMoment)
            return to(State::Closed, Action::Finish);
        break;
    case State::Closed:
    case State::LogOff:
        if (event == Event::CloseAsked) return Action::Accept;
        break;
    }
    return Action::None;
}

}  // namespace ui
