/*
 * Reads a text .x file into a tree of data objects and gives access to its names and numbers.
 * parseXFile checks the 16-byte header and hands the rest to a recursive-descent Parser, which
 * pulls one token at a time from the Lexer and stops at the first error, reported with its line.
 * Separators are dropped, so an object's numbers form one flat list, and the code that reads them
 * through XNumbers must know how many belong to each field. References stay in the tree as named
 * placeholders until Resolve looks them up.
 */
#include "scene/xparser.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

enum class Tok { End, Open, Close, Word, Number, String, Guid, Error };

// The text is a view into the input, or a fixed message for an Error token, so whatever outlives
// parsing must copy it. The number counts only for Tok::Number.
struct Token {
    Tok kind = Tok::End;
    std::string_view text;
    double number = 0.0;
    int line = 1;
};

bool isWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// Dashes, dots and digits continue a word but cannot start one: "Box-1.a" is one word, while "-1"
// goes to Number.
bool isWordChar(char c) { return isWordStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Splits the text into tokens; commas and semicolons are skipped like blanks.
class Lexer {
public:
    Lexer(std::string_view text, int firstLine) : m_text(text), m_line(firstLine) {}

    // The position stays put at the end of the text and on an error, so asking again gives the
    // same kind of token.
    Token Next()
    {
        SkipBlanks();
        Token t;
        t.line = m_line;
        if (m_pos >= m_text.size()) {
            return t;
        }
        const size_t start = m_pos;
        const char c = m_text[m_pos];
        if (c == '{' || c == '}') {
            ++m_pos;
            t.kind = c == '{' ? Tok::Open : Tok::Close;
        } else if (c == '"') {
            size_t end = m_text.find('"', m_pos + 1);
            // A string may not run across a line break, so a forgotten quote is reported on its
            // own line instead of swallowing the lines up to the next quote.
            if (end == std::string_view::npos || m_text.substr(m_pos, end - m_pos).find('\n') != std::string_view::npos) {
                t.kind = Tok::Error;
                t.text = "a string is not closed";
                return t;
            }
            t.kind = Tok::String;
            t.text = m_text.substr(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
        } else if (c == '<') {
            size_t end = m_text.find('>', m_pos + 1);
            if (end == std::string_view::npos) {
                t.kind = Tok::Error;
                t.text = "a GUID is not closed";
                return t;
            }
            // The GUID's text is not kept; the parser only needs to know that one stood here.
            t.kind = Tok::Guid;
            m_pos = end + 1;
        } else if (isDigit(c) || c == '-' || c == '+' || c == '.') {
            return Number(t);
        } else if (isWordStart(c)) {
            while (m_pos < m_text.size() && isWordChar(m_text[m_pos])) {
                ++m_pos;
            }
            t.kind = Tok::Word;
            t.text = m_text.substr(start, m_pos - start);
        } else {
            t.kind = Tok::Error;
            t.text = "an unexpected character";
        }
        return t;
    }

    // Passes over the rest of a body whose "{" was the last token, up to its closing "}".
    bool SkipBody()
    {
        // The opening brace is already consumed, hence 1. A body "a { b } }" goes 1, 2, 1, 0 and
        // ends at the last brace.
        int depth = 1;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '\n') {
                ++m_line;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                return true;
            }
        }
        return false;
    }

private:
    void SkipBlanks()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == ',' || c == ';' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (c == '#' || (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/')) {
                // Stops on the line break without taking it, so the loop above counts the line.
                while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
                    ++m_pos;
                }
            } else {
                return;
            }
        }
    }

    Token Number(Token& t)
    {
        size_t pos = m_pos;
        if (m_text[pos] == '+') {
            ++pos; // from_chars takes no plus sign
        }
        const char* first = m_text.data() + pos;
        const char* last = m_text.data() + m_text.size();
        double value = 0.0;
        // from_chars ignores the locale and needs no terminating zero, which a string_view does
        // not promise.
        auto [end, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::result_out_of_range) {
            t.kind = Tok::Error;
            t.text = "a number is out of range";
            return t;
        }
        // from_chars also accepts forms such as "-inf"; the finite check keeps them out of the
        // tree.
        if (ec != std::errc() || end == first || !std::isfinite(value)) {
            t.kind = Tok::Error;
            t.text = "a number is malformed";
            return t;
        }
        t.kind = Tok::Number;
        t.number = value;
        // Reading resumes right behind the number, so in "1.5;2" the semicolon is next and is
        // skipped as a blank.
        m_pos = size_t(end - m_text.data());
        return t;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    int m_line;
};

