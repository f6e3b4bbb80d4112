/*
 * Turns the text of a scene into a SceneDescription, keeping what goes wrong as notes instead of
 * failing. readSceneText first looks for bytes that are not text, then cuts the text into lines
 * and hands them to a Reader, which tries a keyed line, then a table line, then keywords anywhere
 * in the line. The Reader fills the description through a reference and remembers between lines
 * whether a tree record has come and which cross-section row is next, so line order matters.
 * CheckGroups runs last on both ways out, because a group may name records that follow it.
 */
#include "course/scenefile.h"

#include "foundation/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The position of a key is its slot number. The tree pictures have to stay at 14, 16, 18 and 20,
// each followed by its shadow, because Table works out a tree's slot from its kind.
const std::array<const char*, kSceneTextureSlots> kSceneTextureKeys = {
    "TEX_ROAD",         "TEX_EDGE_1_L",  "TEX_EDGE_1_R",     "TEX_EDGE_2_L", "TEX_EDGE_2_R",
    "TEX_EDGE_3_L",     "TEX_EDGE_3_R",  "TEX_EDGE_4_L",     "TEX_EDGE_4_R", "TEX_EDGE_5_L",
    "TEX_EDGE_5_R",     "TEX_START",     "TEX_FINISH",       "TEX_OVERRUN",  "TEX_TREE1",
    "TEX_TREE1_SHADOW", "TEX_TREE2",     "TEX_TREE2_SHADOW", "TEX_TREE3",    "TEX_TREE3_SHADOW",
    "TEX_TREE4",        "TEX_TREE4_SHADOW", "TEX_FAR_GROUND", "TEX_BACK_1",  "TEX_BACK_2",
    "TEX_BACK_3",       "TEX_BACK_4",
};

namespace {

constexpr size_t kLineLength = 255;
constexpr int kStripRows = kRoadProfileRows;

// sscanf that must also reach the end of the line (blanks aside), so that a line of more numbers
// is not taken for a shorter form. `format` ends in "%n".
template <typename... Args>
bool scanWhole(const char* line, const char* format, int expected, Args*... args)
{
    // sscanf does not count "%n" among its values, so a value still at -1 shows that the scan did
    // not get that far.
    int used = -1;
    if (std::sscanf(line, format, args..., &used) != expected || used < 0) {
        return false;
    }
    // With the two-number format, "3, 5, 7" matches two values but leaves ", 7", so it is not
    // taken for a tree group.
    for (const char* rest = line + used; *rest; ++rest) {
        if (*rest != ' ' && *rest != '\t') {
            return false;
        }
    }
    return true;
}

std::string note(int line, const char* text)
{
    // The buffer only has to hold the line number; the text is joined as a string and cannot be
    // cut short.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "line %d: ", line);
    return buffer + std::string(text);
}

class Reader {
public:
    explicit Reader(SceneDescription& out) : m_Out(out) {}

    // False once the reading has to stop.
    bool Line(char* line, int number)
    {
        // Only the first character is looked at, so a '#' after a blank does not make a comment.
        if (line[0] == '\0' || line[0] == '#' || line[0] == ';') {
            return true;
        }
        if (Keyed(line)) {
            return true;
        }
        // False means that a table limit was reached, not that the line was no table line; other
        // lines return true and go on to Keywords.
        if (!Table(line, number)) {
            return false;
        }
        Keywords(line);
        return true;
    }

