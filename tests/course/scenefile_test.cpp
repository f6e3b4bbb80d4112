// Reading a landscape's "scene.txt": the texture keys in their exact case, the values and
// keywords with their fall-backs, the tree table and its groups with their limits, the road
// cross-section rows, and the lines refused with their line numbers.
#include "course/scenefile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Matches on a substring, so a test names only the part of a note it cares about and the note may
// carry more text around it.
bool hasNote(const SceneDescription& scene, const std::string& text)
{
    for (const std::string& note : scene.notes) {
        if (note.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Each record is one line of twelve numbers with the kind in tenth place. The tests count on one
// line per record: the line numbers they expect in notes follow from how many records come first.
std::string treeRecords(int count, int kind = 1)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "3.0, 6.0, 0.5, 1.5, 1.0, 2.0, 0.3, 0.5, 0, " + std::to_string(kind) + ", 0.2, 0.8\n";
    }
    return text;
}

} // namespace

TEST(SceneFile, EveryTextureKeyFillsItsSlotOnlyInItsExactCase)
{
    std::string text;
    // Every slot gets a file name of its own, so a key that filled a neighbour's slot would show
    // up as the wrong number.
    for (int slot = 0; slot < kSceneTextureSlots; ++slot) {
        text += std::string(kSceneTextureKeys[size_t(slot)]) + " file" + std::to_string(slot) + ".dds\n";
    }
    // These come after the good lines on purpose: if a key in the wrong case, an unknown key or a
    // key without a file were accepted, it could overwrite a name already stored, and the loop
    // below would see it.
    text += "tex_road lower.dds\nTEX_Road mixed.dds\nTEX_EDGE_6_L none.dds\nTEX_ROAD\n";
    const SceneDescription scene = readSceneText(text);
    for (int slot = 0; slot < kSceneTextureSlots; ++slot) {
        EXPECT_EQ(scene.textures[size_t(slot)], "file" + std::to_string(slot) + ".dds") << kSceneTextureKeys[size_t(slot)];
    }
    // The loop takes its keys from the same table as the reader's slots, so it can't notice a
    // misspelt key. These three pin the spelling, and the last also pins that a tree's shadow sits
    // in the slot right after the tree.
    EXPECT_EQ(std::string(kSceneTextureKeys[SLOT_FINISH]), "TEX_FINISH");
    EXPECT_EQ(std::string(kSceneTextureKeys[SLOT_FAR_GROUND]), "TEX_FAR_GROUND");
    EXPECT_EQ(std::string(kSceneTextureKeys[SLOT_TREE_1 + 1]), "TEX_TREE1_SHADOW");
    EXPECT_TRUE(scene.complete);
}

TEST(SceneFile, ValuesAndKeywordsWithTheirFallBacks)
{
    // An empty optional means the scene leaves the value unset, which differs from a keyword with
    // unusable numbers: that one sets the fall-back.
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::array<int, 3>> sky;
        std::optional<std::array<float, 2>> uv;
        std::optional<float> maxTrees;
    };
    // A fall-back replaces the whole value: "10, 20" gives 94, 148, 250 and keeps neither number.
    // The keywords are found in any case, and also behind other words on the line.
    const Case cases[] = {
        {"nothing set", "# a comment\n; another\n\n", std::nullopt, std::nullopt, std::nullopt},
        {"sky colour", "sky_color: 10, 20, 30\n", std::array<int, 3>{10, 20, 30}, std::nullopt, std::nullopt},
        {"sky colour of two numbers", "The SKY_COLOR: 10, 20\n", std::array<int, 3>{94, 148, 250}, std::nullopt,
         std::nullopt},
        {"texuv", "texuv: 25, 40\n", std::nullopt, std::array<float, 2>{25.0f, 40.0f}, std::nullopt},
        {"texuv of one number", "TexUV: 25\n", std::nullopt, std::array<float, 2>{10.0f, 10.0f}, std::nullopt},
        {"maximum trees", "max_trees_per_section: 12\n", std::nullopt, std::nullopt, 12.0f},
        {"maximum trees without a number", "max_trees_per_section: many\n", std::nullopt, std::nullopt, 50.0f},
        {"a comment line is skipped whole", "# sky_color: 1, 2, 3\n", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SceneDescription scene = readSceneText(c.text);
        EXPECT_EQ(scene.skyColor, c.sky);
        EXPECT_EQ(scene.texUV, c.uv);
        EXPECT_EQ(scene.maxTreesPerSection, c.maxTrees);
    }
    // Unlike the keywords, the VAL_ keys need their exact case: the last line must not turn 7.5
    // into 9. The carriage returns check that such line ends don't spoil the numbers.
    const SceneDescription values = readSceneText("VAL_trees_per_100_min 2\r\nVAL_TREES_PER_100_MAX 7.5\r\nVAL_OTHER 3\r\nval_trees_per_100_max 9\r\n");
    EXPECT_EQ(values.treesPer100Min, 2.0f);
    EXPECT_EQ(values.treesPer100Max, 7.5f);
}