class Parser {
public:
    // Loads the first token. From here on m_token is the next token not yet consumed, and each
    // parse method leaves it just past what it has read.
    Parser(std::string_view text, int firstLine) : m_lexer(text, firstLine) { Advance(); }

    bool ParseFile(XDocument& doc)
    {
        while (m_token.kind != Tok::End) {
            if (m_token.kind != Tok::Word) {
                return Fail("a data object was expected");
            }
            // Only at the top level does this word introduce a template; inside an object it would
            // be read as a child's type.
            if (m_token.text == "template") {
                if (!SkipTemplate()) {
                    return false;
                }
                continue;
            }
            auto object = std::make_unique<XDataObject>();
            if (!ParseObject(*object, 1)) {
                return false;
            }
            doc.objects.push_back(std::move(object));
        }
        return true;
    }

    const std::string& Error() const { return m_error; }

private:
    void Advance() { m_token = m_lexer.Next(); }

    // Returns false so that callers can return it directly. The first message stands, and the
    // lexer's own message wins over the parser's: an unclosed string gives "a string is not
    // closed", not "a value was expected".
    bool Fail(std::string_view what)
    {
        if (m_error.empty()) {
            m_error = "line " + std::to_string(m_token.line) + ": ";
            m_error += m_token.kind == Tok::Error ? m_token.text : what;
        }
        return false;
    }

    bool SkipTemplate()
    {
        Advance(); // "template"
        if (m_token.kind == Tok::Word) {
            Advance();
        }
        if (m_token.kind != Tok::Open) {
            return Fail("a template has no body");
        }
        // A template's members hold characters no data object uses ("[...]"), so its body is
        // passed over character by character.
        if (!m_lexer.SkipBody()) {
            return Fail("a template is not closed");
        }
        // SkipBody moved the lexer but not m_token, which still holds the opening brace; this
        // fetches the token after the body.
        Advance();
        return true;
    }

    // type [name] { [guid] (values | objects | references)* }
    bool ParseObject(XDataObject& object, int depth)
    {
        // Bounds the recursion, so deeply nested input cannot exhaust the stack here or later in
        // findIn. Top-level objects have depth 1, and kXMaxDepth itself is still accepted.
        if (depth > kXMaxDepth) {
            return Fail("data objects are nested too deeply");
        }
        object.type = std::string(m_token.text);
        Advance();
        if (m_token.kind == Tok::Word) {
            object.name = std::string(m_token.text);
            Advance();
        }
        if (m_token.kind != Tok::Open) {
            return Fail("a data object has no body");
        }
        Advance();
        if (m_token.kind == Tok::Guid) {
            Advance();
        }
        // Values are sorted by kind, each list in file order, but the order between kinds is lost:
        // "3; Foo { 2; } 4;" leaves 3 and 4 in this object's numbers and 2 in the child's.
        for (;;) {
            switch (m_token.kind) {
            case Tok::Close:
                Advance();
                return true;
            case Tok::Number:
                object.numbers.push_back(m_token.number);
                Advance();
                break;
            case Tok::String:
                object.strings.emplace_back(m_token.text);
                Advance();
                break;
            // A brace without a type before it can only open a reference.
            case Tok::Open: {
                auto reference = std::make_unique<XDataObject>();
                if (!ParseReference(*reference)) {
                    return false;
                }
                object.children.push_back(std::move(reference));
                break;
            }
            case Tok::Word: {
                auto child = std::make_unique<XDataObject>();
                if (!ParseObject(*child, depth + 1)) {
                    return false;
                }
                object.children.push_back(std::move(child));
                break;
            }
            case Tok::End:
                return Fail("a data object is not closed");
            // Error tokens and a GUID anywhere but first in the body end up here.
            default:
                return Fail("a value was expected");
            }
        }
    }

