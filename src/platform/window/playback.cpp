/*
 * Reads a text script of timed input and plays it back as messages. parsePlayback turns each line
 * that is not blank into a PlaybackEvent, looking key names up with playbackKeyCode, and gives up
 * on the whole script at the first bad line; its result is sorted by time. InputPlayback walks
 * that list with the cursor m_next, and each call of due expands the events whose time has come
 * into messages.
 */
#include "platform/window/playback.h"

#include "platform/window/keys.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace platform::window {
namespace {

struct NamedKey {
    std::string_view name;
    int code;
};

// Every name playback.h lists, in lower case.
constexpr NamedKey kNamedKeys[] = {
    {"esc", vk::Escape},     {"escape", vk::Escape},     {"space", vk::Space},   {"enter", vk::Return},
    {"return", vk::Return},  {"tab", vk::Tab},           {"delete", vk::Delete}, {"backspace", vk::Back},
    {"insert", vk::Insert},  {"left", vk::Left},         {"right", vk::Right},   {"up", vk::Up},
    {"down", vk::Down},      {"pageup", vk::PageUp},     {"pagedown", vk::PageDown}, {"home", vk::Home},
    {"end", vk::End},        {"shift", vk::Shift},       {"ctrl", vk::Control},  {"control", vk::Control},
    {"alt", vk::Alt},        {"pause", vk::Pause},
};

std::string lower(std::string_view text)
{
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// True only when the whole text is a number that fits an int: "12x", "+5" and an empty text fail.
// On failure value may still have been written, as from_chars stores the 12 of "12x".
bool parseInt(std::string_view text, int& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

} // namespace

int playbackKeyCode(std::string_view name)
{
    int number = 0;
    // One digit is the digit's key, as "key 1" reads; a virtual-key code has two digits or more.
    if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0]))) {
        return vk::Digit0 + (name[0] - '0');
    }
    // Any longer text that parses as a number is settled here: "27" gives Esc, while "05", "-3"
    // and "256" give 0.
    if (parseInt(name, number)) {
        return number > 9 && number < vk::Count ? number : 0;
    }
    const std::string key = lower(name);
    for (const NamedKey& named : kNamedKeys) {
        if (key == named.name) {
            return named.code;
        }
    }
    // key is lower case by now, so G and g both give 65 + 6 = 71. A lone d or f counts as a
    // letter; the forms below need more characters.
    if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0]))) {
        return vk::LetterA + (key[0] - 'a');
    }
    if (key.size() == 2 && key[0] == 'd' && std::isdigit(static_cast<unsigned char>(key[1]))) {
        return vk::Digit0 + (key[1] - '0'); // "d0".."d9": the digit keys
    }
    if (key.size() == 7 && key.rfind("numpad", 0) == 0 && std::isdigit(static_cast<unsigned char>(key[6]))) {
        return vk::Numpad0 + (key[6] - '0');
    }
    // "f5" gives 112 + 5 - 1 = 116; "f13" is out of range and falls through to 0.
    if (key.size() >= 2 && key[0] == 'f' && parseInt(std::string_view(key).substr(1), number) && number >= 1 &&
        number <= 12) {
        return vk::F1 + number - 1;
    }
    return 0;
}