    // The groups must name records of the table as read to its end.
    void CheckGroups()
    {
        std::vector<TreeGroup> kept;
        for (size_t i = 0; i < m_Out.groups.size(); ++i) {
            const TreeGroup& g = m_Out.groups[i];
            // The test subtracts the count instead of adding it to the first record, so a huge
            // first record cannot overflow. With 5 records, first 3 and count 2 is kept, while
            // first 4 and count 2 is refused.
            if (g.first < 0 || g.count < 0 || g.first > int(m_Out.trees.size()) - g.count) {
                m_Out.notes.push_back(note(m_GroupLines[i], "tree group outside the tree table, refused"));
                continue;
            }
            kept.push_back(g);
        }
        m_Out.groups = std::move(kept);
    }

private:
    // "TEX_" and "VAL_" lines.
    bool Keyed(const char* line)
    {
        // The split works on a copy, so Table and Keywords still get the whole line when this
        // returns false.
        char copy[kLineLength + 1];
        std::snprintf(copy, sizeof copy, "%s", line);
        char* tokens[4];
        if (splitTokens(copy, 4, tokens) < 2) {
            return false;
        }
        if (std::strncmp(tokens[0], "TEX_", 4) == 0) {
            // A key that matches no slot is still used up here, without a note. A key given twice
            // keeps the later file.
            for (int slot = 0; slot < kSceneTextureSlots; ++slot) {
                if (std::strcmp(tokens[0], kSceneTextureKeys[size_t(slot)]) == 0) {
                    m_Out.textures[size_t(slot)] = tokens[1];
                }
            }
            return true;
        }
        if (std::strncmp(tokens[0], "VAL_", 4) == 0) {
            // atof gives 0 for text that is no number, and that 0 is stored as the value.
            const float value = float(std::atof(tokens[1]));
            if (compareNoCase(tokens[0], "VAL_TREES_PER_100_MIN") == 0) {
                m_Out.treesPer100Min = value;
            } else if (compareNoCase(tokens[0], "VAL_TREES_PER_100_MAX") == 0) {
                m_Out.treesPer100Max = value;
            }
            return true;
        }
        return false;
    }

    // Tree records and groups; false when the reading stops.
    bool Table(const char* line, int number)
    {
        TreeLine t;
        int kind = 0;
        if (scanWhole(line, "%f ,%f ,%f ,%f ,%f ,%f ,%f ,%f ,%f ,%d ,%f ,%f %n", 12, &t.baseWidth, &t.baseHeight,
                      &t.widthMin, &t.widthMax, &t.heightMin, &t.heightMax, &t.variation, &t.lateral, &t.unused, &kind,
                      &t.shadowOffset, &t.shadowLength)) {
            // Set before the record is checked, so even a refused record allows groups to follow.
            // The limit is also tested before the kind.
            m_SeenRecord = true;
            if (int(m_Out.trees.size()) >= kMaxTreeRecords) {
                return Stop(number, "more than 40 tree records");
            }
            if (kind < 1 || kind > 4) {
                m_Out.notes.push_back(note(number, "tree kind outside 1..4, record refused"));
                return true;
            }
            // Kinds 1 to 4 give slots 14, 16, 18 and 20.
            t.slot = 2 * kind + 12;
            m_Out.trees.push_back(t);
            return true;
        }
        int a = 0, b = 0;
        if (scanWhole(line, "%d ,%d %n", 2, &a, &b)) {
            if (!m_SeenRecord) {
                return Stop(number, "a tree group before the first tree record");
            }
            if (int(m_Out.groups.size()) >= kMaxTreeGroups) {
                return Stop(number, "more than 10 tree groups");
            }
            // b = a - 1 is an empty group; a lower b, a negative first record or more records than
            // the table can hold is no group.
            const int64_t count = int64_t(b) - int64_t(a) + 1;
            // The count is worked out in 64 bits because b - a + 1 can overflow an int. "3, 7"
            // gives 5 records and "3, 2" gives none. Whether the group fits the records actually
            // read is left to CheckGroups.
            if (a < 0 || count < 0 || count > kMaxTreeRecords) {
                m_Out.notes.push_back(note(number, "malformed tree group, refused"));
                return true;
            }
            m_Out.groups.push_back({a, int(count)});
            // Pushed together with the group, so that both lists share an index until CheckGroups
            // has run.
            m_GroupLines.push_back(number);
        }
        return true;
    }

    // Returns false so that Table can pass the stop straight on to Line.
    bool Stop(int number, const char* why)
    {
        m_Out.complete = false;
        m_Out.notes.push_back(note(number, why));
        return false;
    }

