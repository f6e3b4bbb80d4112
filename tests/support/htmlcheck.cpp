/*
 * Reads an HTML page in one forward pass and refuses anything not strictly written, gathering its
 * text, title, table rows and images on the way. The reader moves a single index over the bytes
 * and keeps a stack of open element names; each end tag must match the top of that stack. Text
 * runs into up to three raw buffers (page, current cell, title), whose blanks are folded only when
 * a cell closes or the page ends. The first error stops the pass and is reported with its byte
 * offset, counted from 0.
 */
#include "support/htmlcheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace testsupport {
namespace {

// Tag and attribute names go through here before any comparison, so <TD> and <td> are the same
// element. The lambda takes unsigned char because std::tolower is undefined for negative values,
// which bytes above 0x7F could otherwise be.
std::string lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Elements that have no end tag. They must not go onto the stack of open elements, or the next end
// tag would fail to match. The comparison is exact, so the name has to be lower case already.
bool isVoid(const std::string& name)
{
    for (const char* v : {"br", "hr", "img", "meta", "link", "input", "area", "base", "col", "wbr"}) {
        if (name == v) {
            return true;
        }
    }
    return false;
}

// Writes one code point as one to four bytes: a lead byte holding the length mark and top bits,
// then six bits per following byte. For 0xE9: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is
// 0x29, giving 0xA9. The caller keeps cp at or below 0x10FFFF, so four bytes suffice.
void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Decodes the entity at html[i] ('&'); false when it is none this reader accepts.
bool entity(std::string_view html, size_t& i, std::string& out)
{
    const size_t semi = html.find(';', i);
    // At most nine characters may stand between '&' and ';', which keeps a stray & from pairing
    // with a semicolon far along in the text. "&#x10FFFF;" just passes with seven to spare for
    // none: its semicolon is at offset 9.
    if (semi == std::string_view::npos || semi - i > 10) {
        return false;
    }
    const std::string_view name = html.substr(i + 1, semi - i - 1);
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string digits(name.substr(hex ? 2 : 1));
        // Every digit is checked first because strtoul would accept a sign or leading blanks and
        // stop quietly at the first bad character. The length limit above leaves at most eight
        // decimal digits, so the conversion cannot overflow.
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [&](unsigned char c) {
                return hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
            })) {
            return false;
        }
        const unsigned long cp = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
        if (cp == 0 || cp > 0x10FFFF) {
            return false;
        }
        appendUtf8(out, uint32_t(cp));
    } else if (name == "amp") {
        out += '&';
    } else if (name == "lt") {
        out += '<';
    } else if (name == "gt") {
        out += '>';
    } else if (name == "quot") {
        out += '"';
    } else if (name == "apos" || name == "#39") {
        out += '\'';
    } else if (name == "nbsp") {
        out += ' ';
    } else {
        return false;
    }
    // The index moves only on success, to the character after the semicolon; on failure it still
    // points at the '&'.
    i = semi + 1;
    return true;
}

std::string collapse(const std::string& text)
{
    std::string out;
    // Starting as if a blank had just been seen drops leading blanks. A run inside becomes one
    // space, and at most one is left at the end to remove: "  a \n b " gives "a b".
    bool blank = true;
    for (unsigned char c : text) {
        if (std::isspace(c)) {
            if (!blank) {
                out += ' ';
            }
            blank = true;
        } else {
            out += char(c);
            blank = false;
        }
    }
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

} // namespace

// Finds the first row whose first cell equals the given text after blanks are folded; null when
// there is none. The pointer goes into rows, so it holds only while the page lives and its rows
// are not changed.
const std::vector<std::string>* HtmlPage::row(const std::string& first) const
{
    for (const auto& r : rows) {
        if (!r.empty() && r.front() == first) {
            return &r;
        }
    }
    return nullptr;
}

