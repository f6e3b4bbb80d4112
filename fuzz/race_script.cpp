// The race script reader over arbitrary text. Beyond not crashing it checks what the ride relies
// on:
//   - every seconds event plays key 113, 82 or 81; every metres event key 113;
//   - there are no more events than lines;
//   - the same script with "\r\n" line ends reads the same;
//   - a line's key word stays inside the caller's buffer, whatever its size.

#include "app/racescript.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_race_script: %s\n", what);
    std::abort();
}

bool sameEvents(const std::deque<ScriptEvent>& a, const std::deque<ScriptEvent>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void checkLine(const std::string& line, size_t wordSize)
{
    // Canaries on both sides of the word.
    std::vector<char> buffer(wordSize + 2, '\x5A');
    char* word = buffer.data() + 1;
    uint32_t when = 0;
    for (int metres = 0; metres < 2; ++metres) {
        int rc = metres ? ParseMetresLine(line.c_str(), &when, word, wordSize)
                        : ParseScriptLine(line.c_str(), &when, word, wordSize);
        if (buffer.front() != '\x5A' || buffer.back() != '\x5A') fail("the word left its buffer");
        if (rc == 0 && std::strlen(word) >= wordSize) fail("the word is not terminated inside its buffer");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const size_t wordSize = input.ConsumeIntegralInRange<size_t>(1, 64);
    const std::string text = input.ConsumeRemainingBytesAsString();

    RaceScript script = RaceScript::Parse(text);
    for (const ScriptEvent& e : script.m_SecondsEvents) {
        if (e.m_Key != RaceScript::kKeyView && e.m_Key != RaceScript::kKeyReset && e.m_Key != RaceScript::kKeyReport)
            fail("a seconds event with another key");
    }
    for (const ScriptEvent& e : script.m_MetresEvents) {
        if (e.m_Key != RaceScript::kKeyView) fail("a metres event with another key");
    }
    size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    if (script.m_SecondsEvents.size() + script.m_MetresEvents.size() > lines) fail("more events than lines");

    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    RaceScript again = RaceScript::Parse(crlf);
    if (!sameEvents(script.m_SecondsEvents, again.m_SecondsEvents) ||
        !sameEvents(script.m_MetresEvents, again.m_MetresEvents))
        fail("\\r\\n line ends read differently");

    std::string first = text.substr(0, std::min(text.find('\n'), RaceScript::kLineChars));
    checkLine(first.c_str(), wordSize);
    return 0;
}
