/*
 * Runs each step's work and adopt in turn.
 */
#include "chat/Operation.h"

#include <exception>

namespace chat {

void RunNow(const Operation& operation)
{
    for (const Step& step : operation) {
        std::exception_ptr failure;
        try {
            step.work();
        } catch (...) {
            failure = std::current_exception();
        }
        // An exception from adopt leaves from here, and a failure of the work is then dropped.
        if (step.adopt) step.adopt(failure == nullptr);
        if (failure) std::rethrow_exception(failure);
    }
}

} // namespace chat