HtmlPage readHtml(std::string_view html)
{
    HtmlPage page;
    std::vector<std::string> open;
    std::string text, cell, title;
    bool inCell = false, inTitle = false;
    // Returns a copy of the page as it stands, so rows and images found before the error are kept.
    auto fail = [&](size_t at, const std::string& why) {
        page.error = why + " at byte " + std::to_string(at);
        page.wellFormed = false;
        return page;
    };
    size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '&') {
            std::string decoded;
            const size_t at = i;
            if (!entity(html, i, decoded)) {
                return fail(at, "an & that starts no entity");
            }
            text += decoded;
            if (inCell) {
                cell += decoded;
            }
            if (inTitle) {
                title += decoded;
            }
            continue;
        }
        // Outside a tag a > has to be written as &gt;.
        if (c == '>') {
            return fail(i, "a bare >");
        }
        if (c != '<') {
            text += c;
            if (inCell) {
                cell += c;
            }
            if (inTitle) {
                title += c;
            }
            ++i;
            continue;
        }
        const size_t start = i;
        // Comments are tested before declarations, since "<!--" also begins with "<!" and would
        // then end at the first > inside the comment. Neither adds anything to the text, not even
        // a space.
        if (html.substr(i, 4) == "<!--") {
            const size_t end = html.find("-->", i + 4);
            if (end == std::string_view::npos) {
                return fail(start, "an unclosed comment");
            }
            i = end + 3;
            continue;
        }
        if (html.substr(i, 2) == "<!") {
            const size_t end = html.find('>', i);
            if (end == std::string_view::npos) {
                return fail(start, "an unclosed declaration");
            }
            i = end + 1;
            continue;
        }
        ++i;
        const bool closing = i < html.size() && html[i] == '/';
        if (closing) {
            ++i;
        }
        size_t nameEnd = i;
        while (nameEnd < html.size() && std::isalnum(static_cast<unsigned char>(html[nameEnd]))) {
            ++nameEnd;
        }
        // No letter or digit follows, as in "a < b" or "</>".
        if (nameEnd == i) {
            return fail(start, "a bare <");
        }
        const std::string name = lower(html.substr(i, nameEnd - i));
        i = nameEnd;
        // Attributes: name, or name="value" / name='value'; blanks between.
        bool selfClosing = false;
        std::string source; // an image's src, its entities decoded
        for (;;) {
            while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) {
                ++i;
            }
            if (i >= html.size()) {
                return fail(start, "an unclosed tag <" + name);
            }
            if (html[i] == '>') {
                ++i;
                break;
            }
            if (html.substr(i, 2) == "/>") {
                selfClosing = true;
                i += 2;
                break;
            }
            // An end tag may hold blanks before its >, but nothing that looks like an attribute.
            if (closing) {
                return fail(i, "attributes in the end tag </" + name);
            }
            const size_t attr = i;
            std::string* keep = nullptr; // where the value goes when it is one the page keeps
            while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '-' ||
                                       html[i] == '_' || html[i] == ':')) {
                ++i;
            }
            if (i == attr) {
                return fail(i, "a stray character in <" + name);
            }
            if (name == "img" && lower(html.substr(attr, i - attr)) == "src") {
                keep = &source;
            }
            while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) {
                ++i;
            }
            // Without '=' the attribute has no value, and the loop goes on to the next one.
            if (i < html.size() && html[i] == '=') {
                ++i;
                while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) {
                    ++i;
                }
                if (i < html.size() && html[i] != '"' && html[i] != '\'') {
                    // An unquoted value: no blank, quote, "=", "<", ">" or "`" in it.
                    const size_t value = i;
                    // A slash ends the value only when > follows it: a/b is taken whole, while
                    // src=a.png/> gives a.png and a self-closing tag.
                    while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) && html[i] != '>' &&
                           !(html[i] == '/' && i + 1 < html.size() && html[i + 1] == '>')) {
                        if (std::string_view("\"'=<`").find(html[i]) != std::string_view::npos) {
                            return fail(i, "a stray character in an unquoted value in <" + name);
                        }
                        ++i;
                    }
                    if (i == value) {
                        return fail(i, "an empty attribute value in <" + name);
                    }
                    if (keep) {
                        *keep = std::string(html.substr(value, i - value));
                    }
                    continue;
                }
                if (i >= html.size()) {
                    return fail(start, "an unclosed tag <" + name);
                }
                const char quote = html[i++];
                // Only the quote that opened the value ends it, so the other kind may appear
                // inside, and so may a >.
                while (i < html.size() && html[i] != quote) {
                    if (html[i] == '<') {
                        return fail(i, "a < inside an attribute value of <" + name);
                    }
                    if (html[i] == '&') {
                        std::string decoded;
                        const size_t at = i;
                        if (!entity(html, i, decoded)) {
                            return fail(at, "an & that starts no entity in an attribute of <" + name);
                        }
                        if (keep) {
                            *keep += decoded;
                        }
                        continue;
                    }
                    if (keep) {
                        *keep += html[i];
                    }
                    ++i;
                }
                if (i >= html.size()) {
                    return fail(start, "an unclosed attribute value in <" + name);
                }
                ++i;
            }
        }
        if (closing) {
            // Strict nesting: "<b><i></b>" fails with "</b> closes <i>". An end tag for a void
            // element such as </br> fails too, as its start was never put on the stack.
            if (open.empty() || open.back() != name) {
                return fail(start, "</" + name + "> closes " + (open.empty() ? std::string("nothing") : "<" + open.back() + ">"));
            }
            open.pop_back();
            if (name == "td" || name == "th") {
                // A cell met before any row has nowhere to go and is dropped.
                if (!page.rows.empty()) {
                    page.rows.back().push_back(collapse(cell));
                }
                inCell = false;
            } else if (name == "title") {
                inTitle = false;
            }
            // Tags part words in the page text but not in a cell: "a<b>b</b>" reads "a b" in the
            // text and "ab" in the cell.
            text += ' ';
            continue;
        }
        text += ' ';
        if (name == "img") {
            ++page.images;
            // Added even when the image has no src, so imageSources keeps one entry per image, in
            // page order.
            page.imageSources.push_back(source);
        }
        // These never wait for an end tag, and a self-closed tr or td adds no row or cell. A br
        // still parts words in a cell: "a<br>b" becomes "a b".
        if (isVoid(name) || selfClosing) {
            if (name == "br" && inCell) {
                cell += ' ';
            }
            continue;
        }
        open.push_back(name);
        if (name == "tr") {
            page.rows.emplace_back();
        } else if (name == "td" || name == "th") {
            // There is one cell buffer and no stack of them, so a table nested in a cell is
            // refused once its own first cell opens.
            if (inCell) {
                return fail(start, "a cell inside a cell");
            }
            inCell = true;
            cell.clear();
        } else if (name == "title") {
            inTitle = true;
        }
    }
    // Names the innermost element still open, at the offset just past the last byte.
    if (!open.empty()) {
        return fail(html.size(), "<" + open.back() + "> never closed");
    }
    // Reached only when the whole input has passed; text and title are filled in here alone, so a
    // failed page does not carry what was gathered for them.
    page.wellFormed = true;
    page.text = collapse(text);
    page.title = collapse(title);
    return page;
}

} // namespace testsupport