TEST(SceneFile, TreeRecordsAndGroups)
{
    // A group line gives its first and last record, both included, so the count is last - first +
    // 1: "0, 1" holds 2, "2, 2" holds 1 and "1, 0" holds 0.
    const SceneDescription scene =
        readSceneText(treeRecords(2, 1) + treeRecords(1, 4) + "0, 1\n2, 2\n1, 0\n" + "0, 1, 2\n");
    ASSERT_TRUE(scene.complete);
    ASSERT_EQ(scene.trees.size(), 3u);
    const TreeLine& t = scene.trees[0];
    EXPECT_FLOAT_EQ(t.baseWidth, 3.0f);
    EXPECT_FLOAT_EQ(t.baseHeight, 6.0f);
    EXPECT_FLOAT_EQ(t.widthMax, 1.5f);
    EXPECT_FLOAT_EQ(t.heightMin, 1.0f);
    EXPECT_FLOAT_EQ(t.variation, 0.3f);
    EXPECT_FLOAT_EQ(t.lateral, 0.5f);
    EXPECT_FLOAT_EQ(t.shadowOffset, 0.2f);
    EXPECT_FLOAT_EQ(t.shadowLength, 0.8f);
    // Each kind takes two slots, picture and shadow, so kind 4 lies 3 * 2 = 6 past kind 1: 14 + 6
    // = 20.
    EXPECT_EQ(scene.trees[0].slot, 14); // kind 1
    EXPECT_EQ(scene.trees[2].slot, 20); // kind 4
    // "1, 0" is the empty group behind record 0; three numbers are no group.
    ASSERT_EQ(scene.groups.size(), 3u);
    EXPECT_EQ(scene.groups[0].first, 0);
    EXPECT_EQ(scene.groups[0].count, 2);
    EXPECT_EQ(scene.groups[1].first, 2);
    EXPECT_EQ(scene.groups[1].count, 1);
    EXPECT_EQ(scene.groups[2].count, 0);
}

TEST(SceneFile, RefusedLinesNameTheirLineAndTheReadingGoesOn)
{
    const SceneDescription scene = readSceneText(treeRecords(1, 1) + treeRecords(1, 0) + treeRecords(1, 5) +
                                                 "0, 5\n" + "4, 1\n" + "-1, 0\n" + "0, 0\nsky_color: 1, 2, 3\n");
    EXPECT_TRUE(scene.complete);
    EXPECT_EQ(scene.trees.size(), 1u);
    EXPECT_TRUE(hasNote(scene, "line 2: tree kind outside 1..4"));
    EXPECT_TRUE(hasNote(scene, "line 3: tree kind outside 1..4"));
    EXPECT_TRUE(hasNote(scene, "line 4: tree group outside the tree table"));
    EXPECT_TRUE(hasNote(scene, "line 5: malformed tree group"));
    EXPECT_TRUE(hasNote(scene, "line 6: malformed tree group"));
    ASSERT_EQ(scene.groups.size(), 1u);
    EXPECT_EQ(scene.groups[0].count, 1);
    EXPECT_EQ(scene.skyColor, (std::array<int, 3>{1, 2, 3}));
}

