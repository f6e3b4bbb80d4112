#pragma once
// The rider's physical record as the data sources, decoders and the brake controller read it:
// weight, heart-rate limits, aerodynamic and tyre drag and the drag factor.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// 208 bytes, the same layout in memory and (enciphered) in profile files.
struct UserRecord {
    char name[128];
    char sex[8];
    int32_t age;
    float weightKg;
    float weightLb;
    float lowerHr;
    float upperHr;
    int32_t flag;
    char text1[16]; // not used by the program
    char text2[16]; // not used by the program
    float unused1;
    float aeroDrag; // 8 x drag factor
    float tireDrag;
    int16_t unused2;
    uint8_t padding[2];
};
static_assert(sizeof(UserRecord) == 208);
static_assert(offsetof(UserRecord, age) == 136);
static_assert(offsetof(UserRecord, flag) == 156);
static_assert(offsetof(UserRecord, aeroDrag) == 196);
static_assert(offsetof(UserRecord, unused2) == 204);

// A 23-byte tag ahead of the record in profile files, naming the file's version.
struct FileVersionTag {
    static constexpr int kTagSize = 23;
    static const uint8_t kCurrentTag[kTagSize]; // version 2
    static const uint8_t kOlderTag[kTagSize];   // version 3

    uint8_t m_Tag[kTagSize] = {};
    int32_t m_Version = 1;

    // Reads the tag; false on a short read. Any tag but the two known ones is version 1.
    bool Read(std::FILE* file);
    int GetVersion() const { return m_Version; }
};
static_assert(sizeof(FileVersionTag) == 28);

class User {
public:
    static constexpr int kRecordSize = 208;
    static constexpr int kShortRecordSize = 206; // an older record without its padding

    User();
    explicit User(const UserRecord* record);
    // Reads a profile file (".ddf" or ".udf", ".tdf", ".kdf"); a missing or damaged file is fatal.
    explicit User(const char* path);
    virtual ~User();
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    void Init();
    void SetDragFactor(float factor);
    float GetDragFactor() const { return m_DragFactor; }

    float GetWeightLb() const { return m_Record.weightLb; }
    void SetWeightLb(float lb) { m_Record.weightLb = lb; }
    float GetLowerHr() const { return m_Record.lowerHr; }
    float GetUpperHr() const { return m_Record.upperHr; }
    void SetHrLimits(float lower, float upper)
    {
        m_Record.lowerHr = lower;
        m_Record.upperHr = upper;
    }
    float GetAeroDrag() const { return m_Record.aeroDrag; }
    float GetTireDrag() const { return m_Record.tireDrag; }
    float GetExtra() const { return m_Extra; }
    int GetVersion() const { return m_Version; }

    // Brings a record read from a file into shape: false when its age (0..200) or weight in kg
    // (0..1000) is out of range; a zero aerodynamic or tyre drag takes its default.
    static bool CheckRecord(UserRecord& record);
    // Writes the profile file (version 2); a fatal error when it cannot.
    void Write(const char* path);

    static void EncodeRecord(const UserRecord& record, uint8_t* bytes);
    static void DecodeRecord(const uint8_t* bytes, int size, UserRecord& record);

    UserRecord m_Record;

private:
    void ReadDdf();
    void ReadTagged(int recordSize);
    [[noreturn]] void Fail(int line, const char* text);

    int m_FileSize = 0;
    float m_DragFactor = 1.0f;
    std::string m_Path;          // the profile file; empty unless one was opened
    std::FILE* m_File = nullptr; // the open profile file
    int m_Version = 1;
    float m_Extra = 200.0f;
    bool m_WriteBack = false; // the profile came from a file of the format the writer writes
};
