#pragma once
// How a step of a test failed, as a value a test compares: the message the user would read, or
// the system's error code below it.
#include <string>

#include "platform/Failure.h"

// The message of the platform::Failure that `step` raised, or "" when it raised none.
template <class Step>
std::string FailureOf(Step&& step)
{
    try {
        step();
    } catch (const platform::Failure& failure) {
        return failure.what();
    }
    return "";
}

// The errno of the platform::OsError that `step` raised, or 0 when it raised none.
template <class Step>
int ErrorOf(Step&& step)
{
    try {
        step();
    } catch (const platform::OsError& error) {
        return error.Code();
    }
    return 0;
}