TEST(SceneFile, TableLimitsStopTheReading)
{
    struct Case {
        const char* name;
        std::string text;
        const char* note;
        size_t trees;
    };
    const Case cases[] = {
        {"a group before the first record", "TEX_ROAD road.dds\n3, 5\n" + treeRecords(1) + "texuv: 1, 2\n",
         "line 2: a tree group before the first tree record", 0},
        {"a 41st record", treeRecords(41) + "texuv: 1, 2\n", "line 41: more than 40 tree records", 40},
        {"an 11th group",
         treeRecords(1) + "0, 0\n0, 0\n0, 0\n0, 0\n0, 0\n0, 0\n0, 0\n0, 0\n0, 0\n0, 0\n0, 0\ntexuv: 1, 2\n",
         "line 12: more than 10 tree groups", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SceneDescription scene = readSceneText(c.text);
        EXPECT_FALSE(scene.complete);
        EXPECT_TRUE(hasNote(scene, c.note)) << scene.notes.back();
        EXPECT_EQ(scene.trees.size(), c.trees);
        EXPECT_FALSE(scene.texUV) << "nothing after the limit is read";
    }
    // What came before the limit stays.
    EXPECT_EQ(readSceneText("TEX_ROAD road.dds\n3, 5\n").textures[SLOT_ROAD], "road.dds");
}

TEST(SceneFile, StripInformationReplacesTheCrossSectionRowsInTurn)
{
    std::string text = "strip information:\n";
    for (int r = 0; r < 11; ++r) {
        // The offsets run from -4.5 up in steps of 1, so each row is recognisable. The last number
        // cycles through 0, 1, 2, which lets the 2 prove that the flag is reduced to 1.
        text += std::to_string(float(r) - 4.5f) + ", 3, -1.0, 1.0, 32.0, 0.5, 0.1, " + std::to_string(r % 3) + "\n";
    }
    const SceneDescription scene = readSceneText(text);
    ASSERT_EQ(scene.stripRows.size(), 10u) << "the rows end after row 9";
    for (int r = 0; r < 10; ++r) {
        const SceneStripRow& row = scene.stripRows[size_t(r)];
        EXPECT_EQ(row.row, r);
        EXPECT_FLOAT_EQ(row.point.offset, float(r) - 4.5f);
        EXPECT_EQ(row.point.count, 3);
        EXPECT_FLOAT_EQ(row.point.noiseMin, -1.0f);
        EXPECT_FLOAT_EQ(row.point.textureLength, 32.0f);
        EXPECT_FLOAT_EQ(row.point.uRight, 0.5f);
        EXPECT_FLOAT_EQ(row.point.shade, 0.1f);
        EXPECT_EQ(row.point.treeFlag, r % 3 != 0 ? 1 : 0) << "any number but 0 is stored as 1";
    }
    // Without the keyword, the same lines change nothing.
    EXPECT_TRUE(readSceneText("-28.0, 8, -4, 4, 64, 1, 0, 0\n").stripRows.empty());
}

TEST(SceneFile, LongLinesAreReadInPiecesAndStopAtANul)
{
    // A 300-character line: its second piece holds the keyword.
    std::string text = std::string(255, 'x') + "sky_color: 1, 2, 3\n";
    EXPECT_EQ(readSceneText(text).skyColor, (std::array<int, 3>{1, 2, 3}));
    // The length 13 is given because a string built from the bare literal would end at the NUL and
    // never hold the numbers behind it. An unset texUV also compares unequal, so the check holds
    // whether the value is left unset or falls back.
    EXPECT_FALSE(readSceneText(std::string("texuv:\0 5, 5\n", 13)).texUV == (std::array<float, 2>{5.0f, 5.0f}));
}
