/*
 * Prints the failed condition with its file and line, then aborts, which libFuzzer reports as a
 * crash.
 */
#pragma once
// A broken invariant stops the fuzz run with the input that broke it.
#include <cstdio>
#include <cstdlib>

// The do-while makes it a single statement, so it can follow an `if` without braces, ended by its
// own semicolon.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition);           \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
