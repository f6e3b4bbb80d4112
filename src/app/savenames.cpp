/*
 * Builds file names that fit a byte limit and picks the name a rider goes by. Fitting measures the
 * joined parts and tail, has the UTF-8 cut shorten the longest part, and measures again until the
 * whole fits or no part has bytes left.
 */
#include "app/savenames.h"

#include <algorithm>

std::string cutUtf8(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    // The early return leaves text.size() > maxBytes, so text[n] can be read. For "aé" (3 bytes)
    // and a limit of 2, text[2] is a continuation byte, so n drops to 1 and "a" remains.
    size_t n = maxBytes;
    // Back over continuation bytes to the lead byte of the character the cut falls in.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return std::string(text.substr(0, n));
}

std::string fitFileName(std::vector<std::string> parts, std::string_view separator, std::string_view tail, size_t limit)
{
    const auto length = [&] {
        size_t n = tail.size();
        for (size_t i = 0; i < parts.size(); ++i)
            n += parts[i].size() + (i > 0 ? separator.size() : 0);
        return n;
    };
    for (size_t total = length(); total > limit; total = length()) {
        auto longest = std::max_element(parts.begin(), parts.end(),
                                        [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        if (longest == parts.end() || longest->empty())
            break; // only the tail is left
        *longest = cutUtf8(*longest, longest->size() - 1);
    }
    std::string name;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            name += separator;
        name += parts[i];
    }
    name += tail;
    return name;
}

std::string unnamedRiderName(int slot)
{
    return slot == 1 ? "Rider2" : "Rider1";
}

std::string riderNameOrSlot(std::string_view name, int slot)
{
    // Spaces and control characters do not count as visible; bytes from 0x80 up do, so names in
    // other scripts pass.
    const bool visible = std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && c != 0x7F;
    });
    return visible ? std::string(name) : unnamedRiderName(slot);
}
