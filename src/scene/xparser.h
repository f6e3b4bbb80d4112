#pragma once
// The text form of DirectX ".x" model files, read into a tree of data objects without knowing
// any template: each object keeps its type, its name, its numbers and strings in file order and
// its child objects (inline, or references to named objects). What a Mesh or a Material means is
// read from that tree by the model (scene/model.h).
//
// A file starts with a 16-byte header: "xof ", the version ("0302", "0303"), the format ("txt ",
// "bin ", "tzip", "bzip") and the float size ("0032", "0064"). Only the text format is read; the
// binary and compressed ones are refused with a message saying so. Template declarations are
// skipped; "//" and "#" start comments; commas and semicolons only separate values. Numbers are
// read in the C locale whatever the process's locale.
//
// The reader is safe on any input: nesting is limited to kMaxDepth, nothing is allocated beyond
// what the text holds, and every failure comes back as a message. Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct XDataObject {
    std::string type;  // template name ("Mesh"); empty for a reference
    std::string name;  // the object's own name, or the name a reference points to
    bool isReference = false;
    std::vector<double> numbers;
    std::vector<std::string> strings;
    std::vector<std::unique_ptr<XDataObject>> children;
};

struct XDocument {
    std::vector<std::unique_ptr<XDataObject>> objects; // the top-level objects in file order

    // The first object of that name anywhere in the file (references point at these); null when
    // there is none.
    const XDataObject* Find(std::string_view name) const;
    // The object a child stands for: a reference's target (null when missing), else the child.
    const XDataObject* Resolve(const XDataObject& child) const;
};

inline constexpr int kXMaxDepth = 64;

// Parses a whole file. Null with *error set (a line number where it helps) when the header is
// not a text ".x" header or the text is malformed.
std::unique_ptr<XDocument> parseXFile(std::string_view bytes, std::string* error);

// The reading cursor over an object's numbers that the template readers use.
class XNumbers {
public:
    explicit XNumbers(const XDataObject& object) : m_values(object.numbers) {}
    size_t Remaining() const { return m_values.size() - m_next; }
    // The next value as a float; false at the end.
    bool Float(float& out);
    // The next value as a count or index: a whole number in 0..limit; false otherwise.
    bool Whole(uint32_t limit, uint32_t& out);

private:
    const std::vector<double>& m_values;
    size_t m_next = 0;
};