    void Keywords(const char* line)
    {
        // The offsets added to the match, here 10, step over the keyword itself. If fewer than
        // three numbers follow, the whole colour falls back to the default, so no half-read colour
        // is kept.
        if (int at = findNoCase(line, "sky_color:"); at >= 0) {
            std::array<int, 3> c{};
            if (std::sscanf(line + at + 10, "%d ,%d ,%d", &c[0], &c[1], &c[2]) != 3) {
                c = {94, 148, 250};
            }
            m_Out.skyColor = c;
        }
        if (int at = findNoCase(line, "texuv:"); at >= 0) {
            std::array<float, 2> uv{};
            if (std::sscanf(line + at + 6, "%f ,%f", &uv[0], &uv[1]) != 2) {
                uv = {10.0f, 10.0f};
            }
            m_Out.texUV = uv;
        }
        if (int at = findNoCase(line, "max_trees_per_section:"); at >= 0) {
            float n = 0.0f;
            if (std::sscanf(line + at + 22, "%f", &n) != 1) {
                n = 50.0f;
            }
            m_Out.maxTreesPerSection = n;
        }
        // This comes before the test for the heading, so the heading line is not tried as a row.
        // The row number moves on only when all eight values were read; other lines in between are
        // passed over.
        if (m_StripRow >= 0 && m_StripRow < kStripRows) {
            SceneStripRow row{m_StripRow, {}};
            RoadProfilePoint& p = row.point;
            int flag = 0;
            if (std::sscanf(line, "%f ,%d ,%f ,%f ,%f ,%f ,%f ,%d", &p.offset, &p.count, &p.noiseMin, &p.noiseMax,
                            &p.textureLength, &p.uRight, &p.shade, &flag) == 8) {
                // Any flag other than zero is stored as 1.
                p.treeFlag = flag != 0 ? 1 : 0;
                m_Out.stripRows.push_back(row);
                ++m_StripRow;
            }
        }
        // A second heading starts again at row 0, and its rows are added after the earlier ones.
        if (findNoCase(line, "strip information:") >= 0) {
            m_StripRow = 0;
        }
    }

    SceneDescription& m_Out;
    bool m_SeenRecord = false;
    int m_StripRow = -1; // the next cross-section row, -1 before "strip information:"
    std::vector<int> m_GroupLines;
};

} // namespace

bool SceneDescription::Empty() const
{
    for (const std::string& texture : textures) {
        if (!texture.empty()) {
            return false;
        }
    }
    // The optionals are tested for presence, so a density of 0 counts as given. Notes do not
    // count: a text whose lines were all refused is still empty.
    return !treesPer100Min && !treesPer100Max && !maxTreesPerSection && !skyColor && !texUV && stripRows.empty() &&
           trees.empty() && groups.empty();
}

SceneDescription readSceneText(std::string_view text)
{
    SceneDescription out;
    int lineOfByte = 1;
    for (const char c : text) {
        // As a signed char, a byte above 0x7F would be negative and pass for a control character.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            ++lineOfByte;
        } else if ((byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7F) {
            // The place is only recorded; the reading below still goes through the whole text.
            out.notTextLine = lineOfByte;
            break;
        }
    }
    Reader reader(out);
    int number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        // After a last line without a line feed this lies past the end, which finishes the loop.
        pos = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // A long line is read in pieces, each taken as a line; a NUL ends the line.
        line = line.substr(0, line.find('\0'));
        size_t piece = 0;
        // An empty line still goes through once. A line of 600 characters is read as 255, 255 and
        // 90, all under the same line number.
        do {
            char buffer[kLineLength + 1];
            const size_t n = std::min(kLineLength, line.size() - piece);
            std::memcpy(buffer, line.data() + piece, n);
            buffer[n] = '\0';
            piece += n;
            if (!reader.Line(buffer, number)) {
                reader.CheckGroups();
                return out;
            }
        } while (piece < line.size());
    }
    reader.CheckGroups();
    return out;
}
