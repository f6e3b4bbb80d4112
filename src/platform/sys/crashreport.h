#pragma once
// The report of a crash. A fatal signal (a bad memory access, an illegal instruction, an
// arithmetic fault) cannot be recovered from; its handler hands the reporter the exception code
// the program's reports name it by and the faulting address, then lets the signal take its
// default action, so the process ends with that signal (and a core file where enabled).
//
// The reporter runs inside the signal handler: it may only make async-signal-safe calls (open,
// write, close; no allocation, no stdio, no locks). writeText and formatHex are such helpers.
// The handlers run on an alternate stack, so a stack overflow is reported too.

#include <cstddef>
#include <cstdint>

namespace platform::sys {

// Exception codes of the crash report (the numbering the program's logs have always used).
namespace crashcode {
inline constexpr uint32_t DatatypeMisalignment = 0x80000002u;
inline constexpr uint32_t AccessViolation = 0xC0000005u;
inline constexpr uint32_t InPageError = 0xC0000006u;
inline constexpr uint32_t IllegalInstruction = 0xC000001Du;
inline constexpr uint32_t FltDenormalOperand = 0xC000008Du;
inline constexpr uint32_t FltDivideByZero = 0xC000008Eu;
inline constexpr uint32_t FltInexactResult = 0xC000008Fu;
inline constexpr uint32_t FltInvalidOperation = 0xC0000090u;
inline constexpr uint32_t FltOverflow = 0xC0000091u;
inline constexpr uint32_t FltStackCheck = 0xC0000092u;
inline constexpr uint32_t FltUnderflow = 0xC0000093u;
inline constexpr uint32_t IntDivideByZero = 0xC0000094u;
inline constexpr uint32_t IntOverflow = 0xC0000095u;
inline constexpr uint32_t PrivInstruction = 0xC0000096u;
inline constexpr uint32_t StackOverflow = 0xC00000FDu;
inline constexpr uint32_t ArrayBoundsExceeded = 0xC000008Cu;
} // namespace crashcode

struct CrashInfo {
    uint32_t code = 0;
    uintptr_t address = 0; // the faulting address (memory faults) or instruction
    int signal = 0;
};

// The code of a fatal signal with its si_code; stackOverflow marks a memory fault next to the
// stack's end.
uint32_t crashCode(int signal, int signalCode, bool stackOverflow);

using CrashReporter = void (*)(const CrashInfo& crash);

// Installs the handlers for SIGSEGV, SIGBUS, SIGILL and SIGFPE of the whole process. A crash on
// any thread is reported once; the reporter is called with the signal blocked elsewhere.
void installCrashHandlers(CrashReporter reporter);

// Async-signal-safe helpers for reporters.
void writeText(int fd, const char* text);
// Upper-case hex digits without leading zeros ("7FFE1234"); buffer of at least 17 characters.
char* formatHex(uintptr_t value, char* buffer);

} // namespace platform::sys
