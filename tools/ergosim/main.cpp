// ergosim: plays an ergometer on a pseudo-terminal, so the program (or a test) can ride without
// hardware. Prints the device path to open as the first line of standard output, then streams
// 200 packets a second until its time is up.

#include "ergosim/model/ergometer.h"
#include "platform/serial/pty.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <random>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

// Printed on standard output for --help and on standard error after a usage error. The limits are
// enforced in parse and the defaults live in Options and ErgometerSettings, so a change to either
// has to be repeated in this text by hand.
const char kUsage[] =
    "usage: ergosim [options]\n"
    "Plays an ergometer on a pseudo-terminal. The first line of output is the device to open\n"
    "(give it to the program as a port, or set it in dynavor.ini [ports] COMn=DEVICE); then it\n"
    "streams 200 packets a second.\n"
    "\n"
    "The rider and the trainer:\n"
    "  --rpm R              crank cadence (flywheel period through the default gearing, one\n"
    "                       crank pulse per revolution); default 0\n"
    "  --hr BPM             heart-rate signal with this rate; default 0 (no signal)\n"
    "  --brake-lag MS       time constant with which the brake current follows the commanded\n"
    "                       current; default 50\n"
    "  --volts V            supply voltage; default 12\n"
    "  --status LIST        status bits set in every packet: any of A, B and D (device flag),\n"
    "                       or none; default A\n"
    "  --keys SCRIPT        handlebar keys: SECONDS:KEY[:HOLD],... (key 1..6, hold in seconds,\n"
    "                       default 0.2), e.g. 2:1,3.5:4:1.5\n"
    "  --keys-from WHEN     start (default): the key times count from the start; load: from the\n"
    "                       first load command the program sends (once it has made its trainer)\n"
    "Run:\n"
    "  --seconds N          run N seconds, then exit; default 0 (until interrupted)\n"
    "  --log FILE           one line per load command received: ms since start,value\n"
    "  --link PATH          also make PATH a symbolic link to the device (replacing an older link),\n"
    "                       so that a simulator started later plays the same device name; the link\n"
    "                       goes when this simulator ends or hangs up (if it still points here)\n"
    "Faults on the line:\n"
    "  --bad-checksum N     every N-th packet carries a wrong checksum\n"
    "  --early-sync N       every N-th packet is cut after 4 bytes by the next one\n"
    "  --garbage N          after every N-th packet, 10 bytes without a sync bit\n"
    "  --silence S:D        send nothing from second S for D seconds (the model runs on)\n"
    "  --chunk MIN[:MAX]    write the stream in chunks of MIN to MAX bytes (1..1024) instead of\n"
    "                       one packet per write\n"
    "  --hangup S           hang up the line at second S and exit\n"
    "  --seed N             seed of the chunk sizes; default 1\n"
    "  --help               this text\n";

// The handler does nothing but set this flag, of the type the language lets a handler write. The
// main loop tests it once a pass, so a stop request still goes through the clean-up after the
// loop.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

// Ends the process with status 2. Callers rely on it not returning and carry on without an error
// path of their own.
[[noreturn]] void usageError(const std::string& message)
{
    std::fprintf(stderr, "ergosim: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

// Takes the whole text as one number: "12x" fails because strtod stops at the x, and an empty text
// because nothing was read. The range test is written as a negation so that NaN, which fails both
// comparisons, is refused too.
double number(const char* option, const char* text, double low, double high)
{
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v >= low && v <= high))
        usageError(std::string(option) + " wants a number from " + std::to_string(low) + " to " + std::to_string(high));
    return v;
}

// "A:B" into two numbers; B defaults to A when absent.
void pair(const char* option, const char* text, double low, double high, double& a, double& b)
{
    // "--silence 3" therefore means 3 seconds from second 3, and "--chunk 16" a fixed size of 16.
    // A colon with nothing after it leaves an empty second text, which number refuses.
    std::string s = text;
    size_t colon = s.find(':');
    a = number(option, s.substr(0, colon).c_str(), low, high);
    b = colon == std::string::npos ? a : number(option, s.substr(colon + 1).c_str(), low, high);
}

