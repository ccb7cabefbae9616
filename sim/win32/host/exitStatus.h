// The simulator's exit statuses with the text -h prints for each: their one
// list. Everything that names a status reads it from here: the driver, -h,
// the interrupt handler, and the end-to-end tests (tests/e2e/simulator.py
// reads the X(...) lines below, so each row keeps that form on one line).
// 129 and 131 are ./run's alone (Wine hands the simulator no SIGHUP, and
// ./run ends it at SIGQUIT): listed so that -h gives every status a user of
// ./run can see (scripts/kit.tsv has the kit's signals).
#pragma once

#define KORV_EXIT_STATUSES(X)                                                                                   \
    X(exitOk, 0, "the session ran (--rows: no list is said in one line on standard error)")                     \
    X(exitLedger, 1, "the ledger cannot be read or breaks the format's rules")                                  \
    X(exitUsage, 2, "bad options: unknown, an empty or bad value, given twice, contradicting each other,\n"     \
                    "     or a --transcript that names an input")                                               \
    X(exitNotLoadable, 3, "the plug-in cannot be loaded")                                                       \
    X(exitRefused, 4, "the plug-in refused the host (its message is printed first)")                            \
    X(exitPluginFault, 5, "a fault in plug-in code reached the host's handler, or a breach of its processor state") \
    X(exitOutput, 6, "output cannot be written (standard output or error, the transcript)")                     \
    X(exitSimulatorFault, 7, "a fault in the host simulator's own code")                                        \
    X(exitHungUp, 129, "hung up (SIGHUP to ./run)")                                                             \
    X(exitInterrupted, 130, "interrupted (Ctrl-C)")                                                             \
    X(exitQuit, 131, "quit (SIGQUIT to ./run)")                                                                 \
    X(exitTerminated, 143, "terminated (SIGTERM to ./run, Ctrl-Break, the console closed)")

enum ExitStatus {
#define KORV_EXIT_NAME(name, status, text) name = status,
    KORV_EXIT_STATUSES(KORV_EXIT_NAME)
#undef KORV_EXIT_NAME
};

struct ExitStatusText {
    int status;
    const char* text;
};

inline constexpr ExitStatusText exitStatusTexts[] = {
#define KORV_EXIT_TEXT(name, status, text) {status, text},
    KORV_EXIT_STATUSES(KORV_EXIT_TEXT)
#undef KORV_EXIT_TEXT
};
