// trainer-monitor: opens one ergometer the way the program does (the same port, link and
// framer) and prints one CSV line a second, then the link's packet counts. For checking a
// trainer, or the simulator, without starting the program.

#include "platform/sys/clock.h"
#include "ride/bike.h"
#include "ride/decoder.h"
#include "ride/dynavorridemodel.h"
#include "ride/dynavorrtd.h"
#include "ride/physics.h"
#include "ride/user.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

const char kUsage[] =
    "usage: trainer-monitor --port COMn|DEVICE --seconds N [--grade G]\n"
    "Opens the ergometer on the port (COMn as the program maps it, or a device path such as the\n"
    "one ergosim prints), rides it for N seconds (up to 10000000) and prints once a second:\n"
    "  t,mph,watts,rpm,hr,command,communicating\n"
    "then the packets received, their rate and the framing errors. --grade sets the road grade\n"
    "in percent, from -25 to 25. The ride runs as on trainer 1 (gearing from bike1.ini, a rider of 150 lb); it\n"
    "writes the link's and the ride model's logs and settings files in the current folder, as the\n"
    "program does.\n";

// What a ride can have: the trainer holds grades to -25..25 %, and a run of more than about
// 115 days is no check of a trainer.
constexpr double kSteepestGrade = 25.0;
constexpr double kLongestRun = 1e7;

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

[[noreturn]] void usageError(const char* message)
{
    std::fprintf(stderr, "trainer-monitor: %s\n%s", message, kUsage);
    std::exit(2);
}

// The ride values of one line.
struct Fields {
    std::string mph, watts, rpm, hr, command;
};

std::string format(const char* pattern, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

Fields fieldsOf(const dynavorRTD& link)
{
    const Decoder* d = link.m_Decoder;
    if (!d || !link.rideModel()) return {};
    return {format("%.1f", d->m_Speed), format("%.0f", d->m_Watts), format("%.0f", d->m_Rpm),
            format("%.0f", d->m_HeartRate), std::to_string(link.rideModel()->physics().m_Command)};
}

} // namespace

int main(int argc, char** argv)
{
    std::string port;
    double seconds = -1;
    double grade = 0;
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) usageError("missing value");
        const char* v = argv[++i];
        char* end = nullptr;
        if (opt == "--port") {
            port = v;
        } else if (opt == "--seconds") {
            seconds = std::strtod(v, &end);
            // Written so that a value that is not a number fails every comparison and is refused.
            if (end == v || *end || !(seconds > 0 && seconds <= kLongestRun))
                usageError("--seconds wants a positive number up to 10000000");
        } else if (opt == "--grade") {
            grade = std::strtod(v, &end);
            if (end == v || *end || !(grade >= -kSteepestGrade && grade <= kSteepestGrade))
                usageError("--grade wants a number from -25 to 25");
        } else {
            usageError("unknown option");
        }
    }
    if (port.empty() || seconds <= 0) usageError("--port and --seconds are required");

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // Trainer 1 as the program builds it: its gearing, a default rider, the link.
    Bike bike(1);
    User user;
    dynavorRTD link(7, &bike, port.c_str(), "38400", nullptr, false, &user, 0.0f, nullptr, "ds.log", 0);
    if (!link.serial()) return 1;
    link.setCloseDelay(0);
    link.reset();
    link.start();

    std::printf("t,mph,watts,rpm,hr,command,communicating\n");
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    link.flush(); // count from here: what queued while the port opened is not this run's
    auto start = Clock::now();
    auto nextLine = start + std::chrono::seconds(1);
    auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int second = 0;
    for (;;) {
        // One frame of the ride: the grade for the trainer, drain the link, then let it pace the
        // brake command.
        link.m_Decoder->m_Grade = float(grade);
        while (link.update(-1) == 0) {
        }
        link.sendLoad(false);
        if (Clock::now() >= nextLine) {
            Fields f = fieldsOf(link);
            std::printf("%d,%s,%s,%s,%s,%s,%d\n", ++second, f.mph.c_str(), f.watts.c_str(), f.rpm.c_str(),
                        f.hr.c_str(), f.command.c_str(), link.communicating() ? 1 : 0);
            std::fflush(stdout);
            nextLine += std::chrono::seconds(1);
        }
        if (g_stop || Clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("# packets,%u\n", link.packetsDelivered());
    std::printf("# packets per second,%.1f\n", elapsed > 0 ? link.packetsDelivered() / elapsed : 0.0);
    std::printf("# resyncs,%u\n", link.resyncCount());
    std::printf("# checksum errors,%u\n", link.checksumErrors());
    std::printf("# sync errors,%u\n", link.syncErrors());
    std::printf("# ring overflows,%u\n", link.ringOverflows());
    return 0;
}
