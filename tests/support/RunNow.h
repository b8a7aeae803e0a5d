#pragma once
// The chat's operations run at once on the caller's thread, as a window without a file worker
// would run them: each step's work, then its adopt, the first failure raised after its step's
// adopt has run. The program itself runs them only on the window's file worker.
#include <exception>

#include "chat/Chat.h"
#include "chat/Operation.h"

inline void RunNow(const chat::Operation& operation)
{
    for (const chat::Step& step : operation.steps)
        if (const std::exception_ptr failure = step.Work().Adopt()) std::rethrow_exception(failure);
}

// One of the chat's operations, made from its fields as they stand and run at once:
// RunNow(chat, &chat::Chat::SendSteps).
inline void RunNow(chat::Chat& chat, chat::Operation (chat::Chat::*steps)())
{
    RunNow((chat.*steps)());
}
