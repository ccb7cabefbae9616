// The x87 switch's share of the computation: the list dialog's computation,
// its code built as in the DLL, on a plausible ledger, timed as the host runs
// it (through the dialog's entry, every host call switched by
// frame/hostCalls.S) with its host calls counted; and the switch's own cost
// per host call, in loops of calls that do nothing, with and without it.
//
//   switchBench [DOCUMENTS [RUNS]]      default: 60000 documents, 7 runs
//
// share = host calls x the switch's cost per call / the computation's time.
// Each time is the least of RUNS. No test: it prints figures.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame/hostCallback.h"
#include "frame/processorState.h"
#include "receivables/itemStore.h"
#include "sim/core/ledgerHost.h"
#include "tests/support/hostRun.h"
#include "tests/support/syntheticLedger.h"
#include "ui/listDialog.h"

HostCallback hostCallback;

namespace {

double now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The state a host calls in: its word, the inexact flag its arithmetic
// leaves (or, pending, an exception its word does not mask), an empty stack.
void setHostState(std::uint16_t word, std::uint16_t flags) {
    struct {
        std::uint16_t control, unused0, status, unused1, tags, unused2;
        std::uint32_t rest[4];
    } environment;
    __asm__ volatile("fnstenv %0" : "=m"(environment) : : "memory");
    environment.control = word;
    environment.status = static_cast<std::uint16_t>((environment.status & 0x3800) | flags);
    environment.tags = 0xFFFF;
    __asm__ volatile("fnclex\n\tfldenv %0" : : "m"(environment) : "memory");
}

// The cheapest host code there is.
[[gnu::noinline]] std::int32_t __stdcall hostCode(std::int32_t code) {
    __asm__ volatile("" : : : "memory");
    return code;
}

constexpr int loopCalls = 1000000;

// Inside an entry, as the plug-in's code runs: the host calls with the
// switch (callHostHook, through frame/hostCalls.S) or straight.
[[gnu::noinline]] std::int32_t switchedLoop() {
    PluginFpuScope entry;
    std::int32_t sum = 0;
    for (int i = 0; i < loopCalls; ++i) sum += callHostHook(&hostCode, i);
    return sum;
}
// The same with a flag of the plug-in's own set before every call (its
// arithmetic's inexact), which the switch must clear: the dearest case.
[[gnu::noinline]] std::int32_t switchedFlaggedLoop() {
    PluginFpuScope entry;
    std::int32_t sum = 0;
    for (int i = 0; i < loopCalls; ++i) {
        __asm__ volatile("fld1\n\tfldpi\n\tfdivrp\n\tfstp %%st(0)" : : : "memory");
        sum += callHostHook(&hostCode, i);
    }
    return sum;
}
[[gnu::noinline]] std::int32_t directFlaggedLoop() {
    PluginFpuScope entry;
    std::int32_t sum = 0;
    auto* volatile code = &hostCode;
    for (int i = 0; i < loopCalls; ++i) {
        __asm__ volatile("fld1\n\tfldpi\n\tfdivrp\n\tfstp %%st(0)" : : : "memory");
        sum += code(i);
    }
    return sum;
}
[[gnu::noinline]] std::int32_t directLoop() {
    PluginFpuScope entry;
    std::int32_t sum = 0;
    auto* volatile code = &hostCode;
    for (int i = 0; i < loopCalls; ++i) sum += code(i);
    return sum;
}

// The loop under the host's state; the clock's arithmetic (x87 conversions
// too) under Windows' default state.
double leastSeconds(int runs, std::int32_t (*loop)(), std::uint16_t word, std::uint16_t flags) {
    double least = 1e30;
    for (int r = 0; r < runs; ++r) {
        double start = now();
        setHostState(word, flags);
        volatile std::int32_t sum = loop();
        (void)sum;
        setHostState(0x027F, 0);
        least = std::min(least, now() - start);
    }
    return least;
}

// One computation as the host runs it: through the dialog's entry, under
// the host's word.
double computationSeconds(const sim::Ledger& ledger, std::uint16_t hostWord, std::uint64_t& hostCalls, int& rows) {
    HostRun run(ledger);
    double start = now();
    setHostState(hostWord, 0x0020);
    std::int32_t result = listDialogProc(0, dialogMessageInit);
    setHostState(0x027F, 0);
    double seconds = now() - start;
    if (result != 0) {
        std::fprintf(stderr, "switchBench: the computation failed (%d)\n", result);
        std::exit(1);
    }
    hostCalls = 0;
    for (int s = 0; s < sim::serviceCount; ++s) hostCalls += run.host.calls(static_cast<sim::Service>(s));
    rows = itemStore.itemCount;
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    int documents = argc > 1 ? std::atoi(argv[1]) : 60000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    if (documents < 2 || runs < 1) {
        std::fprintf(stderr, "usage: switchBench [DOCUMENTS [RUNS]]\n");
        return 2;
    }
    sim::Ledger ledger = plausibleLedger(static_cast<std::uint64_t>(documents), documents / 2);
    std::size_t ledgerDocuments = 0;
    for (const auto& counterparty : ledger.counterparties) ledgerDocuments += counterparty.documents.size();

    double computation = 1e30;
    std::uint64_t hostCalls = 0;
    int rows = 0;
    for (int r = 0; r < runs; ++r) computation = std::min(computation, computationSeconds(ledger, 0x027F, hostCalls, rows));
    std::printf("documents %zu, rows %d, host calls %llu; least of %d runs\n", ledgerDocuments, rows,
                static_cast<unsigned long long>(hostCalls), runs);
    std::printf("computation (host word 0x027F)  %8.1f ms\n", computation * 1e3);

    // The switch alone, per host call: calls that do nothing, with and
    // without it, under the host's state.
    struct Loop {
        const char* what;
        std::uint16_t word, flags;
        std::int32_t (*switched)();
        std::int32_t (*direct)();
    };
    const Loop loops[] = {
        {"host word 0x027F (Windows')", 0x027F, 0x0020, switchedLoop, directLoop},
        {"host word 0x1332 (Borland's)", 0x1332, 0x0020, switchedLoop, directLoop},
        {"host word 0x1332, a flag of the plug-in's at every call", 0x1332, 0x0020, switchedFlaggedLoop,
         directFlaggedLoop},
        {"host word 0x0040, an exception pending for the host", 0x0040, 0x0020, switchedLoop, directLoop},
    };
    std::printf("the switch per host call, and its share of the computation (host calls x per call / computation):\n");
    for (const Loop& loop : loops) {
        double perCall = std::max(0.0, leastSeconds(runs, loop.switched, loop.word, loop.flags) -
                                           leastSeconds(runs, loop.direct, loop.word, loop.flags)) / loopCalls;
        std::printf("  %-56s %6.1f ns  %5.2f %%\n", loop.what, perCall * 1e9,
                    hostCalls * perCall / computation * 100.0);
    }
    return 0;
}
