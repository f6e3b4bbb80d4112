#pragma once
// The race script: keys the ride plays at given race times, read from a text file.
//
//   ; comment            # comment
//   <seconds>
//   <30, f2>             switches the view after 30 s
//   <600, r>             resets the race at 600 s
//   </seconds>
//   <meters>
//   <1500, f2>           read and kept, never played
//   </meters>
//
// Lines are read up to 255 characters (the rest of a longer line is dropped) and cut of trailing
// line ends, blanks and tabs; empty lines and lines beginning with ";" or "#" are skipped. Outside
// a section, a line containing "<seconds>" or "<meters>" (any case) opens that section; other
// lines are ignored. A line containing the section's closing tag (any case) closes it.
//
// A seconds line is split at blanks, commas, tabs, "<" and ">": its first piece is the time in
// whole seconds (digits; what follows them, as in "12.5", is ignored), its second the key word. A
// word containing "f2" (any case) plays key 113 (the view cycle), else one containing "r" key 82
// (reset), else one containing "q" key 81 (the report question); other words give no event, and
// nor does a line without both pieces. A metres line reads "<distance, word>"; only a word
// containing "f2" gives an event, key 113. Events keep the file's order.
//
// A seconds event is due once the race time in seconds, rounded half up, has reached its time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct ScriptEvent {
    uint32_t m_When = 0; // seconds of race time, or metres
    int m_Key = 0;       // 113, 82 or 81
    bool operator==(const ScriptEvent&) const = default;
};

struct RaceScript {
    static constexpr int kKeyView = 113;   // "f2"
    static constexpr int kKeyReset = 82;   // "r"
    static constexpr int kKeyReport = 81;  // "q"
    static constexpr size_t kLineChars = 255;

    std::deque<ScriptEvent> m_SecondsEvents;
    std::deque<ScriptEvent> m_MetresEvents;
    // What could not be used, for the ride's log: "cannot be read: <why>", or "line <n>: <what>"
    // for a line that is not text, a line outside the sections, a section line that is no event
    // and a section never closed. A damaged file still gives the events it holds.
    std::vector<std::string> m_Problems;

    // The script in the file (relative to the start folder); empty when it cannot be read.
    static RaceScript Load(const char* path);
    // The script in the text.
    static RaceScript Parse(std::string_view text);

    // Whether the event is due at the race time (ms).
    static bool Due(const ScriptEvent& event, uint32_t raceTimeMs);
};

// One line of the seconds section: the time and the key word (at most wordSize - 1 characters,
// the rest of a longer word dropped). 0 when both were read.
int ParseScriptLine(const char* line, uint32_t* when, char* word, size_t wordSize);
// One line of the metres section, "<distance, word>". 0 when both were read.
int ParseMetresLine(const char* line, uint32_t* when, char* word, size_t wordSize);
// The key a seconds word plays; 0 for none.
int ScriptKeyOfWord(const char* word);
