/*
 * Reads and writes typed settings as text in one section of the preferences file. The section is
 * chosen first and kept in a shared string, and the typed functions go through it on each call.
 * Switches and choices are stored as words and matched ignoring case.
 */
#include "foundation/prefs.h"

#include "foundation/globals.h"
#include "foundation/logger.h"
#include "foundation/text.h"
#include "foundation/textformat.h"
#include "platform/ini/profile.h"
#include "platform/sys/files.h"
#include "platform/sys/oserror.h"

#include <algorithm>
#include <string>

namespace {

constexpr size_t kSectionChars = 127;
constexpr size_t kSwitchChars = 63;
constexpr size_t kFloatChars = 47;

std::string g_prefsSection;
std::string g_prefsValue;

std::string_view text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

std::string readText(const char* key, std::string_view defaultText, size_t maxChars)
{
    return platform::ini::readString(g_prefsPath, g_prefsSection, text(key), defaultText, maxChars);
}

void writeText(const char* key, std::string_view value)
{
    platform::ini::writeString(g_prefsPath, g_prefsSection, text(key), value);
}

// Needs a count of at least 1, because std::clamp is undefined when the upper bound is below the
// lower; callers test count first.
int clampChoice(int index, int count) { return std::clamp(index, 0, count - 1); }

} // namespace

// Reads and writes see the same cut name, so a longer one still finds its own section, but names
// alike in their first 127 characters share one.
void prefsSetSection(const char* name) { g_prefsSection = text(name).substr(0, kSectionChars); }

bool prefsReadBool(const char* key, bool defaultValue, const char* trueText, const char* falseText)
{
    std::string value = readText(key, text(defaultValue ? trueText : falseText), kSwitchChars);
    // An unknown word is false even when the default is true: "yes" read against "ON" gives false.
    return trueText && compareNoCase(value.c_str(), trueText) == 0;
}

void prefsWriteBool(const char* key, bool value, const char* trueText, const char* falseText)
{
    writeText(key, text(value ? trueText : falseText));
}

int prefsReadChoice(const char* key, int defaultIndex, const char* const* texts, int count)
{
    if (!texts || count <= 0) return 0;
    defaultIndex = clampChoice(defaultIndex, count);
    std::string value = readText(key, text(texts[defaultIndex]), kSwitchChars);
    for (int i = 0; i < count; ++i)
        if (texts[i] && compareNoCase(value.c_str(), texts[i]) == 0) return i;
    return defaultIndex;
}

void prefsWriteChoice(const char* key, int index, const char* const* texts, int count)
{
    if (!texts || count <= 0) return;
    writeText(key, text(texts[clampChoice(index, count)]));
}

int prefsReadInt(const char* key, int defaultValue)
{
    return platform::ini::readInt(g_prefsPath, g_prefsSection, text(key), defaultValue);
}

void prefsWriteInt(const char* key, int value) { writeText(key, std::to_string(value)); }

float prefsReadFloat(const char* key, float defaultValue)
{
    std::string value = readText(key, "", kFloatChars);
    // defaultValue doubles as the result: scanFloat is handed it to fill in, and an empty value
    // skips the scan.
    if (!value.empty()) scanFloat(value, defaultValue);
    return defaultValue;
}

void prefsWriteFloat(const char* key, float value) { writeText(key, formatFixed(value)); }

const char* prefsReadString(const char* key, const char* defaultText)
{
    // The new text is complete before the buffer is replaced, so defaultText may be the pointer an
    // earlier call returned.
    g_prefsValue = readText(key, text(defaultText), platform::ini::kMaxValueChars);
    return g_prefsValue.c_str();
}

void prefsWriteString(const char* key, const char* value)
{
    if (g_appLog && findNoCase(text(key), "port_") >= 0) g_appLog->write("   pss: %s=%s\n", key, value ? value : "");
    writeText(key, text(value));
}

std::string prefsFileDamage()
{
    if (platform::sys::canonicalPath(g_prefsPath).empty()) {
        return {}; // no file: the defaults, as meant
    }
    std::string contents;
    if (!platform::sys::readFile(g_prefsPath, contents)) {
        // Fetched straight after the failed read, before another system call can replace the code;
        // 0 means the system gave no reason.
        const int code = platform::sys::lastErrorCode();
        return "it cannot be read: " + (code != 0 ? platform::sys::errorText(code) : std::string("not a file"));
    }
    return platform::ini::damageIn(contents);
}
