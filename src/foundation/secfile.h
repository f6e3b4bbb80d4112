#pragma once
// The sectioned container of the course (".3dc") and performance (".3dp") files: a sequence of
// tagged, length-prefixed sections that may nest. Both classes work on a binary FILE stream the
// caller opened, from the stream's current position, and neither opens nor closes it.
//
// One section, integers little-endian:
//   tag     4 bytes  ASCII; a shorter name is padded with blanks ("sec" is stored as "sec ")
//   length  int32    payload bytes that follow, padding included; never negative
//   payload length   the data (possibly nested sections), then zero bytes until the file offset
//                    is a multiple of 4
// Counted string inside a payload: one byte n (at most 255), then n bytes: the text and its NUL.
//
// Errors latch: after the first failure the writer writes nothing more and the reader's IsTag,
// NextSection and ReadHeader refuse, so the caller's loop ends; the caller judges the file by
// Errors() at the end (0 is a good file).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// The longest counted string, its NUL included; ReadString's buffers hold this many bytes.
inline constexpr int kSecFileMaxString = 255;

struct SectionHeader {
    char tag[5] = {};          // the first character is NUL when no header could be read
    int32_t length = 0;
    int32_t payloadStart = 0;  // file offset of the payload
};

class SecFileWrite {
public:
    explicit SecFileWrite(FILE* file) : m_file(file) {}
    virtual ~SecFileWrite() = default;

    // Writes the bytes (in chunks of at most 32 KiB); a length of 0 or less writes nothing.
    bool Write(const void* bytes, int length);
    // The stream position; 0 after an error or when it cannot be read (which counts one).
    int32_t Tell();
    // A counted string; a text longer than 254 characters is cut to its first 254.
    bool WriteString(const char* text);
    bool BeginSection(const char* name);
    // Pads the payload, back-patches the section's length and returns to the end.
    bool EndSection();

    int Errors() const { return m_errors; }

private:
    bool writeInt32(int32_t value);
    bool seek(int64_t position);

    FILE* m_file;
    int m_errors = 0;
    std::vector<int32_t> m_openSections; // payload starts, innermost last
    char m_tag[5] = {};
};

class SecFile {
public:
    // Reads the first header at the stream position.
    explicit SecFile(FILE* file);
    virtual ~SecFile() = default;

    // Reads the header at the stream position into the current section. The end of the file where
    // a header would start sets AtEnd() (not an error); a header cut short by the end of the file
    // sets AtEnd() and counts an error. A length that is negative, runs past the largest file
    // offset, past the end of the enclosing section or past the end of the file counts an error.
    bool ReadHeader();
    // The current tag equals the name blank-padded to four characters (case counts; characters
    // after the fourth are ignored). False after an error.
    bool IsTag(const char* name) const;
    // Reads exactly length bytes. When they cannot be read whole (a length of 0 or less included)
    // shows the box "SecFile::Read", counts an error and returns false.
    bool Read(void* buffer, int length);
    // Reads a counted string into a buffer of `capacity` bytes. The text always ends with a NUL:
    // one that does not fit is cut, and a failed read leaves the empty text.
    bool ReadString(char* buffer, size_t capacity);
    template <size_t N>
    bool ReadString(char (&buffer)[N])
    {
        return ReadString(buffer, N);
    }
    // Steps to the section after the current one; false at the end of the sequence or after an
    // error.
    bool NextSection();
    // Enters the section nested at the stream position (the payload start, or after the payload
    // data that precedes the nested sections); false when its header could not be read.
    bool EnterSection();
    // Seeks past the current nested section and returns to its parent; false when no section has
    // been entered.
    bool LeaveSection();

    // Bytes of the current section from the stream position on: what a count read there may
    // cover. Never more than the file holds, 0 after an error.
    int64_t BytesLeft() const;

    int Errors() const { return m_errors; }
    bool AtEnd() const { return m_endOfFile; }
    const SectionHeader& Current() const { return m_current; }

private:
    bool seek(int64_t position);

    FILE* m_file;
    int64_t m_fileEnd = 0; // the size of the file, measured when the reader starts
    int m_errors = 0;
    bool m_endOfFile = false;
    SectionHeader m_current;
    std::vector<SectionHeader> m_parents; // innermost last
};
