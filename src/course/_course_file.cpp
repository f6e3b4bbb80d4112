// Course and performance files: writing, the readers of every version, the encipherment of
// version-7 bodies and the performance slots.
#include "course/_course.h"

#include "foundation/crf.h"
#include "foundation/fileops.h"
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "foundation/paths.h"
#include "foundation/secfile.h"
#include "foundation/text.h"
#include "foundation/textformat.h"
#include "platform/sys/endian.h"
#include "platform/sys/files.h"
#include "platform/sys/oserror.h"
#include "platform/ui/messagebox.h"
#include "ride/kadrixbase.h"
#include "ride/riderdata.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <memory>

namespace le = platform::sys::le;

namespace {

// SaveToMemory writes this version for everything except a working copy of the last course whose
// m_Version is 7. ReadContents sends versions 6 and 7 to the same section reader, so the two
// differ in the encipherment alone.
constexpr int32_t kWrittenVersion = 6;
constexpr int32_t kEncipheredVersion = 7;
// Six four-byte values: kind, length, grade, bend, segment type and start distance. ReadLeg takes
// them as one block at fixed offsets, so the order and number of the first writes per leg in
// WriteLegs must stay in step with this size.
constexpr size_t kLegRecordSize = 24;

// What a leg read from a file may hold. The lengths are those the text-course import accepts;
// a leg may turn at most ten full circles. Anything beyond is not a road and would only ask the
// geometry for millions of division points.
constexpr float kLongestLeg = 1.0e6f;
constexpr float kLargestBend = 3600.0f;

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The file name after the last folder separator.
std::string_view fileNameOf(std::string_view path)
{
    // Both separators count, so a name spelled with backslashes is cut as well as one with
    // slashes. The result is a view into the caller's text and must not outlive it.
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string folderOf(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

bool isPerformanceName(std::string_view name)
{
    // The folders are dropped before the dot is sought, so a dot in a folder name does not pass
    // for an extension: "a.3dp/b.3dc" gives "3dc" and "a.3dp/b" gives no extension at all.
    const std::string_view file = fileNameOf(name);
    const size_t dot = file.find_last_of('.');
    return dot != std::string_view::npos && textEquals(std::string(file.substr(dot + 1)).c_str(), "3dp");
}

// The tags a plain body starts with; a version-7 body that starts otherwise is enciphered.
bool plainFirstTag(const char* tag)
{
    // Four bytes are compared whatever the tag holds, so the caller must have at least four
    // readable ones. Both callers make sure of eight bytes first, the version and the tag.
    for (const char* plain : {"perf", "OFST", "R_LG", "RLG2", "LAPS"})
        if (std::memcmp(tag, plain, 4) == 0)
            return true;
    return false;
}

bool finite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The values of a leg record that a course can hold; the writer stores no other and the reader
// takes no other.
bool legFits(int32_t kind, float length, float grade, float bend, float start)
{
    // The finite test comes before the ranges and refuses NaN and infinity. The length must be
    // above zero, while grade, bend and start are bounded on both sides. Grade is a fraction here,
    // not a percentage: 5 percent is 0.05.
    return kind >= 0 && kind < MAX_TYPE && finite({length, grade, bend, start}) && length > 0.0f &&
           length <= kLongestLeg && std::fabs(grade) <= _Course::kSteepestGrade && std::fabs(bend) <= kLargestBend &&
           std::fabs(start) <= _Course::kFarthestPoint;
}

// Whether a leg of the length still fits after the last one: the legs of a course together run
// no farther than a course can reach, which also bounds what their division points take.
bool roomAfter(const CourseLeg* last, float start, float length)
{
    // With a leg already there, its end counts and the start passed in is ignored; the start
    // matters for the first leg alone. A first leg from -10 with length 6 ends at -4, and a second
    // one of 4 is then measured from -4 to 0.
    return (last ? last->GetEndDistance() : start) + length <= _Course::kFarthestPoint;
}

// A NaN compares false with everything, so this and withinHeight refuse it without a separate
// test. Callers rely on that when they check points and elevations taken from a file.
bool withinReach(float value) { return std::fabs(value) <= _Course::kFarthestPoint; }
bool withinHeight(float value) { return std::fabs(value) <= _Course::kHighestPoint; }

// Little-endian values through the section reader.
bool readInt(SecFile& in, int32_t& value)
{
    uint8_t b[4];
    if (!in.Read(b, 4))
        return false;
    value = le::read<int32_t>(b);
    return true;
}

bool readFloat(SecFile& in, float& value)
{
    uint8_t b[4];
    if (!in.Read(b, 4))
        return false;
    value = le::read<float>(b);
    return true;
}

// Bytes of the current section not yet read, never more than the file really holds: a count
// read from the file is checked against them before anything is allocated for it.
int64_t leftInSection(SecFile& in, std::FILE*) { return in.BytesLeft(); }

// A count of records of `size` bytes that must fit in what is left of the section.
bool countFits(int32_t count, int64_t size, int64_t left) { return count >= 0 && count * size <= left; }

// Plain reads of the oldest files, which have no sections.
bool readLegacyInt(std::FILE* f, int32_t& value)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4)
        return false;
    value = le::read<int32_t>(b);
    return true;
}

bool readLegacyFloat(std::FILE* f, float& value)
{
    // The float travels as the bits of a little-endian integer, so it goes through readLegacyInt
    // and is reinterpreted, not converted.
    int32_t bits;
    if (!readLegacyInt(f, bits))
        return false;
    value = std::bit_cast<float>(bits);
    return true;
}

bool skipLegacy(std::FILE* f, int32_t count, int64_t size)
{
    if (count < 0)
        return false;
    // The end of the file is measured and compared by hand, because seeking beyond the end of a
    // file is not an error in itself. The skip therefore also proves that the records are there,
    // which ReadLegacy uses before it allocates memory for its samples.
    const long here = std::ftell(f);
    if (std::fseek(f, 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(f);
    if (here < 0 || count * size > end - here)
        return false;
    // The measuring left the stream at its end, so the new position is counted from the start of
    // the file, not from the current place. After a refusal the stream is not put back, and
    // ReadLegacy stops reading then.
    return std::fseek(f, here + static_cast<long>(count * size), SEEK_SET) == 0;
}

const char* kindName(int32_t kind)
{
    // The table is indexed by the leg kind, so its order must follow the kind values, and a new
    // kind needs its name here before MAX_TYPE grows beyond these seven entries.
    static const char* const names[] = {"START", "FINISH", "STREIGHT", "CURVE", "CLOSELOOP", "EXTRA", "SPLIT"};
    return kind >= 0 && kind < MAX_TYPE ? names[kind] : "UNKNOWN";
}

// Switches the display units to metric for as long as it lives.
class MetricUnits {
public:
    // The former setting is kept and put back by the destructor, so an early return or an
    // exception in the scope does not leave the whole program in metric units.
    MetricUnits() : m_saved(g_metricUnits) { g_metricUnits = true; }
    ~MetricUnits() { g_metricUnits = m_saved; }

private:
    bool m_saved;
};

} // namespace

// The bytes are laid out one by one through the endian helper, so the file is the same on every
// machine. WriteBody and WriteLegs ignore the result of each write and rely on the writer's error
// count at the end.
bool writeInt(SecFileWrite& out, int32_t value)
{
    uint8_t b[4];
    le::write<uint32_t>(b, static_cast<uint32_t>(value));
    return out.Write(b, 4);
}

bool writeFloat(SecFileWrite& out, float value)
{
    uint8_t b[4];
    le::write<float>(b, value);
    return out.Write(b, 4);
}

void _Course::Trace(const char* format, ...) const
{
    // Without a log nothing is formatted, so tracing costs little, though the arguments are still
    // evaluated by the caller.
    if (!m_Log)
        return;
    va_list args;
    va_start(args, format);
    m_Log->vlog(10, 0, false, format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------------------------
// Performance slots

void _Course::ClearPerf(int slot)
{
    // ReadContents sets this flag while it closes a loop anew; a request to clear that arises from
    // those leg changes then does nothing, and the ride just read survives.
    if (m_KeepPerfSlots)
        return;
    for (int n = 0; n < 2; ++n) {
        // A negative slot clears both slots, 0 or 1 clears that one, and a higher number matches
        // neither. A cleared slot still carries format 2 in its header, with no samples behind it.
        if (slot >= 0 && slot != n)
            continue;
        m_Perf[n] = PerfSlot{};
        m_Perf[n].header.format = 2;
    }
}

bool _Course::HasPerf(int slot) const
{
    // A slot with samples does not count while the course is incomplete. A negative slot asks
    // whether either slot holds samples, and a number above 1 gives false before it can index the
    // array.
    if (!IsComplete())
        return false;
    if (slot < 0)
        return m_Perf[0].Count() > 0 || m_Perf[1].Count() > 0;
    return slot < 2 && m_Perf[slot].Count() > 0;
}

bool _Course::StorePerf(int slot, KadrixBase* rider)
{
    Trace("      _c: sp1\n");
    if (!rider || slot < 0 || slot > 1)
        return false;
    std::vector<PerfPoint> points;
    std::vector<uint32_t> gearing;
    std::vector<float> calories;
    // All exports go into local vectors, and the slot is cleared after the last of them has
    // succeeded. A refusal therefore returns with the earlier performance untouched.
    if (!rider->ExportPerfPoints(points) || !rider->ExportGearing(gearing))
        return false;
    Trace("      _c: sp2\n");
    // A recording keeps one gear entry and one calorie total per sample; anything else is a fault
    // of the program, written down before it ends.
    auto countError = [&points](const char* what, size_t count) {
        // The two counts go to a file first because the exception that follows carries just a code
        // and a short text. If the file cannot be opened, the exception is thrown all the same.
        if (std::FILE* f = std::fopen(platform::sys::resolvePath("counterror.txt").c_str(), "w")) {
            std::fprintf(f, "perfpoint count = %d\n", static_cast<int>(points.size()));
            std::fprintf(f, "%s count = %d\n", what, static_cast<int>(count));
            std::fclose(f);
        }
    };
    if (gearing.size() != points.size()) {
        countError("gearing", gearing.size());
        throw fatalError("_course", 8298);
    }
    if (!rider->ExportCalories(calories))
        return false;
    if (calories.size() != points.size()) {
        countError("calories", calories.size());
        throw fatalError("_course", 8337, "see counterror.txt");
    }
    Trace("      _c: sp3\n");
    ClearPerf(slot);
    Trace("      _c: sp4\n");

    PerfSlot& perf = m_Perf[slot];
    PerfHeader& h = perf.header;
    h = PerfHeader{};
    h.format = 2;
    std::memcpy(h.name, rider->m_Name, sizeof h.name);
    // The whole array is copied, whatever it holds, so the last byte is set to zero to make sure
    // the name ends within the field.
    h.name[sizeof h.name - 1] = '\0';
    h.female = rider->m_Female;
    h.age = static_cast<uint8_t>(rider->m_Age);
    h.height = rider->m_Height;
    h.weight = rider->m_Weight;
    h.upperHr = rider->m_UpperHr;
    h.lowerHr = rider->m_LowerHr;
    const SystemTime* start = rider->GetStartTime();
    h.year = start->year;
    h.month = static_cast<uint8_t>(start->month);
    h.day = static_cast<uint8_t>(start->day);
    h.hour = static_cast<uint8_t>(start->hour);
    h.minute = static_cast<uint8_t>(start->minute);
    h.pointCount = static_cast<int32_t>(points.size());
    h.lastTime = points.back().time;
    // The length of the course at this moment is stored with the ride, so the header keeps the
    // distance ridden against even when the legs are edited later.
    h.courseLength = GetLength();
    h.dragFactor = static_cast<float>(rider->m_DragFactor);
    // The vectors are moved, so whatever is needed from the points, such as their number and last
    // time, must be taken before this line.
    perf.points = std::move(points);
    perf.gearing = std::move(gearing);
    perf.calories = std::move(calories);
    Trace("      _c: sp5\n");
    return true;
}

bool _Course::GetPerfRider(int slot, RiderData& rider) const
{
    // Only the lowest bit of the slot is used, so no number can index outside the two slots: 2
    // gives slot 0 and -1 gives slot 1. An empty slot is not reported; its header values are
    // handed on and the result is still true.
    const PerfHeader& h = m_Perf[slot & 1].header;
    // The setters below run with g_metricUnits on, so the stored height and weight do not depend
    // on the units chosen for display. The old setting comes back on return.
    MetricUnits metric;
    rider.SetName(h.name);
    rider.SetFemale(h.female != 0);
    rider.SetAge(h.age);
    rider.SetHeight(h.height);
    rider.SetWeight(h.weight);
    rider.SetLowerHr(h.lowerHr);
    rider.SetUpperHr(h.upperHr);
    rider.m_DragFactor = h.dragFactor;
    rider.m_Ftp = h.ftp;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

bool _Course::Save(const char* name, int slot)
{
    const SaveResult result = SaveFile(name, slot);
    // A message box is shown for a file that cannot be written. The other failures are silent here
    // and show in the result alone; code that needs the reason calls SaveFile, which fills in the
    // outcome and, except for an existing file, a text.
    if (result.outcome == SaveResult::CannotWrite)
        platform::ui::messageBox(formatString("Can't open %s", result.path.c_str()), "Error", platform::ui::Buttons::Ok);
    return result.saved();
}

_Course::SaveResult _Course::SaveFile(const char* name, int slot, bool keepExisting)
{
    const std::string given = name ? name : "";
    Trace("\t\t\t_Course::Save: %s, %d\n", given.c_str(), slot);

    const std::string perfFolder = platform::sys::resolvePath("Rider Performance");
    if (!platform::sys::isDirectory(perfFolder))
        platform::sys::makeDirectory(perfFolder);

    std::string spelled;
    // The path is resolved before the name is checked, so that the messages below can name the
    // full path even for an empty or unusable name.
    resolveCoursePath(given, spelled);
    SaveResult result;
    result.path = platform::sys::resolvePath(spelled);
    auto cannotWrite = [&result](int code) {
        // The lambda fills the shared result and returns a copy, which lets every failed branch
        // end in one statement. A code of 0 means the system gave no reason, and a general text
        // takes its place.
        result.outcome = SaveResult::CannotWrite;
        const std::string reason = code != 0 ? platform::sys::errorText(code) : "the file could not be written";
        result.error = formatString("Can't open %s: %s", result.path.c_str(), reason.c_str());
        return result;
    };
    if (given.empty())
        return cannotWrite(ENOENT);
    // A folder of that name is refused before the course is turned into bytes, because
    // SaveToMemory can change the course's name and version.
    if (platform::sys::isDirectory(result.path))
        return cannotWrite(EISDIR);

    // The file is made in memory and replaces the old one in one step (a temporary file beside
    // it, then a rename), so a failed save never leaves half a file or loses the previous one.
    std::string bytes;
    if (!SaveToMemory(given.c_str(), slot, bytes)) {
        result.outcome = SaveResult::CannotStore;
        result.error = formatString("Can't save %s: the course holds what a course file cannot", result.path.c_str());
        return result;
    }
    if (keepExisting) {
        // Here an existing file is kept: Exists is reported without an error text, and the bytes
        // made above are dropped. The error code is fetched at once after a failure, before
        // another system call can replace it.
        switch (platform::sys::writeNewFileAtomic(result.path, bytes)) {
        case platform::sys::NewFileWrite::Done: break;
        case platform::sys::NewFileWrite::Exists: result.outcome = SaveResult::Exists; return result;
        case platform::sys::NewFileWrite::Failed: return cannotWrite(platform::sys::lastErrorCode());
        }
    } else if (!platform::sys::writeFileAtomic(result.path, bytes)) {
        return cannotWrite(platform::sys::lastErrorCode());
    }
    Trace("\t\t\t_Course::Save: 8, size = %ld\n", static_cast<long>(platform::sys::fileSize(result.path)));
    result.outcome = SaveResult::Saved;
    return result;
}

bool _Course::Storable() const
{
    // A course without legs cannot be stored. The end distance is tested as "not within" rather
    // than "beyond", so that a NaN, which fails every comparison, is refused as well.
    if (!m_First || !std::isfinite(m_StartFrom) || !(GetEndDistance() <= kFarthestPoint))
        return false;
    for (const CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        // The start is cut to at most zero just as WriteLegs does, so the check sees the value
        // that will stand in the file. A leg at 250 is checked and written with 0, one at -10 with
        // -10.
        if (!legFits(leg->m_Kind, leg->m_Length, leg->m_Grade, leg->m_Bend, std::min(leg->m_StartDistance, 0.0f)) ||
            !std::isfinite(leg->m_Wind))
            return false;
        const Vector3& p = leg->m_StartPoint;
        if ((leg->m_Flags & LEG_KEEP_START_POINT) && !(withinReach(p.x) && withinHeight(p.y) && withinReach(p.z)))
            return false;
        if (leg->m_Flags & LEG_KEEP_PROFILE) {
            // The shorter of the two arrays counts, as in WriteLegs, so exactly the pairs that
            // would be written are checked. ReadLeg refuses fewer than two pairs, hence the same
            // limit here.
            const size_t n = std::min(leg->m_Elevation.size(), leg->m_GradeAt.size());
            if (n < 2)
                return false;
            for (size_t i = 0; i < n; ++i)
                if (!withinHeight(leg->m_Elevation[i]) || !(std::fabs(leg->m_GradeAt[i]) <= kSteepestGrade))
                    return false;
        }
    }
    return WithinReach();
}

bool _Course::SaveToMemory(const char* name, int slot, std::string& bytes)
{
    const std::string given = name ? name : "";
    bytes.clear();
    // What the reader would refuse is not written: a save never replaces a good file with one
    // that cannot be read back.
    if (!Storable())
        return false;
    const bool performanceFile = isPerformanceName(given);
    char* buffer = nullptr;
    size_t size = 0;
    // The stream grows a heap buffer and sets the pointer and size when it is flushed or closed.
    // Neither may be used before the fclose below, and the caller must free the buffer.
    FilePtr file(open_memstream(&buffer, &size), std::fclose);
    std::unique_ptr<char, void (*)(void*)> bufferOwner(nullptr, std::free);
    if (!file)
        return false;
    Trace("\t\t\t_Course::Save: 2\n");

    const std::string name_only(fileNameOf(given));
    // The two working files keep the course's name, whatever case they are spelled in.
    const bool lastCourse = compareNoCase(name_only.c_str(), "Lastcrs.3dc") == 0;
    const bool lastPerf = compareNoCase(name_only.c_str(), "LASTPERF.3DP") == 0;
    // Saving renames a named course after its file, except for the two working files. A
    // performance file renames it only when the name is empty, so a ride saved under its own file
    // name still tells which course it was ridden on.
    if (m_HasName && (m_Name.empty() || !performanceFile) && !lastCourse && !lastPerf)
        SetName(given.c_str());

    // The working copy of the last course keeps the encipherment of the file it came from.
    int32_t version = kWrittenVersion;
    // This test looks anywhere in the given path, while the one above compares the bare file name.
    // A course with version 0, which came from no file, counts as version 6 from here on.
    if (findNoCase(given, "lastcrs.3dc") >= 0) {
        if (m_Version == 0)
            m_Version = kWrittenVersion;
        if (m_Version == kEncipheredVersion)
            version = kEncipheredVersion;
    }
    Trace("\t\t\t_Course::Save: 3\n");

    bool written;
    {
        // The section writer lives in its own block, so it is gone before the stream beneath it is
        // closed.
        SecFileWrite out(file.get());
        Trace("\t\t\t_Course::Save: 4\n");
        writeInt(out, version);
        written = WriteBody(out, slot);
    }
    Trace("\t\t\t_Course::Save: 7\n");
    // The close stands on the left so that it happens even when writing has already failed. It can
    // fail itself when the buffer cannot grow, and then the save fails too.
    written = std::fclose(file.release()) == 0 && written;
    // From here the buffer is freed on every way out. Ownership passes after the close because the
    // stream may still move the buffer until then.
    bufferOwner.reset(buffer);
    if (!written || size < 4)
        return false;
    if (version == kEncipheredVersion) {
        // The first four bytes stay plain so that a reader can tell the version before it
        // deciphers anything. ReadContents makes the same call with the same key to undo this.
        CRF crf(false);
        crf.SetDefaultKey();
        crf.Crypt(buffer + 4, size - 4);
    }
    bytes.assign(buffer, size);
    return true;
}

bool _Course::WriteBody(SecFileWrite& out, int slot)
{
    // The performance, when there is one, comes first and the legs follow, so a body begins with
    // "perf", "R_LG" or "RLG2". All three are known to plainFirstTag; another section placed in
    // front must be added there, or a plain version-7 body would be put through the cipher.
    if (slot >= 0 && slot < 2 && !m_Perf[slot].points.empty()) {
        const PerfSlot& perf = m_Perf[slot];
        const int32_t count = perf.Count();
        PerfHeader header = perf.header;
        // The count is taken from the samples, not from the stored header, so that header and
        // sample block agree. ReadPerf leaves the slot empty when the header claims more samples
        // than the section holds.
        header.pointCount = count;
        std::vector<uint8_t> bytes(PerfHeader::kSize + perf.points.size() * PerfPoint::kSize);
        header.Encode(bytes.data());
        uint8_t* at = bytes.data() + PerfHeader::kSize;
        for (const PerfPoint& p : perf.points) {
            p.Encode(at);
            at += PerfPoint::kSize;
        }
        out.BeginSection("perf");
        out.Write(bytes.data(), static_cast<int>(bytes.size()));
        out.EndSection();

        auto writeWords = [&out, count](const char* tag, auto const& values, auto encode) {
            // An empty list writes no section at all. Otherwise the block is a count followed by
            // four bytes per value: three gear entries take 4 + 12 = 16 bytes.
            if (values.empty())
                return;
            std::vector<uint8_t> b(4 + values.size() * 4);
            le::write<uint32_t>(b.data(), static_cast<uint32_t>(count));
            for (size_t i = 0; i < values.size(); ++i)
                encode(b.data() + 4 + i * 4, values[i]);
            out.BeginSection(tag);
            out.Write(b.data(), static_cast<int>(b.size()));
            out.EndSection();
        };
        writeWords("GEAR", perf.gearing, [](uint8_t* p, uint32_t w) { le::write<uint32_t>(p, w); });
        writeWords("CALS", perf.calories, [](uint8_t* p, float f) { le::write<float>(p, f); });
    }
    Trace("\t\t\t_Course::Save: 5\n");

    // The legs must precede "Wind", because the reader hands out the wind values by walking the
    // legs it has already appended.
    WriteLegs(out);

    out.BeginSection("LAPS");
    // A course that is not closed is written with one lap, whatever m_Laps holds.
    writeInt(out, m_Closed ? m_Laps : 1);
    out.EndSection();
    if (m_HasName) {
        out.BeginSection("Name");
        out.WriteString(m_Name.c_str());
        out.EndSection();
    }
    if (!m_Description.empty()) {
        out.BeginSection("Desc");
        out.WriteString(m_Description.c_str());
        out.EndSection();
    }
    Trace("\t\t\t_Course::Save: 6\n");
    if (!m_Creator.empty()) {
        out.BeginSection("CRTR");
        out.WriteString(m_Creator.c_str());
        out.EndSection();
    }
    out.BeginSection("Wind");
    writeInt(out, m_LegCount);
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next)
        writeFloat(out, leg->m_Wind);
    out.EndSection();
    out.BeginSection("OFST");
    for (float offset : m_Offsets)
        writeFloat(out, offset);
    out.EndSection();
    if (m_StartFrom != 0.0f) {
        out.BeginSection("SSTR");
        writeFloat(out, m_StartFrom);
        out.EndSection();
    }
    // The single writes above are not checked one by one; an error in any of them is expected to
    // show in the writer's count and makes the whole save fail.
    return out.Errors() == 0;
}

void _Course::WriteLegs(SecFileWrite& out)
{
    bool kept = false;
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next)
        kept = kept || (leg->m_Flags & (LEG_KEEP_START_POINT | LEG_KEEP_PROFILE));
    // One leg with a kept start point or profile is enough to change the outer tag. The legs
    // inside still choose their own: those without such data are written as plain "sec" records,
    // and ReadLegs takes both mixed.
    out.BeginSection(kept ? "RLG2" : "R_LG");
    writeInt(out, m_LegCount);
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        const uint32_t flags = leg->m_Flags & (LEG_KEEP_START_POINT | LEG_KEEP_PROFILE);
        out.BeginSection(flags ? "sec2" : "sec");
        writeInt(out, leg->m_Kind);
        writeFloat(out, leg->m_Length);
        writeFloat(out, leg->m_Grade);
        writeFloat(out, leg->m_Bend);
        writeInt(out, leg->m_SegmentType);
        // Only a start before the start line is stored. ReadLeg measures each later leg from the
        // end of the one before, so 0 is enough for those.
        writeFloat(out, std::min(leg->m_StartDistance, 0.0f));
        if (flags) {
            // The optional parts follow in the order ReadLeg expects, and the flags tell it which
            // are there. A leg with both parts and 3 profile pairs takes 24 + 4 + 12 + 4 + 24 + 4
            // = 72 bytes. All flag bits are written, not just the two that select a part.
            writeInt(out, static_cast<int32_t>(leg->m_Flags));
            if (leg->m_Flags & LEG_KEEP_START_POINT) {
                writeFloat(out, leg->m_StartPoint.x);
                writeFloat(out, leg->m_StartPoint.y);
                writeFloat(out, leg->m_StartPoint.z);
            }
            if (leg->m_Flags & LEG_KEEP_PROFILE) {
                const size_t n = std::min(leg->m_Elevation.size(), leg->m_GradeAt.size());
                writeInt(out, static_cast<int32_t>(n));
                for (size_t i = 0; i < n; ++i) {
                    writeFloat(out, leg->m_Elevation[i]);
                    writeFloat(out, leg->m_GradeAt[i]);
                }
            }
            writeFloat(out, leg->m_Reserved);
        }
        out.EndSection();
    }
    out.EndSection();
}

bool _Course::CryptBody(const char* path)
{
    if (!path)
        return false;
    const std::string resolved = platform::sys::resolvePath(path);
    std::string contents;
    if (!platform::sys::readFile(resolved, contents) || contents.size() < 4)
        return false;
    CRF crf(false);
    crf.SetDefaultKey();
    // The call works the same in both directions, so a plain body becomes enciphered and an
    // enciphered one plain. Neither the version nor the present state is looked at; a caller who
    // needs to know asks IsBodyEnciphered first.
    crf.Crypt(contents.data() + 4, contents.size() - 4);
    return platform::sys::writeFileAtomic(resolved, contents);
}

bool _Course::IsBodyEnciphered(const char* path)
{
    if (!path)
        return false;
    FilePtr file(std::fopen(platform::sys::resolvePath(path).c_str(), "rb"), std::fclose);
    uint8_t head[8];
    if (!file || std::fread(head, 1, sizeof head, file.get()) != sizeof head)
        return false;
    // The version alone does not decide: a version-7 file whose body starts with a known plain tag
    // is reported as not enciphered. A file shorter than eight bytes gives false, as does one that
    // cannot be opened.
    return le::read<uint32_t>(head) == kEncipheredVersion && !plainFirstTag(reinterpret_cast<char*>(head + 4));
}

// ---------------------------------------------------------------------------------------------
// Reading

bool _Course::Load(const char* name)
{
    // The slots are emptied and the loaded path is replaced before the file is opened. When it
    // cannot be read, the method returns before ReadContents clears the course, so the former legs
    // are still there with a message set.
    ClearPerf(-1);
    const std::string given = name ? name : "";
    std::string spelled;
    resolveCoursePath(given, spelled);
    m_LoadedPath = platform::sys::resolvePath(spelled);
    m_LoadedFolder = folderOf(m_LoadedPath);

    // The whole file is read at once: a version-7 body is deciphered here, never on disk.
    std::string contents;
    if (given.empty() || !platform::sys::readFile(m_LoadedPath, contents)) {
        m_Message = formatString("Cannot open \"%s\".", m_LoadedPath.c_str());
        return false;
    }
    return ReadContents(given, contents);
}

// The contents are taken by value because ReadContents may decipher them in place. The name serves
// as the path in messages and for the folder; it is not resolved and no file is opened.
bool _Course::LoadFromMemory(const char* name, std::string contents)
{
    ClearPerf(-1);
    const std::string given = name ? name : "";
    m_LoadedPath = given;
    m_LoadedFolder = folderOf(given);
    return ReadContents(given, contents);
}

bool _Course::ReadContents(const std::string& given, std::string& contents)
{
    // The course is emptied first, so a failed read leaves no legs of the former one, though it
    // may leave some of the new. The version picks the reader: up to 4 the oldest form, 5 either
    // form, 6 and 7 sections, and anything else is refused.
    Clear();
    m_Version = 0;
    SetName(given.c_str());
    m_FileName = given;

    bool read = false;
    bool knownVersion = true;
    m_ReadProblem.clear();
    if (contents.size() >= 4) {
        m_Version = static_cast<int32_t>(le::read<uint32_t>(reinterpret_cast<const uint8_t*>(contents.data())));
        // A version no file of ours carries is the file's fault, not the program's: it is
        // refused like any other damaged file.
        if (m_Version < 0)
            knownVersion = false;
        else if (m_Version == kEncipheredVersion && contents.size() >= 8 && !plainFirstTag(contents.data() + 4)) {
            CRF crf(false);
            crf.SetDefaultKey();
            // The text is deciphered in place, so from here on the body of a version-7 file looks
            // like that of version 6. The stream below is opened on the same memory, which must
            // stay unchanged until reading ends.
            crf.Crypt(contents.data() + 4, contents.size() - 4);
        }
        // An unknown version gets no stream, and so no reader runs. The contents string outlives
        // the stream, which reads straight from it.
        FilePtr file(knownVersion ? fmemopen(contents.data(), contents.size(), "rb") : nullptr, std::fclose);
        if (file) {
            if (m_Version <= 4) {
                read = ReadLegacy(file.get());
            } else if (m_Version == 5) {
                // Version 5 exists in two forms, and the tag after the version tells them apart:
                // "KXPF" means sections, anything else the older layout without them.
                read = contents.size() >= 8 && std::memcmp(contents.data() + 4, "KXPF", 4) == 0
                           ? ReadSections(file.get())
                           : ReadLegacy(file.get());
            } else if (m_Version <= kEncipheredVersion) {
                read = ReadSections(file.get());
            } else {
                knownVersion = false;
            }
        }
    }
    if (!read) {
        // The rider is told why, not only that: the file is the thing to mend or replace.
        const char* path = m_LoadedPath.c_str();
        std::string why;
        // The most exact reason wins. ReadSections names the section that failed in m_ReadProblem;
        // ReadLegacy sets none, so its failures end in the general text.
        if (contents.empty())
            why = "the file is empty";
        else if (contents.size() < 4)
            why = formatString("the file is cut short (%d bytes)", static_cast<int>(contents.size()));
        else if (!m_ReadProblem.empty())
            why = m_ReadProblem;
        else
            why = "the file is cut short or damaged";
        m_Message = knownVersion ? formatString("Cannot read \"%s\": %s.", path, why.c_str())
                                 : formatString("Unknown version %d of \"%s\".", static_cast<int>(m_Version), path);
    }

    // Tidy rebuilds every leg; once more only when it then took legs out (overrun legs, which
    // may stand anywhere in a damaged file): building a built leg again changes nothing.
    FindStartFinish();
    bool overrun = false;
    for (CourseLeg* leg = m_First; leg && !overrun; leg = leg->m_Next)
        overrun = leg->m_SegmentType == SEGMENT_OVERRUN;
    Tidy();
    if (overrun)
        RebuildLegs();
    // Closed courses of versions 6 and 7 alone are closed anew. Those of the older layout went
    // through CloseLoop in ReadLegacy, and m_Closed was set for sections by ReadLegs.
    if (read && m_Closed && (m_Version == 6 || m_Version == kEncipheredVersion)) {
        // The closing legs are worked out anew by this program's rules; the ride read stays.
        m_KeepPerfSlots = true;
        UndoLastLeg();
        CloseLoop(true, false);
        // The flag must be lowered again, or the next Load would keep the slots of this course,
        // since ClearPerf does nothing while it is set.
        m_KeepPerfSlots = false;
    }
    // A road that runs beyond what a course can hold is refused, so that every course read can
    // be saved again; what was read stays, its grid held within bounds.
    if (read && !Storable()) {
        read = false;
        m_Message = formatString("Cannot read \"%s\": its road runs beyond what a course can hold.",
                                 m_LoadedPath.c_str());
    }
    CalcStats();
    return read;
}

bool _Course::ReadSections(std::FILE* file)
{
    // The first section header follows the four version bytes, which ReadContents has already
    // taken.
    if (std::fseek(file, 4, SEEK_SET) != 0)
        return false;
    m_StartFrom = 0.0f;
    m_FinishMarker = nullptr;
    m_Laps = 1;
    m_Closed = false;

    SecFile in(file);
    bool sound = true;
    bool gearSeen = false, caloriesSeen = false;
    std::vector<uint32_t> gearing;
    std::vector<float> calories;

    // Reads "GEAR" or "CALS": a count and that many 32-bit words.
    auto readWords = [&](std::vector<uint32_t>& words) {
        int32_t count = 0;
        if (!readInt(in, count))
            return false;
        // The words stay empty in this case, so the comparison of sizes after the loop drops them,
        // and the rest of the file is still read. A failed read, in contrast, returns false and
        // ends the file.
        if (!countFits(count, 4, leftInSection(in, file)))
            return true; // a count the section cannot hold: the data is not taken
        std::vector<uint8_t> b(static_cast<size_t>(count) * 4);
        if (count > 0 && !in.Read(b.data(), static_cast<int>(b.size())))
            return false;
        words.resize(static_cast<size_t>(count));
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = le::read<uint32_t>(b.data() + i * 4);
        return true;
    };

    std::string reading; // the tag of the top-level section being read
    if (!in.AtEnd() && in.Errors() == 0) {
        do {
            // The tag is copied before the section is read and outlives the loop, so that the
            // message below can name the section where reading stopped.
            reading.assign(in.Current().tag, 4);
            if (in.IsTag("R_LG") || in.IsTag("RLG2")) {
                sound = ReadLegs(in);
            } else if (in.IsTag("perf")) {
                sound = ReadPerf(in);
            } else if (in.IsTag("GEAR")) {
                if (gearSeen)
                    throw fatalError("_course", 1172);
                gearSeen = true;
                sound = readWords(gearing);
            } else if (in.IsTag("CALS")) {
                if (caloriesSeen)
                    throw fatalError("_course", 1200);
                caloriesSeen = true;
                std::vector<uint32_t> words;
                sound = readWords(words);
                calories.resize(words.size());
                for (size_t i = 0; i < words.size(); ++i)
                    calories[i] = std::bit_cast<float>(words[i]);
            } else if (in.IsTag("LAPS")) {
                int32_t laps = 1;
                sound = readInt(in, laps);
                if (sound)
                    SetLaps(laps);
            } else if (in.IsTag("Name") || in.IsTag("Desc") || in.IsTag("CRTR")) {
                char text[kSecFileMaxString];
                sound = in.ReadString(text);
                // The text buffer is not initialised, so the loop is left before an unread string
                // could be used as a name.
                if (!sound)
                    break;
                if (in.IsTag("Name"))
                    SetName(text);
                else if (in.IsTag("Desc"))
                    SetDescription(text);
                else
                    SetCreator(text);
            } else if (in.IsTag("Wind")) {
                int32_t n = 0;
                sound = readInt(in, n) && countFits(n, 4, leftInSection(in, file));
                CourseLeg* leg = m_First;
                // All n values are read, but those beyond the last leg are dropped. If there are
                // fewer values than legs, the remaining legs keep the wind they have. With 3 legs
                // and 5 values, the last 2 change nothing.
                for (int32_t i = 0; sound && i < n; ++i) {
                    float wind = 0.0f;
                    sound = readFloat(in, wind) && std::isfinite(wind);
                    if (sound && leg) {
                        leg->SetWind(wind);
                        leg = leg->m_Next;
                    }
                }
            } else if (in.IsTag("SSTR")) {
                float from = 0.0f;
                sound = readFloat(in, from) && std::isfinite(from);
                if (sound)
                    m_StartFrom = from;
            } else if (in.IsTag("OFST")) {
                // After the first failed read the short circuit skips the remaining offsets, which
                // keep their former values.
                for (float& offset : m_Offsets)
                    sound = sound && readFloat(in, offset);
            } else if (in.IsTag("KXPF")) {
                // Written by other software; nothing in it is used.
            } else if (in.IsTag("_CRS")) {
                int32_t n = 0;
                sound = readInt(in, n) && countFits(n, 12, leftInSection(in, file));
                // Each row takes 12 bytes, and the count has been checked against the section
                // before memory is taken: 10 rows need 120 bytes. An unsound count gives an empty
                // vector, so the loop below does nothing.
                std::vector<CrsRow> rows(sound ? static_cast<size_t>(n) : 0);
                for (CrsRow& row : rows) {
                    sound = sound && readFloat(in, row.length) && readFloat(in, row.grade) &&
                            readFloat(in, row.third) && finite({row.length, row.grade});
                }
                if (sound)
                    SetCrsTable(std::move(rows));
            } else {
                // A tag not listed above ends in an exception, not in m_ReadProblem. A new section
                // therefore needs its branch here before WriteBody starts to write it.
                throw fatalError("_course", 1327);
            }
        } while (sound && in.NextSection());
    }

    // Gearing and calories belong to the samples only when there is one entry per sample.
    PerfSlot& perf = m_Perf[1];
    if (!perf.points.empty() && gearing.size() == perf.points.size())
        perf.gearing = std::move(gearing);
    if (!perf.points.empty() && calories.size() == perf.points.size())
        perf.calories = std::move(calories);
    if (!sound) {
        m_ReadProblem = formatString("its section \"%s\" is damaged or cut short", reading.c_str());
    } else if (in.Errors() != 0) {
        // The loop also ends when the next header cannot be read, which shows in the error count
        // alone. The last tag read was sound then, so the message speaks of the section after it.
        m_ReadProblem = reading.empty() ? std::string("its first section header is damaged or cut short")
                                        : formatString("the section after \"%s\" is damaged or cut short",
                                                       reading.c_str());
    } else if (!m_First) {
        m_ReadProblem = "it holds no road (no legs)";
    }
    // Every course and performance file holds its legs: a file without them was cut short.
    return sound && in.Errors() == 0 && m_First != nullptr;
}

// Returning true does not mean that a performance was found: a section that is too short, of
// unknown format or with too high a count leaves the slot as it was, and the course is still read.
// False is kept for bytes that could not be read.
bool _Course::ReadPerf(SecFile& in)
{
    const int64_t length = in.Current().length;
    if (length < static_cast<int64_t>(PerfHeader::kSize))
        return true; // too short for a header: no performance
    uint8_t head[PerfHeader::kSize];
    if (!in.Read(head, sizeof head))
        return false;
    const PerfHeader header = PerfHeader::Decode(head);
    // The division drops a partial record at the end, so the room is counted in whole samples. It
    // is taken after the header has been read and covers the samples alone.
    const int64_t room = in.BytesLeft() / static_cast<int64_t>(PerfPoint::kSize);
    if (!header.HasSamples() || header.pointCount < 0 || header.pointCount > room)
        return true; // an unknown format, or more samples than the section holds: the slot stays empty

    PerfSlot& perf = m_Perf[1];
    perf = PerfSlot{};
    perf.header = header;
    if (header.pointCount > 0) {
        std::vector<uint8_t> bytes(static_cast<size_t>(header.pointCount) * PerfPoint::kSize);
        if (!in.Read(bytes.data(), static_cast<int>(bytes.size()))) {
            // The header is already in the slot at this point, so it is cleared again; otherwise
            // it would announce samples that are not there.
            ClearPerf(1);
            return false;
        }
        perf.points.resize(static_cast<size_t>(header.pointCount));
        for (size_t i = 0; i < perf.points.size(); ++i)
            perf.points[i] = PerfPoint::Decode(bytes.data() + i * PerfPoint::kSize);
    }
    m_HasPerformance = true;
    return true;
}

bool _Course::ReadLegs(SecFile& in)
{
    int32_t count = 0;
    if (!readInt(in, count) || count < 0)
        return false;
    bool sound = true;
    for (int32_t i = 0; sound && i < count; ++i) {
        // The count itself is not checked against the section. A count that is too high ends here,
        // when there is no further leg record to enter.
        if (!in.EnterSection())
            return false;
        sound = ReadLeg(in);
        in.LeaveSection();
    }
    if (!sound)
        return false;
    if (!m_First)
        throw fatalError("_course", 1128);
    // The kind of the last leg is what marks a course as closed; no separate flag is stored.
    // ReadContents acts on it later by working out the closing legs again.
    if (m_Last->m_Kind == CLOSELOOP)
        m_Closed = true;
    return true;
}

bool _Course::ReadLeg(SecFile& in)
{
    const bool extended = in.IsTag("sec2");
    uint8_t b[kLegRecordSize];
    if (!in.Read(b, sizeof b))
        return false;
    int32_t kind = le::read<int32_t>(b);
    const float length = le::read<float>(b + 4);
    const float grade = le::read<float>(b + 8);
    const float bend = le::read<float>(b + 12);
    const int32_t segmentType = le::read<int32_t>(b + 16);
    const float start = le::read<float>(b + 20);
    // Both checks come before AppendLeg, so a leg with impossible values never reaches the
    // geometry, and the sum of the lengths stays bounded with every leg.
    if (!legFits(kind, length, grade, bend, start) || !roomAfter(m_Last, start, length))
        return false;
    // A finish leg whose segment is ordinary road is taken as a curve. The finish marker chosen
    // below is therefore a finish leg of another segment type, and the first of them wins.
    if (kind == FINISH && segmentType == SEGMENT_ROAD)
        kind = CURVE;

    // The leg joins the course before its optional part is read. If that part turns out damaged,
    // the leg stays and false is returned, so the caller must treat the course as unread.
    CourseLeg* leg = AppendLeg(kind, length, grade, bend, segmentType, start);
    if (leg->m_Kind == FINISH && !m_FinishMarker)
        m_FinishMarker = leg;
    if (!extended)
        return true;

    int32_t flags = 0;
    if (!readInt(in, flags))
        return false;
    if (flags & LEG_KEEP_START_POINT) {
        Vector3 p;
        if (!readFloat(in, p.x) || !readFloat(in, p.y) || !readFloat(in, p.z) ||
            !(withinReach(p.x) && withinHeight(p.y) && withinReach(p.z)))
            return false;
        leg->m_StartPoint = p;
    }
    if (flags & LEG_KEEP_PROFILE) {
        int32_t n = 0;
        if (!readInt(in, n))
            return false;
        // What is left of the record must hold the n pairs and the reserved value.
        if (n < 2 || int64_t{n} * 8 + 4 > in.BytesLeft())
            return false;
        std::vector<float> elevation(static_cast<size_t>(n)), gradeAt(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            if (!readFloat(in, elevation[i]) || !readFloat(in, gradeAt[i]) || !withinHeight(elevation[i]) ||
                !(std::fabs(gradeAt[i]) <= kSteepestGrade))
                return false;
        }
        leg->m_Elevation = std::move(elevation);
        leg->m_GradeAt = std::move(gradeAt);
        // The number of divisions must follow the arrays just stored, since both hold one value
        // per division point kept in the file.
        leg->m_Divisions = n;
    }
    float reserved = 0.0f;
    if (!readFloat(in, reserved))
        return false;
    leg->m_Reserved = reserved;
    // The flags are set once everything has been read, and Build comes last, so that it works with
    // the kept point and profile in place rather than with a half-filled leg.
    leg->m_Flags = static_cast<uint32_t>(flags);
    leg->Build();
    return true;
}

bool _Course::ReadLegacy(std::FILE* f)
{
    if (std::fseek(f, 0, SEEK_SET) != 0)
        return false;
    int32_t version = 0, closedFlag = 0, value = 0, count = 0;
    if (!readLegacyInt(f, version) || !readLegacyInt(f, closedFlag) || !readLegacyInt(f, value) ||
        !readLegacyInt(f, count) || count < 0)
        return false;
    m_Version = version;

    // The old files hold no lead-in, so one is made: 6 metres from -10 to -4, then 4 metres of
    // start section from -4 to 0. The first leg from the file thus begins at the start line.
    AppendLeg(STREIGHT, 6.0f, 0.0f, 0.0f, SEGMENT_ROAD, -10.0f);
    AppendLeg(START, 4.0f, 0.0f, 0.0f, SEGMENT_START, -4.0f);

    float lastGrade = 0.0f, lastBend = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        int32_t type = 0;
        float length = 0.0f, gradePercent = 0.0f, b = 0.0f;
        if (!readLegacyInt(f, type) || !readLegacyFloat(f, length) || !readLegacyFloat(f, gradePercent) ||
            !readLegacyFloat(f, b))
            return false;
        // The file gives the slope in percent and the course keeps a fraction: 5.0 becomes 0.05.
        // The bend is scaled and changes its sign, so 0.1 becomes about -57.3.
        const float grade = gradePercent / 100.0f;
        const float bend = b * -572.965f;
        if (!legFits(STREIGHT, length, grade, bend, 0.0f) || !roomAfter(m_Last, 0.0f, length))
            return false;
        lastGrade = grade;
        lastBend = bend;
        // The type selects one of three cases: 2 and above is a curve, 0 and 1 are straight, and a
        // negative type is the finish. The limits were checked above as for a straight leg, since
        // the raw type is not a leg kind.
        if (type > 1) {
            AppendLeg(CURVE, length, grade, bend);
        } else if (type >= 0) {
            AppendLeg(STREIGHT, length, grade, bend);
        } else {
            CourseLeg* marker = AppendLeg(FINISH, 4.0f, grade, bend, SEGMENT_FINISH);
            if (!m_FinishMarker)
                m_FinishMarker = marker;
            // The first 4 metres carry the finish marking and the rest is plain road: a length of
            // 10 gives 4 + 6. A length of 4 or less gives the marked leg alone.
            if (length > 4.0f)
                AppendLeg(FINISH, length - 4.0f, grade, bend, SEGMENT_ROAD);
        }
    }

    int32_t closed = 0;
    if (!readLegacyInt(f, closed))
        return false;
    if (closed) {
        float removed = 0.0f;
        while (removed < 100.0f && m_Last) {
            // Legs are taken off the end until the loop can be closed or at least 100 metres are
            // gone. With legs of 40 metres that is three tries, after 40, 80 and 120. The length
            // must be added before the leg is deleted.
            removed += m_Last->m_Length;
            DeleteLeg(m_Last);
            if (CloseLoop(true, true))
                break;
        }
    } else {
        // Without a finish in the file, a marker of 2 metres and 10 metres of road are added. They
        // repeat the last grade and bend so that the road runs on without a break; a finish read
        // from the file is left alone.
        if (!m_FinishMarker) {
            m_FinishMarker = AppendLeg(FINISH, 2.0f, lastGrade, lastBend, SEGMENT_FINISH);
            AppendLeg(FINISH, 10.0f, lastGrade, lastBend, SEGMENT_ROAD);
        }
        AppendLeg(STREIGHT, 2.0f, lastGrade, 0.0f, SEGMENT_OVERRUN);
    }

    int32_t m = 0, flag = 0;
    // These blocks are not used, but must be stepped over exactly, because the performance follows
    // them without a tag or length to find it by. The flag tells whether the two further blocks
    // are there.
    if (!readLegacyInt(f, m) || !skipLegacy(f, m, 8) || !readLegacyInt(f, flag))
        return false;
    if (flag) {
        int32_t a = 0, b = 0;
        if (!readLegacyInt(f, a) || !skipLegacy(f, a, 48) || !readLegacyInt(f, b) || !skipLegacy(f, b, 76))
            return false;
    }
    // Versions below 3 end with the course and are complete here; versions 3 to 5 must go on with
    // a performance, even if it has no samples.
    if (version < 3 || version > 5)
        return true;

    // The oldest performances: the rider is the one riding now.
    const RiderData defaults;
    const RiderData& rider = m_CurrentRider ? *m_CurrentRider : defaults;
    PerfSlot& perf = m_Perf[0];
    perf = PerfSlot{};
    perf.header.format = 2;
    std::memcpy(perf.header.name, rider.m_Name, sizeof perf.header.name);
    perf.header.name[sizeof perf.header.name - 1] = '\0';
    perf.header.female = rider.m_Female;
    perf.header.age = static_cast<uint8_t>(rider.m_Age);
    perf.header.height = rider.m_Height;
    perf.header.weight = rider.m_Weight;
    int32_t points = 0;
    // Version 3 keeps 20 bytes per sample, versions 4 and 5 keep 24. Decode is told the size,
    // because the shorter record lacks the last four bytes.
    const size_t recordSize = version == 3 ? 20 : 24;
    bool sound = readLegacyInt(f, perf.header.lowerHr) && readLegacyInt(f, perf.header.upperHr) &&
                 readLegacyInt(f, points) && skipLegacy(f, points, static_cast<int64_t>(recordSize));
    if (sound) {
        // The skip above has proved that the samples are in the file, so now it is safe to go back
        // and allocate: 100 samples of 24 bytes mean 2400 bytes back. A negative count was refused
        // there too.
        std::fseek(f, -static_cast<long>(points * static_cast<int64_t>(recordSize)), SEEK_CUR);
        std::vector<uint8_t> bytes(static_cast<size_t>(points) * recordSize);
        sound = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
        perf.points.resize(static_cast<size_t>(points));
        for (size_t i = 0; sound && i < perf.points.size(); ++i)
            perf.points[i] = PerfPoint::Decode(bytes.data() + i * recordSize, recordSize);
        perf.header.pointCount = points;
    }
    if (!sound) {
        // The slot already holds the rider's data, so it is emptied again rather than left with a
        // header and no usable samples.
        ClearPerf(-1);
        return false;
    }
    m_HasPerformance = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Dump and analysis

void _Course::DumpLeg(std::string& out, int row, const CourseLeg* leg, bool mileColumns) const
{
    const float distance = m_MetricDump ? 1.0f : 3.280839895f;
    const float speed = m_MetricDump ? 1.0f : 0.621371192f;
    // The heading is turned from radians into degrees from 0 up to 360. The inner remainder may be
    // negative, so 360 is added and the remainder taken again: -0.5 gives about -28.6 and then
    // 331.4.
    const float heading = std::fmod(std::fmod(leg->m_EndHeading * 57.2958f, 360.0f) + 360.0f, 360.0f);
    const float start = leg->m_StartDistance, end = leg->GetEndDistance();
    out += formatString("%4d %4d %7.1f %7.1f %7.2f%% %7.1f %7.1f %7.1f %5.1f %5.1f ", row,
                        leg->m_Kind == EXTRA ? 0 : leg->m_Number, start * distance, leg->m_Length * distance,
                        leg->m_Grade * 100.0f, leg->m_EndPoint.y * distance, heading, leg->m_Bend,
                        leg->m_PrevWind * speed, leg->m_Wind * speed);
    if (mileColumns)
        out += formatString("%9.4f %9.4f ", start * 0.000621371f, end * 0.000621371f);
    else
        out += formatString("%7.1f %7.1f ", start * distance, end * distance);
    out += formatString("%7.1f %12s", leg->m_EndPoint.y, kindName(leg->m_Kind));
    // A leg before the start line is lead-in. Beyond it, a finish or extra leg, or one that ends
    // past the course length, is lead-out, even if it begins before that length.
    if (start < 0.0f)
        out += " (lead in)\n";
    else if (leg->m_Kind == FINISH || leg->m_Kind == EXTRA || end > GetLength())
        out += " (lead out)\n";
    else
        out += "\n";
}

std::string _Course::DumpText(bool mileColumns)
{
    if (!m_First)
        throw fatalError("_course", 4239);
    // The numbers are renewed before the legs are printed, because DumpLeg shows the stored
    // m_Number, which need not match the legs after an edit.
    NumberLegs();
    const float length = GetLength();
    std::string out;
    out += formatString("dump of %s\n", !m_Name.empty() ? m_Name.c_str() : "???");
    out += formatString("version = %d\n", static_cast<int>(m_Version));
    out += formatString("number of REAL Sections = %d\n", CountRealLegs());
    out += formatString("length = %.2f meters (%.2f miles)\n", length, length * 0.000621371f);
    out += "\n   I  LEG      SD     LEN    GRADE    ELEV HEADING    BEND  SWND  MWND      SD      ED    ENDY         "
           "TYPE\n\n";
    int row = 0;
    bool finishSeen = false;
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next, ++row) {
        // A blank line separates the lead-in from the road. It falls where the leg before starts
        // below zero and this one does not: with starts -10, -4 and 0 it stands before the third.
        if (leg->m_Prev && leg->m_Prev->m_StartDistance < 0.0f && leg->m_StartDistance >= 0.0f)
            out += "\n";
        DumpLeg(out, row, leg, mileColumns);
        if (leg->m_Kind == FINISH && !finishSeen) {
            finishSeen = true;
            out += "\n";
        }
    }
    out += "\n\ncnt    length   m_Divisions   m_DivisionLength  m_TreeCount   tgix\n\n";
    int count = 1;
    // The second table leaves out the lead-in and stops at the first finish leg, so its count does
    // not match the row numbers of the first.
    for (CourseLeg* leg = FirstLegAtStart(); leg && leg->m_Kind != FINISH; leg = leg->m_Next, ++count) {
        const float unit = m_MetricDump ? 1.0f : 3.280839895f;
        out += formatString("%3d  %8.3f            %2d           %8.3f            %d   %d\n", count,
                            leg->m_Length * unit, leg->m_Divisions, leg->m_DivisionLength * unit, leg->m_TreeCount, 0);
    }
    out += "\n\n";
    return out;
}

bool _Course::Dump(const char* path, bool mileColumns)
{
    if (!path)
        return false;
    return platform::sys::writeFileAtomic(platform::sys::resolvePath(path), DumpText(mileColumns));
}

bool _Course::AppendAnalysis()
{
    // The counter belongs to the running program, not to one course. The first successful call
    // replaces an old file and writes the heading; later calls, from whatever course, append. If
    // the file cannot be opened the counter stays, so the next call still starts afresh.
    static int calls = 0;
    const std::string path = platform::sys::resolvePath("analyze.txt");
    FilePtr file(std::fopen(path.c_str(), calls == 0 ? "w" : "a"), std::fclose);
    if (!file)
        return false;
    if (calls == 0)
        std::fputs("call             name    count      mph    watts          time\n", file.get());
    ++calls;
    for (const PerfSlot& perf : m_Perf) {
        // Each call writes one line for each slot. An empty slot is written too, with values from
        // a default sample and time 0, so the lines of a call stay in pairs.
        const PerfPoint first = perf.points.empty() ? PerfPoint{} : perf.points.front();
        const uint32_t last = perf.points.empty() ? 0 : perf.points.back().time;
        std::fprintf(file.get(), "%4d  %15s      %3d   %6.1f   %6.1f    %10ld\n", calls,
                     perf.header.name[0] ? perf.header.name : "none", perf.Count(), first.speed * 160.0,
                     static_cast<double>(first.watts), static_cast<long>(last));
    }
    return true;
}

std::optional<std::string> newerFile(const char* a, const char* b)
{
    std::string pathA, pathB;
    resolveCoursePath(a ? a : "", pathA);
    resolveCoursePath(b ? b : "", pathB);
    pathA = platform::sys::resolvePath(pathA);
    pathB = platform::sys::resolvePath(pathB);
    // An empty name is refused before the disk is asked, because resolving it could yield a path
    // that exists, such as a folder.
    const bool hasA = a && *a && platform::sys::fileExists(pathA);
    const bool hasB = b && *b && platform::sys::fileExists(pathB);
    if (!hasA && !hasB)
        return std::nullopt;
    if (hasA != hasB)
        return hasA ? pathA : pathB;
    std::error_code ea, eb;
    const auto timeA = std::filesystem::last_write_time(pathA, ea);
    const auto timeB = std::filesystem::last_write_time(pathB, eb);
    // The second file wins only when both times could be read and its own is later. Equal times or
    // a failed query give the first, and the error codes keep the queries from throwing.
    return !ea && !eb && timeA < timeB ? pathB : pathA;
}