std::optional<std::vector<PlaybackEvent>> parsePlayback(std::string_view script, std::string* error)
{
    std::vector<PlaybackEvent> events;
    std::istringstream lines{std::string(script)};
    std::string line;
    int number = 0;
    // number is captured by reference, so the message names the line being read, counting from 1
    // and including blank ones.
    auto fail = [&](const std::string& what) -> std::optional<std::vector<PlaybackEvent>> {
        if (error) {
            *error = "line " + std::to_string(number) + ": " + what;
        }
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++number;
        // The cut comes before any parsing, so neither typed text nor a capture file name can hold
        // a #.
        if (size_t hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        std::string time, verb;
        if (!(words >> time)) {
            continue; // blank or comment
        }
        PlaybackEvent event;
        int at = 0;
        if (!parseInt(time, at) || at < 0) {
            return fail("a time in milliseconds must come first");
        }
        event.atMs = uint32_t(at);
        if (!(words >> verb)) {
            return fail("what happens is missing");
        }
        verb = lower(verb);
        std::string rest;
        // The rest of the line is one argument with its inner spaces kept. With nothing after the
        // verb, rest stays empty, and the branches below decide whether that is an error.
        std::getline(words >> std::ws, rest);
        // Trimming also drops the carriage return of a script with CRLF line ends.
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) {
            rest.pop_back();
        }
        using Kind = PlaybackEvent::Kind;
        if (verb == "key" || verb == "keydown" || verb == "keyup") {
            event.kind = verb == "key" ? Kind::Key : verb == "keydown" ? Kind::KeyDown : Kind::KeyUp;
            event.key = playbackKeyCode(rest);
            if (event.key == 0) {
                return fail("no such key: " + rest);
            }
        } else if (verb == "click" || verb == "rightclick" || verb == "move" || verb == "mousedown" ||
                   verb == "mouseup" || verb == "rightdown" || verb == "rightup") {
            event.kind = verb == "click"       ? Kind::Click
                         : verb == "rightclick" ? Kind::RightClick
                         : verb == "mousedown"  ? Kind::MouseDown
                         : verb == "mouseup"    ? Kind::MouseUp
                         : verb == "rightdown"  ? Kind::RightDown
                         : verb == "rightup"    ? Kind::RightUp
                                                : Kind::Move;
            std::istringstream point(rest);
            std::string x, y, extra;
            // Exactly two whole numbers are wanted: reading extra successfully means a third word,
            // which is refused, as is 12.5. y runs from 0 to 479 and x from 0 to kPlaybackMaxX -
            // 1.
            if (!(point >> x >> y) || (point >> extra) || !parseInt(x, event.x) || !parseInt(y, event.y) ||
                event.x < 0 || event.x >= kPlaybackMaxX || event.y < 0 || event.y >= 480) {
                return fail("a point of the 640x480 screen (or of a panel beside it) is wanted: " + rest);
            }
        } else if (verb == "capture") {
            event.kind = Kind::Capture;
            if (rest.empty()) {
                return fail("capture needs a file");
            }
            event.text = rest;
        } else if (verb == "type") {
            // An empty text is accepted and plays as no messages.
            event.kind = Kind::Type;
            event.text = rest;
        } else {
            return fail("unknown event: " + verb);
        }
        events.push_back(std::move(event));
    }
    // due relies on ascending times. The stable sort keeps script order among equals, so a keydown
    // and a keyup both at 100 stay in that order.
    std::stable_sort(events.begin(), events.end(),
                     [](const PlaybackEvent& a, const PlaybackEvent& b) { return a.atMs < b.atMs; });
    return events;
}

InputPlayback::InputPlayback(std::vector<PlaybackEvent> events) : m_events(std::move(events)) {}

void InputPlayback::due(uint32_t nowMs, std::vector<Message>& out)
{
    using Kind = PlaybackEvent::Kind;
    // With events at 0, 40 and 90, due(50) plays the first two and leaves m_next at 2, and due(90)
    // plays the third. Each event plays once, and a late call catches up on those it missed.
    for (; m_next < m_events.size() && m_events[m_next].atMs <= nowMs; ++m_next) {
        const PlaybackEvent& e = m_events[m_next];
        // Fills in only the 640x480 position; MessageLoop::collect works out the pixels.
        auto at = [&](MessageType type) {
            Message m = Message::of(type);
            m.x = e.x;
            m.y = e.y;
            return m;
        };
        Message up = Message::of(MessageType::KeyUp);
        up.key = e.key;
        switch (e.kind) {
        case Kind::Key:
            out.push_back(Message::keyDown(e.key));
            out.push_back(up);
            break;
        case Kind::KeyDown:
            out.push_back(Message::keyDown(e.key));
            break;
        case Kind::KeyUp:
            out.push_back(up);
            break;
        case Kind::Click:
            // The move goes first, so the handler has the pointer at the point before the button
            // goes down.
            out.push_back(at(MessageType::MouseMove));
            out.push_back(at(MessageType::LeftDown));
            out.push_back(at(MessageType::LeftUp));
            break;
        case Kind::RightClick:
            out.push_back(at(MessageType::MouseMove));
            out.push_back(at(MessageType::RightDown));
            out.push_back(at(MessageType::RightUp));
            break;
        case Kind::MouseDown:
            out.push_back(at(MessageType::MouseMove));
            out.push_back(at(MessageType::LeftDown));
            break;
        case Kind::MouseUp:
            out.push_back(at(MessageType::MouseMove));
            out.push_back(at(MessageType::LeftUp));
            break;
        case Kind::RightDown:
            out.push_back(at(MessageType::MouseMove));
            out.push_back(at(MessageType::RightDown));
            break;
        case Kind::RightUp:
            out.push_back(at(MessageType::MouseMove));
            out.push_back(at(MessageType::RightUp));
            break;
        case Kind::Move:
            out.push_back(at(MessageType::MouseMove));
            break;
        case Kind::Capture: {
            Message m = Message::of(MessageType::Capture);
            m.text = e.text;
            out.push_back(m);
            break;
        }
        case Kind::Type:
            // Char messages only, one per byte and without KeyDown or KeyUp: "ab" gives keys 97
            // and 98. The unsigned char keeps key within 0 to 255.
            for (unsigned char c : e.text) {
                Message m = Message::of(MessageType::Char);
                m.key = c;
                m.text = std::string(1, char(c));
                out.push_back(m);
            }
            break;
        }
    }
}

} // namespace platform::window