struct Options {
    ergosim::ErgometerSettings model;
    ergosim::FaultSettings faults;
    double seconds = 0;
    std::string logPath;
    std::string linkPath;
    // Negative means off, since 0 is a valid start time; hangupAt follows the same rule.
    double silenceAt = -1, silenceFor = 0;
    // A chunkMin of 0 means one packet a write; --chunk itself accepts nothing below 1.
    int chunkMin = 0, chunkMax = 0;
    double hangupAt = -1;
    unsigned seed = 1;
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        // Tested before a value is asked for, because help is the one option that takes none.
        if (opt == "--help" || opt == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) usageError("unknown option or missing value: " + opt);
        // Takes the next argument as the value whatever it looks like, even when it begins with a
        // dash.
        const char* v = argv[++i];
        if (opt == "--rpm") {
            o.model.rpm = number("--rpm", v, 0, 300);
        } else if (opt == "--hr") {
            o.model.heartRate = number("--hr", v, 0, 250);
        } else if (opt == "--brake-lag") {
            o.model.brakeLagMs = number("--brake-lag", v, 0, 10000);
        } else if (opt == "--volts") {
            o.model.volts = number("--volts", v, 0, 30);
        } else if (opt == "--status") {
            std::string s = v;
            if (s != "none" && s.find_first_not_of("ABDabd") != std::string::npos)
                usageError("--status wants letters A, B, D or none");
            // Adding 32 turns an ASCII capital into its small letter, so "ad" and "AD" set the
            // same bits.
            auto has = [&](char c) { return s.find(c) != std::string::npos || s.find(char(c + 32)) != std::string::npos; };
            o.model.statusA = s != "none" && has('A');
            o.model.statusB = s != "none" && has('B');
            o.model.deviceFlag = s != "none" && has('D');
        } else if (opt == "--keys") {
            std::string error;
            // The parser empties the list first, so a second --keys replaces the first instead of
            // adding to it.
            if (!ergosim::parseKeyScript(v, o.model.keys, error)) usageError(error);
        } else if (opt == "--keys-from") {
            const std::string from = v;
            if (from != "start" && from != "load") usageError("--keys-from wants start or load");
            o.model.keysFromFirstLoad = from == "load";
        } else if (opt == "--seconds") {
            o.seconds = number("--seconds", v, 0, 1e7);
        } else if (opt == "--log") {
            o.logPath = v;
        } else if (opt == "--link") {
            o.linkPath = v;
            if (o.linkPath.empty()) usageError("--link wants a path");
        } else if (opt == "--bad-checksum") {
            // The fraction is cut off, so 2.7 means every 2nd packet. The lower limit of 1 keeps
            // the result from becoming 0, which would turn the fault off; the next two options
            // work alike.
            o.faults.badChecksumEvery = uint32_t(number("--bad-checksum", v, 1, 1e9));
        } else if (opt == "--early-sync") {
            o.faults.earlySyncEvery = uint32_t(number("--early-sync", v, 1, 1e9));
        } else if (opt == "--garbage") {
            o.faults.garbageEvery = uint32_t(number("--garbage", v, 1, 1e9));
        } else if (opt == "--silence") {
            pair("--silence", v, 0, 1e7, o.silenceAt, o.silenceFor);
        } else if (opt == "--chunk") {
            double a, b;
            pair("--chunk", v, 1, 1024, a, b);
            // The random distribution that draws the sizes requires its lower bound not to exceed
            // its upper one.
            if (b < a) usageError("--chunk wants MIN <= MAX");
            o.chunkMin = int(a);
            o.chunkMax = int(b);
        } else if (opt == "--hangup") {
            o.hangupAt = number("--hangup", v, 0, 1e7);
        } else if (opt == "--seed") {
            o.seed = unsigned(number("--seed", v, 0, 4294967295.0));
        } else {
            usageError("unknown option: " + opt);
        }
    }
    return o;
}

using Clock = std::chrono::steady_clock;

// PATH made a symbolic link to the device, replacing whatever was there in one step.
bool makeLink(const std::string& path, const std::string& device)
{
    // The temporary name lies beside PATH, so the rename stays within one file system, and carries
    // the process id, so simulators running at once do not collide. A leftover of the same name is
    // removed first because symlink does not overwrite.
    std::string temporary = path + ".ergosim-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(device.c_str(), temporary.c_str()) != 0) return false;
    // The rename swaps the name in one step, so a program opening PATH meanwhile finds the old
    // link or the new one, never a gap.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Removes PATH when it is still our link to the device (a newer simulator may have taken it).
void removeLink(const std::string& path, const std::string& device)
{
    char target[4096];
    // readlink adds no terminator, so one byte is kept free for it. It fails when PATH is gone or
    // is no link, and then nothing is removed.
    ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return;
    target[n] = '\0';
    if (device == target) ::unlink(path.c_str());
}

} // namespace