    // { name [guid] } or { guid }
    bool ParseReference(XDataObject& reference)
    {
        reference.isReference = true;
        Advance();
        if (m_token.kind == Tok::Word) {
            reference.name = std::string(m_token.text);
            Advance();
        }
        // The GUID is dropped, so a reference made of a GUID alone has an empty name and resolves
        // to null.
        if (m_token.kind == Tok::Guid) {
            Advance();
        }
        if (m_token.kind != Tok::Close) {
            return Fail("a reference is not closed");
        }
        Advance();
        return true;
    }

    Lexer m_lexer;
    Token m_token;
    std::string m_error;
};

// Searches depth first, a parent before its children, so the first of several objects with the
// same name in file order wins. References are passed over because they carry the name without the
// data.
void findIn(const std::vector<std::unique_ptr<XDataObject>>& objects, std::string_view name, const XDataObject*& found)
{
    for (const auto& object : objects) {
        if (found) {
            return;
        }
        if (!object->isReference && object->name == name) {
            found = object.get();
            return;
        }
        findIn(object->children, name, found);
    }
}

} // namespace

const XDataObject* XDocument::Find(std::string_view name) const
{
    // Unnamed objects have an empty name, so an empty search would otherwise return the first of
    // them.
    if (name.empty()) {
        return nullptr;
    }
    const XDataObject* found = nullptr;
    findIn(objects, name, found);
    return found;
}

const XDataObject* XDocument::Resolve(const XDataObject& child) const
{
    // One step is enough, since Find never returns a reference. The result is null for an unknown
    // name, and otherwise points into the document's tree, which must outlive it.
    return child.isReference ? Find(child.name) : &child;
}

std::unique_ptr<XDocument> parseXFile(std::string_view bytes, std::string* error)
{
    auto fail = [error](std::string text) -> std::unique_ptr<XDocument> {
        if (error) {
            *error = std::move(text);
        }
        return nullptr;
    };
    // Bytes 0 to 3 hold the signature and 8 to 11 the format; the other header bytes are not
    // checked.
    if (bytes.size() < 16 || bytes.substr(0, 4) != "xof ") {
        return fail("not a .x file (no \"xof \" header)");
    }
    const std::string_view format = bytes.substr(8, 4);
    if (format == "bin ") {
        return fail("binary .x files are not read, only the text format");
    }
    if (format == "tzip" || format == "bzip") {
        return fail("compressed .x files are not read, only the text format");
    }
    if (format != "txt ") {
        return fail("unknown .x format \"" + std::string(format) + "\"");
    }
    auto doc = std::make_unique<XDocument>();
    // The text after the header still belongs to the file's first line, so counting from 1 makes
    // reported lines match the file.
    Parser parser(bytes.substr(16), 1);
    if (!parser.ParseFile(*doc)) {
        // The partly filled document is discarded, so a caller gets a whole tree or null.
        return fail(parser.Error());
    }
    return doc;
}

bool XNumbers::Float(float& out)
{
    if (m_next >= m_values.size()) {
        return false;
    }
    // Narrowed from the stored double; when no value is left, the output keeps what it had.
    out = float(m_values[m_next++]);
    return true;
}

bool XNumbers::Whole(uint32_t limit, uint32_t& out)
{
    if (m_next >= m_values.size()) {
        return false;
    }
    const double v = m_values[m_next++];
    // Written as a negation so that NaN fails too. With limit 10, the value 10 passes while 11, -1
    // and 2.5 are refused; a refused value is already consumed and the output is untouched.
    if (!(v >= 0.0) || v > double(limit) || v != std::floor(v)) {
        return false;
    }
    out = uint32_t(v);
    return true;
}
