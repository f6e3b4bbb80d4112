/*
 * Catches four fatal signals, passes one CrashInfo to the installed reporter and then lets the
 * signal end the process. installCrashHandlers() stores the reporter and the stack's low end
 * before it installs onCrash(), which uses both and gets its code from crashCode(). writeText()
 * and formatHex() produce output without the heap or stdio, so a reporter can use them inside the
 * handler.
 */
#include "platform/sys/crashreport.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace platform::sys {
namespace {

CrashReporter g_reporter = nullptr;
std::atomic<bool> g_reported{false};
uintptr_t g_stackLow = 0; // the installing thread's stack end, to tell an overflow from other faults
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

void onCrash(int signal, siginfo_t* info, void*)
{
    // The exchange lets just one caller through, so threads that crash together give one report.
    if (!g_reported.exchange(true) && g_reporter) {
        // The window runs from 1 MiB below g_stackLow to 64 KiB above it: for 0x7000000 it accepts
        // 0x6F00000 to 0x700FFFF.
        uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
        // A fault just below the stack's lowest page (the guard) is the stack running out.
        bool overflow = signal == SIGSEGV && g_stackLow != 0 && address < g_stackLow + 65536 &&
                        address + (1u << 20) >= g_stackLow;
        CrashInfo crash;
        crash.code = crashCode(signal, info->si_code, overflow);
        crash.address = address;
        crash.signal = signal;
        g_reporter(crash);
    }
    // The default action ends the process with this signal.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // The signal is blocked while this handler runs, so the raised one stays pending and takes the
    // default action on return.
    raise(signal);
}

} // namespace

uint32_t crashCode(int signal, int signalCode, bool stackOverflow)
{
    switch (signal) {
    case SIGSEGV:
        return stackOverflow ? crashcode::StackOverflow : crashcode::AccessViolation;
    case SIGBUS:
        return signalCode == BUS_ADRALN ? crashcode::DatatypeMisalignment : crashcode::InPageError;
    case SIGILL:
        return (signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG) ? crashcode::PrivInstruction
                                                                      : crashcode::IllegalInstruction;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV: return crashcode::IntDivideByZero;
        case FPE_INTOVF: return crashcode::IntOverflow;
        case FPE_FLTDIV: return crashcode::FltDivideByZero;
        case FPE_FLTOVF: return crashcode::FltOverflow;
        case FPE_FLTUND: return crashcode::FltUnderflow;
        case FPE_FLTRES: return crashcode::FltInexactResult;
        case FPE_FLTINV: return crashcode::FltInvalidOperation;
        case FPE_FLTSUB: return crashcode::ArrayBoundsExceeded;
        default: return crashcode::FltInvalidOperation;
        }
    default:
        return 0;
    }
}

void installCrashHandlers(CrashReporter reporter)
{
    // Set before the handlers go in, so a fault right after that finds it. With a null reporter
    // nothing is reported, but the process still ends by the signal.
    g_reporter = reporter;
    g_reported = false;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
            g_stackLow = reinterpret_cast<uintptr_t>(low);
        }
        pthread_attr_destroy(&attributes);
    }
    // An alternate stack for the calling thread, so an overflow of its stack can be reported.
    static char* alternate = nullptr;
    // Allocated once and never freed, because the handler may need it at any later moment; a
    // repeated call skips this step.
    if (!alternate) {
        size_t size = 64 * 1024;
        alternate = static_cast<char*>(std::malloc(size));
        if (alternate) {
            stack_t stack = {};
            stack.ss_sp = alternate;
            stack.ss_size = size;
            sigaltstack(&stack, nullptr);
        }
    }
    for (int signal : kSignals) {
        struct sigaction action = {};
        action.sa_sigaction = onCrash;
        sigemptyset(&action.sa_mask);
        // Blocking all four keeps onCrash() from being entered again on the same thread while it
        // runs.
        for (int other : kSignals) {
            sigaddset(&action.sa_mask, other);
        }
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(signal, &action, nullptr);
    }
}

void writeText(int fd, const char* text)
{
    size_t length = std::strlen(text);
    while (length > 0) {
        ssize_t written = ::write(fd, text, length);
        // An error ends the output and drops the rest; a short write goes on from where it
        // stopped.
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

char* formatHex(uintptr_t value, char* buffer)
{
    // buffer needs two characters per byte of uintptr_t plus the terminator, 17 where it has 8
    // bytes.
    char digits[sizeof(uintptr_t) * 2];
    int n = 0;
    // Digits come out lowest first and are reversed below: 0x1A3 gives 3, A, 1 and then "1A3". The
    // test at the end makes zero come out as "0".
    do {
        digits[n++] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int i = 0; i < n; ++i) {
        buffer[i] = digits[n - 1 - i];
    }
    buffer[n] = '\0';
    return buffer;
}

} // namespace platform::sys