// Sets up signals, log, terminal and link in that order, then repeats one pass until stopped: make
// the packets that are due, write them, and listen for load commands until the next one is due.
// Everything runs on this one thread, so the model needs no locking.
int main(int argc, char** argv)
{
    Options o = parse(argc, argv);
    // A write to a pipe nobody reads then returns an error instead of killing the process before
    // it removes its link.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    FILE* log = nullptr;
    if (!o.logPath.empty()) {
        // Opened before the terminal and the link exist, so a bad path leaves nothing to undo.
        log = std::fopen(o.logPath.c_str(), "w");
        if (!log) usageError("cannot write " + o.logPath + ": " + std::strerror(errno));
    }

    platform::serial::PseudoTerminal pty;
    if (!pty.open()) {
        std::fprintf(stderr, "ergosim: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string device = pty.slavePath();
    if (!o.linkPath.empty() && !makeLink(o.linkPath, device)) {
        std::fprintf(stderr, "ergosim: cannot make the link %s: %s\n", o.linkPath.c_str(), std::strerror(errno));
        return 1;
    }
    // The link is already in place here, so whoever waits for this line can open either name. The
    // flush matters when output goes to a pipe, where the line would otherwise sit in the buffer.
    std::printf("%s\n", device.c_str());
    std::fflush(stdout);

    ergosim::Ergometer ergometer(o.model);
    ergosim::CommandParser parser;
    std::mt19937 rng(o.seed);
    // Call it only when chunkMin is above 0. The same seed repeats the same series of draws.
    auto nextChunk = [&] { return std::uniform_int_distribution<int>(o.chunkMin, o.chunkMax)(rng); };
    int chunk = o.chunkMin > 0 ? nextChunk() : 0;

    std::vector<uint8_t> pending;
    uint64_t packets = 0, dropped = 0, commands = 0;
    const auto start = Clock::now();
    // Due times advance in fixed steps from the start, not from the moment of waking, so small
    // delays do not add up and the rate stays at 200 a second.
    auto due = start;
    const auto step = std::chrono::microseconds(5000);

    while (!g_stop) {
        auto now = Clock::now();
        double t = std::chrono::duration<double>(now - start).count();
        if (o.seconds > 0 && t >= o.seconds) break;
        // The link goes before the line closes, so the name does not lead to a closed device.
        if (o.hangupAt >= 0 && t >= o.hangupAt) {
            if (!o.linkPath.empty()) removeLink(o.linkPath, device);
            pty.close();
            std::fprintf(stderr, "ergosim: hung up at %.3f s\n", t);
            break;
        }

        // Every packet that is due (catching up after a late wake-up).
        while (due <= now) {
            // Called during a silence too, so brake, crank and keys move on while nothing is sent.
            std::array<uint8_t, 9> plain = ergometer.nextPacket();
            ++packets;
            // Silence is judged by the time the packet was due, so a late wake-up does not shift
            // its edges. With 2:1 the packets due from 2.000 to 2.995 s are left out, 200 in all.
            double at = std::chrono::duration<double>(due - start).count();
            bool silent = o.silenceAt >= 0 && at >= o.silenceAt && at < o.silenceAt + o.silenceFor;
            // The packet number includes silent packets, so the every N-th faults keep their
            // rhythm across a silence.
            if (!silent) ergosim::appendWirePacket(plain, packets, o.faults, pending);
            due += step;
        }
        // One packet a write, or chunks of the chosen sizes.
        while (!pending.empty() && (chunk == 0 || int(pending.size()) >= chunk)) {
            // In chunk mode a rest shorter than the chunk waits for later packets: of 20 pending
            // bytes and a chunk of 16, 16 go out and 4 stay.
            size_t n = chunk == 0 ? pending.size() : size_t(chunk);
            ssize_t w = pty.writeSome(pending.data(), n);
            if (w <= 0) {
                // Nobody reads the line and it is full: the bytes are gone, as on a real line.
                dropped += pending.size();
                pending.clear();
                break;
            }
            // A write may take fewer bytes than offered; only those leave the queue, and the rest
            // keeps its order.
            pending.erase(pending.begin(), pending.begin() + w);
            if (chunk) chunk = nextChunk();
        }

        // Load commands from the program until the next packet is due.
        auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(due - Clock::now());
        // The writes may have run past the due time, and ppoll refuses a negative timeout, hence
        // the floor of 0. The wait is at most 5 ms, so it fits the nanosecond field.
        timespec ts{0, std::max<long>(0, long(wait.count()))};
        pollfd fd{pty.masterFd(), POLLIN, 0};
        // A positive result may also report only a hang-up or an error, so the readable bit is
        // tested as well.
        if (::ppoll(&fd, 1, &ts, nullptr) > 0 && (fd.revents & POLLIN)) {
            uint8_t buffer[256];
            ssize_t n = ::read(pty.masterFd(), buffer, sizeof buffer);
            if (n > 0) {
                long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
                // The parser keeps an unfinished command between reads, so one split over two
                // passes still arrives whole. Commands from one read share one time stamp.
                for (const auto& c : parser.feed(buffer, size_t(n))) {
                    // The parser also passes on commands led by 0x81; these neither move the brake
                    // nor appear in the count or the log.
                    if (c.lead != 0x80) continue;
                    ergometer.command(c.value);
                    ++commands;
                    if (log) {
                        std::fprintf(log, "%ld,%u\n", ms, unsigned(c.value));
                        // Flushed line by line so that a test can follow the log while the
                        // simulator runs.
                        std::fflush(log);
                    }
                }
            }
        }
    }
    if (log) std::fclose(log);
    if (!o.linkPath.empty()) removeLink(o.linkPath, device);
    // Goes to standard error, which keeps standard output to the device line alone.
    std::fprintf(stderr, "ergosim: %llu packets, %llu bytes dropped unread, %llu load commands\n",
                 (unsigned long long)packets, (unsigned long long)dropped, (unsigned long long)commands);
    return 0;
}
