// The road side of the landscape "standard": its scenery description gives every key the course
// reads, in the forms the course reads them, laid out for the pictures drawn; every picture it
// names is in the folder; the trees stand on clear backgrounds and their shadows fade out; the
// road and its strips repeat along the road without a seam and join their neighbours; the road,
// the start and the finish show what a rider expects there.

#include "foundation/text.h"
#include "mediagen/media/landscape.h"
#include "mediagen/media/scenery.h"
#include "platform/gfx/image.h"
#include "platform/sys/files.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <cstring>
#include <vector>

using testsupport::TempDir;
using mediagen::Picture;
using mediagen::Strip;

namespace {

// --- a reader of scenery descriptions, by the course's rules -------------------------------------

const char* const kTextureKeys[27] = {
    "TEX_ROAD",      "TEX_EDGE_1_L",     "TEX_EDGE_1_R", "TEX_EDGE_2_L",     "TEX_EDGE_2_R", "TEX_EDGE_3_L",
    "TEX_EDGE_3_R",  "TEX_EDGE_4_L",     "TEX_EDGE_4_R", "TEX_EDGE_5_L",     "TEX_EDGE_5_R", "TEX_START",
    "TEX_FINISH",    "TEX_OVERRUN",      "TEX_TREE1",    "TEX_TREE1_SHADOW", "TEX_TREE2",    "TEX_TREE2_SHADOW",
    "TEX_TREE3",     "TEX_TREE3_SHADOW", "TEX_TREE4",    "TEX_TREE4_SHADOW", "TEX_FAR_GROUND", "TEX_BACK_1",
    "TEX_BACK_2",    "TEX_BACK_3",       "TEX_BACK_4"};

struct TreeRecord {
    float width, height, widthAdd[2], heightAdd[2], variation, lateral, unused;
    int kind;
    float shadowOffset, shadowLength;
};

struct StripRow {
    float offset;
    int count;
    float noiseMin, noiseMax, textureLength, uRight, shade;
    int trees;
};

struct Scene {
    bool ok = true;                              // false: a table limit or a group before a record
    std::map<std::string, std::string> textures; // the 27 keys, as spelled
    std::vector<std::string> otherKeys;          // "TEX_" and "VAL_" keys the course ignores
    std::map<std::string, float> values;         // "VAL_" keys in upper case
    std::vector<TreeRecord> trees;
    std::vector<std::pair<int, int>> groups; // first, count
    std::optional<std::array<int, 3>> sky;   // absent also when the line is malformed
    std::optional<std::array<float, 2>> texuv;
    std::optional<float> maxTrees;
    std::vector<StripRow> strips;
    std::vector<std::string> unread; // lines nothing took
};

std::string upper(std::string s)
{
    for (char& c : s) {
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

Scene readScene(const std::string& text)
{
    Scene scene;
    std::istringstream in(text);
    std::string line;
    bool stripRows = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        std::string copy = line;
        char* tokens[4] = {};
        const int count = splitTokens(copy.data(), 4, tokens);
        const std::string first = count > 0 ? tokens[0] : "";
        if (count >= 2 && first.rfind("TEX_", 0) == 0) {
            if (std::find_if(std::begin(kTextureKeys), std::end(kTextureKeys),
                             [&](const char* k) { return first == k; }) != std::end(kTextureKeys)) {
                scene.textures[first] = tokens[1];
            } else {
                scene.otherKeys.push_back(first);
            }
            continue;
        }
        if (count >= 2 && upper(first).rfind("VAL_", 0) == 0) {
            const std::string key = upper(first);
            if (key == "VAL_TREES_PER_100_MIN" || key == "VAL_TREES_PER_100_MAX") {
                scene.values[key] = float(std::atof(tokens[1]));
            } else {
                scene.otherKeys.push_back(first);
            }
            continue;
        }
        bool taken = false;
        TreeRecord t{};
        if (std::sscanf(line.c_str(), "%f, %f, %f, %f, %f, %f, %f, %f, %f, %d, %f, %f", &t.width, &t.height,
                        &t.widthAdd[0], &t.widthAdd[1], &t.heightAdd[0], &t.heightAdd[1], &t.variation, &t.lateral,
                        &t.unused, &t.kind, &t.shadowOffset, &t.shadowLength) == 12) {
            if (scene.trees.size() == 40) {
                scene.ok = false;
                return scene;
            }
            scene.trees.push_back(t);
            taken = true;
        } else if (int a = 0, b = 0; std::sscanf(line.c_str(), "%d, %d", &a, &b) == 2) {
            if (scene.trees.empty() || scene.groups.size() == 10) {
                scene.ok = false;
                return scene;
            }
            scene.groups.emplace_back(a, b - a + 1);
            taken = true;
        }
        auto after = [&](const char* keyword) -> const char* {
            const int at = findNoCase(line, keyword);
            return at < 0 ? nullptr : line.c_str() + at + std::strlen(keyword);
        };
        if (const char* rest = after("sky_color:")) {
            std::array<int, 3> c{};
            scene.sky = std::sscanf(rest, "%d, %d, %d", &c[0], &c[1], &c[2]) == 3 ? std::optional(c) : std::nullopt;
            taken = true;
        }
        if (const char* rest = after("texuv:")) {
            std::array<float, 2> uv{};
            scene.texuv = std::sscanf(rest, "%f, %f", &uv[0], &uv[1]) == 2 ? std::optional(uv) : std::nullopt;
            taken = true;
        }
        if (const char* rest = after("max_trees_per_section:")) {
            float m = 0;
            scene.maxTrees = std::sscanf(rest, "%f", &m) == 1 ? std::optional(m) : std::nullopt;
            taken = true;
        }
        if (after("strip information:")) {
            stripRows = true;
            taken = true;
        } else if (StripRow r{}; stripRows &&
                   std::sscanf(line.c_str(), "%f, %d, %f, %f, %f, %f, %f, %d", &r.offset, &r.count, &r.noiseMin,
                               &r.noiseMax, &r.textureLength, &r.uRight, &r.shade, &r.trees) == 8) {
            scene.strips.push_back(r);
            stripRows = scene.strips.size() < 10;
            taken = true;
        }
        if (!taken) {
            scene.unread.push_back(line);
        }
    }
    return scene;
}

// --- pictures --------------------------------------------------------------------------------------

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

int red(uint32_t c) { return int((c >> 16) & 0xFF); }
int green(uint32_t c) { return int((c >> 8) & 0xFF); }
int blue(uint32_t c) { return int(c & 0xFF); }
int alpha(uint32_t c) { return int(c >> 24); }

bool isPaint(uint32_t c) { return red(c) > 185 && green(c) > 185 && blue(c) > 185; }
bool isAsphalt(uint32_t c)
{
    return std::abs(red(c) - green(c)) <= 8 && std::abs(blue(c) - green(c)) <= 10 &&
           green(c) > 55 && green(c) < 150;
}

// How much the picture changes from the four rows above row y to the four rows from y on (rows
// wrapping around), column by column: the mean colour of each group of rows, compared channel by
// channel, averaged over the columns. Averaging four rows keeps the pixel grain from hiding a
// step in the broader patterns.
double stepAt(const Picture& p, int y)
{
    double sum = 0;
    for (int x = 0; x < p.width; ++x) {
        double above[3] = {}, below[3] = {};
        for (int k = 0; k < 4; ++k) {
            const uint32_t a = p.at(x, (y - 1 - k + p.height) % p.height), b = p.at(x, (y + k) % p.height);
            const int ca[3] = {red(a), green(a), blue(a)}, cb[3] = {red(b), green(b), blue(b)};
            for (int ch = 0; ch < 3; ++ch) {
                above[ch] += ca[ch] / 4.0;
                below[ch] += cb[ch] / 4.0;
            }
        }
        double d = 0;
        for (int ch = 0; ch < 3; ++ch) {
            d = std::max(d, std::abs(above[ch] - below[ch]));
        }
        sum += d;
    }
    return sum / p.width;
}

// The mean colour of a column, per channel.
std::array<double, 3> columnMean(const Picture& p, int x)
{
    std::array<double, 3> m{};
    for (int y = 0; y < p.height; ++y) {
        m[0] += red(p.at(x, y));
        m[1] += green(p.at(x, y));
        m[2] += blue(p.at(x, y));
    }
    for (double& c : m) {
        c /= p.height;
    }
    return m;
}

bool powerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

} // namespace

TEST(MediagenScenery, TheSceneReaderFollowsTheCourseRules)
{
    // The reader below judges the generated description, so it must itself refuse what the course
    // refuses and leave unread what the course would not take.
    struct Case {
        const char* text;
        bool ok;
        size_t unread, trees, groups;
    } cases[] = {
        {"3, 5\n", false, 0, 0, 0},                                             // a group before any tree
        {"1.0, 2.0, 0.0, 1.0, 0.0, 1.0, 0.3, 0.5, 0.0, 1, 0.9, 0.6\n0, 0\n", true, 0, 1, 1},
        {"1.0, 2.0, 0.0, 1.0\n", true, 1, 0, 0},                                // neither record nor group
        {"# sky_color: 1, 2, 3\n; texuv: 1, 1\n\nsky colour 1, 2, 3\n", true, 1, 0, 0},
        // A cross-section row whose offset has no decimal point reads as a tree group first.
        {"strip information:\n-28, 8, -4.0, 4.0, 64.0, 1.0, 0.0, 0\n", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Scene s = readScene(c.text);
        EXPECT_EQ(s.ok, c.ok) << c.text;
        EXPECT_EQ(s.unread.size(), c.unread) << c.text;
        EXPECT_EQ(s.trees.size(), c.trees) << c.text;
        EXPECT_EQ(s.groups.size(), c.groups) << c.text;
    }
    Scene s = readScene("TEX_road a.tga\nTEX_ROAD b.tga\nval_trees_per_100_max 7\nsky_color: 1, 2\ntexuv: 5\n"
                        "strip information:\n-28.0, 8, -4, 4, 64, 1, 0, 0\n");
    EXPECT_EQ(s.textures, (std::map<std::string, std::string>{{"TEX_ROAD", "b.tga"}}));
    EXPECT_EQ(s.otherKeys, std::vector<std::string>{"TEX_road"});
    EXPECT_EQ(s.values["VAL_TREES_PER_100_MAX"], 7.0f);
    EXPECT_FALSE(s.sky);
    EXPECT_FALSE(s.texuv);
    ASSERT_EQ(s.strips.size(), 1u);
    EXPECT_EQ(s.strips[0].offset, -28.0f);
}

TEST(MediagenScenery, TheDescriptionGivesEveryKeyTheCourseReads)
{
    const Scene scene = readScene(mediagen::sceneDescription());
    ASSERT_TRUE(scene.ok);
    EXPECT_THAT(scene.unread, ::testing::IsEmpty());
    EXPECT_THAT(scene.otherKeys, ::testing::IsEmpty());
    for (const char* key : kTextureKeys) {
        EXPECT_TRUE(scene.textures.count(key)) << key;
    }

    ASSERT_TRUE(scene.values.count("VAL_TREES_PER_100_MIN") && scene.values.count("VAL_TREES_PER_100_MAX"));
    EXPECT_GT(scene.values.at("VAL_TREES_PER_100_MIN"), 0.0f);
    EXPECT_LE(scene.values.at("VAL_TREES_PER_100_MIN"), scene.values.at("VAL_TREES_PER_100_MAX"));
    ASSERT_TRUE(scene.maxTrees);
    EXPECT_GE(*scene.maxTrees, 1.0f);
    // The sky ceiling meets the top of the panorama.
    const uint32_t sky = mediagen::kPanoramaSky;
    EXPECT_EQ(scene.sky, (std::array<int, 3>{int(sky >> 16 & 0xFF), int(sky >> 8 & 0xFF), int(sky & 0xFF)}));
    EXPECT_EQ(scene.texuv, (std::array<float, 2>{20.0f, 20.0f}));

    ASSERT_THAT(scene.trees, ::testing::Not(::testing::IsEmpty()));
    std::set<int> kinds;
    for (const TreeRecord& t : scene.trees) {
        kinds.insert(t.kind);
        EXPECT_GT(t.width - 0.5f, 0.0f) << "a tree is wider than the random half metre taken off";
        EXPECT_GT(t.height - 0.5f, 0.0f);
        EXPECT_LE(t.widthAdd[0], t.widthAdd[1]);
        EXPECT_LE(t.heightAdd[0], t.heightAdd[1]);
        EXPECT_TRUE(t.variation >= 0 && t.variation < 1) << t.variation;
        EXPECT_TRUE(t.lateral >= 0 && t.lateral <= 1) << t.lateral;
        EXPECT_GT(t.shadowOffset, 0.0f);
        EXPECT_GT(t.shadowLength, 0.0f);
    }
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 3, 4}));
    ASSERT_THAT(scene.groups, ::testing::Not(::testing::IsEmpty()));
    for (auto [first, count] : scene.groups) {
        EXPECT_GE(first, 0);
        EXPECT_GE(count, 1);
        EXPECT_LE(size_t(first + count), scene.trees.size());
    }

    // The cross-section: ten rows left to right, symmetric, laid out for the pictures: the road's
    // 3.5 m between rows 4 and 5, then the verge, grass, rough grass and field outward, each strip
    // repeating as often as its picture is drawn for (a left strip takes its inner row's length,
    // a right strip its outer row's; the verges take the road's).
    ASSERT_EQ(scene.strips.size(), 10u);
    const auto& r = scene.strips;
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(r[i].offset, -r[9 - i].offset) << i;
        if (i > 0) {
            EXPECT_LT(r[i - 1].offset, r[i].offset) << i;
        }
    }
    EXPECT_FLOAT_EQ(r[5].offset, mediagen::kRoadWidthMetres / 2);
    EXPECT_FLOAT_EQ(r[6].offset - r[5].offset, mediagen::kVergeWidthMetres);
    EXPECT_FLOAT_EQ(r[7].offset - r[6].offset, mediagen::kGrassWidthMetres);
    EXPECT_FLOAT_EQ(r[8].offset - r[7].offset, mediagen::kRoughWidthMetres);
    EXPECT_FLOAT_EQ(r[9].offset - r[8].offset, mediagen::kFieldWidthMetres);
    EXPECT_FLOAT_EQ(r[4].textureLength, mediagen::kRoadLengthMetres);
    EXPECT_FLOAT_EQ(r[3].textureLength, mediagen::kGrassLengthMetres);
    EXPECT_FLOAT_EQ(r[7].textureLength, mediagen::kGrassLengthMetres);
    EXPECT_FLOAT_EQ(r[2].textureLength, mediagen::kRoughLengthMetres);
    EXPECT_FLOAT_EQ(r[8].textureLength, mediagen::kRoughLengthMetres);
    EXPECT_FLOAT_EQ(r[1].textureLength, mediagen::kFieldLengthMetres);
    EXPECT_FLOAT_EQ(r[9].textureLength, mediagen::kFieldLengthMetres);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(r[i].uRight, 1.0f) << "each picture spans its strip once";
        EXPECT_LE(r[i].noiseMin, r[i].noiseMax);
        // A tree stands in the strip on one side of its row or the other; neither may be the road
        // or a verge, nor lie outside the cross-section.
        if (r[i].trees) {
            EXPECT_TRUE(i >= 1 && i <= 8 && (i <= 2 || i >= 7)) << "tree row " << i;
        }
    }
    EXPECT_EQ(r[4].noiseMin, 0.0f);
    EXPECT_EQ(r[4].noiseMax, 0.0f);
}

TEST(MediagenScenery, EveryPictureTheSceneNamesIsInTheFolder)
{
    TempDir dir;
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(mediagen::writeDataFolder(dir.file("Data"), &written, &error)) << error;
    EXPECT_THAT(written, ::testing::IsSupersetOf({dir.file("Data/standard/scene.txt"), dir.file("Data/signs/Sign1.bmp"),
                                                  dir.file("Data/signs/Sign2.bmp")}));
    const Scene scene = readScene(dir.read("Data/standard/scene.txt"));
    ASSERT_EQ(scene.textures.size(), 27u);
    for (const auto& [key, name] : scene.textures) {
        // The texture cache ignores the name's extension and looks for ".dds", then ".bmp".
        const std::string base = "Data/standard/" + name.substr(0, name.rfind('.'));
        const bool dds = dir.exists(base + ".dds");
        ASSERT_TRUE(dds || dir.exists(base + ".bmp")) << key << " " << name;
        const std::string file = dir.read(base + (dds ? ".dds" : ".bmp"));
        auto image = dds ? platform::gfx::decodeDds(bytes(file), &error) : platform::gfx::decodeBmp(bytes(file), &error);
        ASSERT_TRUE(image) << name << ": " << error;
        EXPECT_TRUE(powerOfTwo(image->width()) && powerOfTwo(image->height()))
            << name << " " << image->width() << " x " << image->height();
        if (key.rfind("TEX_TREE", 0) == 0) {
            EXPECT_TRUE(dds) << key << " needs its alpha";
            EXPECT_EQ(image->format, platform::gfx::Format::A8R8G8B8) << key;
        }
    }
    // What is written is what was drawn.
    auto road = platform::gfx::decodeBmp(bytes(dir.read("Data/standard/Road.bmp")));
    ASSERT_TRUE(road);
    EXPECT_EQ(road->argbPixels(), mediagen::roadPicture().pixels);
    auto tree = platform::gfx::decodeDds(bytes(dir.read("Data/standard/Tree1.dds")));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->argbPixels(), mediagen::treePicture(1).pixels);

    // The course puts up every ".bmp" of the signs folder: two opaque boards of the billboard's size.
    const std::vector<std::string> signs = platform::sys::listFiles(dir.file("Data/signs"), "*.bmp");
    ASSERT_EQ(signs.size(), 2u);
    std::vector<std::vector<uint32_t>> boards;
    for (const std::string& name : signs) {
        auto sign = platform::gfx::decodeBmp(bytes(dir.read("Data/signs/" + name)), &error);
        ASSERT_TRUE(sign) << name << ": " << error;
        EXPECT_EQ(sign->width(), mediagen::kSignWidth);
        EXPECT_EQ(sign->height(), mediagen::kSignHeight);
        boards.push_back(sign->argbPixels());
        EXPECT_TRUE(std::all_of(boards.back().begin(), boards.back().end(), [](uint32_t c) { return alpha(c) == 255; }));
    }
    EXPECT_NE(boards[0], boards[1]);
}

TEST(MediagenScenery, TreesStandOnClearBackgroundsAndTheirShadowsFadeOut)
{
    struct Case {
        int kind, width, height;
        int crownX, crownY; // a point inside the foliage
    } cases[] = {{1, 256, 256, 128, 90}, {2, 128, 256, 64, 110}, {3, 128, 256, 64, 150}, {4, 128, 64, 64, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const Picture tree = mediagen::treePicture(c.kind);
        ASSERT_EQ(tree.width, c.width);
        ASSERT_EQ(tree.height, c.height);
        // Nothing is cut off by the picture's top or sides.
        for (int x = 0; x < tree.width; ++x) {
            ASSERT_EQ(alpha(tree.at(x, 0)), 0) << x;
        }
        for (int y = 0; y < tree.height; ++y) {
            ASSERT_EQ(alpha(tree.at(0, y)), 0) << y;
            ASSERT_EQ(alpha(tree.at(tree.width - 1, y)), 0) << y;
        }
        // It stands on the bottom row, and its foliage is solid and green.
        EXPECT_EQ(alpha(tree.at(tree.width / 2, tree.height - 1)), 255);
        EXPECT_EQ(alpha(tree.at(c.crownX, c.crownY)), 255);
        const uint32_t leaves = tree.at(c.crownX, c.crownY);
        EXPECT_TRUE(green(leaves) > red(leaves) && green(leaves) > blue(leaves)) << std::hex << leaves;
        const auto solid = std::count_if(tree.pixels.begin(), tree.pixels.end(), [](uint32_t p) { return alpha(p) == 255; });
        EXPECT_GT(double(solid) / double(tree.pixels.size()), 0.25);
        // Clear pixels carry the tree's colours, so filtering at the outline does not darken it.
        EXPECT_GT(green(tree.at(0, 0)), 40);

        const Picture shadow = mediagen::treeShadowPicture(c.kind);
        const int n = shadow.width;
        ASSERT_EQ(shadow.height, n);
        ASSERT_TRUE(powerOfTwo(n));
        for (int i = 0; i < n; ++i) {
            for (auto [x, y] : {std::pair{i, 0}, {i, 1}, {i, n - 1}, {i, n - 2}, {0, i}, {1, i}, {n - 1, i}, {n - 2, i}}) {
                ASSERT_EQ(alpha(shadow.at(x, y)), 0) << x << "," << y;
            }
        }
        for (uint32_t p : shadow.pixels) {
            ASSERT_EQ(p & 0xFFFFFF, 0u) << "black";
        }
        const int middle = alpha(shadow.at(n / 2, n / 2));
        EXPECT_TRUE(middle > 80 && middle < 220) << middle << ": the ground shows through";
        EXPECT_GT(middle, alpha(shadow.at(n / 2, n / 8)));
    }
}

TEST(MediagenScenery, TheRoadAndItsStripsRepeatAlongTheRoadWithoutASeam)
{
    struct Case {
        const char* name;
        Picture picture;
    } cases[] = {
        {"road", mediagen::roadPicture()},
        {"left verge", mediagen::stripPicture(Strip::Verge, true)},
        {"right verge", mediagen::stripPicture(Strip::Verge, false)},
        {"left grass", mediagen::stripPicture(Strip::Grass, true)},
        {"right grass", mediagen::stripPicture(Strip::Grass, false)},
        {"left rough", mediagen::stripPicture(Strip::Rough, true)},
        {"right rough", mediagen::stripPicture(Strip::Rough, false)},
        {"left field", mediagen::stripPicture(Strip::Field, true)},
        {"right field", mediagen::stripPicture(Strip::Field, false)},
    };
    for (const Case& c : cases) {
        const Picture& p = c.picture;
        ASSERT_TRUE(powerOfTwo(p.width) && powerOfTwo(p.height)) << c.name;
        // The last rows lead into the first as rows inside the picture lead into the next ones:
        // the step across the seam is no larger than nine in ten of the steps inside.
        std::vector<double> inside;
        for (int y = 4; y < p.height; y += 4) {
            inside.push_back(stepAt(p, y));
        }
        std::sort(inside.begin(), inside.end());
        EXPECT_LE(stepAt(p, 0), inside[inside.size() * 9 / 10]) << c.name;
        for (uint32_t pixel : p.pixels) {
            ASSERT_EQ(alpha(pixel), 255) << c.name;
        }
    }
}

TEST(MediagenScenery, EachStripJoinsTheNextOneOutward)
{
    // Columns that meet on the ground: a strip's outer side and the next strip's inner side. The
    // right strips and the outer left ones run from u 0 at the road outward; the left verge runs
    // the other way.
    for (bool left : {true, false}) {
        SCOPED_TRACE(left ? "left" : "right");
        const Picture verge = mediagen::stripPicture(Strip::Verge, left);
        const Picture grass = mediagen::stripPicture(Strip::Grass, left);
        const Picture rough = mediagen::stripPicture(Strip::Rough, left);
        const Picture field = mediagen::stripPicture(Strip::Field, left);
        const int vergeRoad = left ? verge.width - 1 : 0, vergeOuter = left ? 0 : verge.width - 1;
        const struct {
            const Picture &inner, &outer;
            int innerColumn;
        } joins[] = {{verge, grass, vergeOuter}, {grass, rough, grass.width - 1}, {rough, field, rough.width - 1}};
        for (const auto& j : joins) {
            const auto a = columnMean(j.inner, j.innerColumn), b = columnMean(j.outer, 0);
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_NEAR(a[size_t(ch)], b[size_t(ch)], 10.0) << "channel " << ch;
            }
        }
        // Gravel next to the road, grass where the verge meets the grass.
        const auto gravel = columnMean(verge, vergeRoad), turf = columnMean(verge, vergeOuter);
        EXPECT_LT(gravel[1] - gravel[0], 12.0);
        EXPECT_GT(turf[1] - turf[0], 35.0);
    }
}

TEST(MediagenScenery, TheRoadHasADashedCentreLineAndSolidEdgeLines)
{
    const Picture road = mediagen::roadPicture();
    ASSERT_EQ(road.width, mediagen::kRoadWidth);
    ASSERT_EQ(road.height, mediagen::kRoadLength);
    // 16 m in 512 rows: 32 rows a metre. The centre line (columns 63 and 64 of 128 across 3.5 m)
    // is painted 3 m in every 8: two dashes of 96 rows with gaps of 160, the same across the seam.
    for (int x : {63, 64}) {
        std::vector<int> runs; // lengths of alternating runs starting at a change
        int start = -1;
        for (int y = 0; y < road.height; ++y) {
            if (isPaint(road.at(x, y)) != isPaint(road.at(x, (y + road.height - 1) % road.height))) {
                if (start >= 0) {
                    runs.push_back(y - start);
                }
                start = y;
            }
        }
        ASSERT_EQ(runs.size(), 3u) << "two dashes a picture";
        runs.push_back(road.height - (runs[0] + runs[1] + runs[2])); // the run across the seam
        std::sort(runs.begin(), runs.end());
        EXPECT_EQ(runs, (std::vector<int>{96, 96, 160, 160}));
        EXPECT_TRUE(isPaint(road.at(x, 80)) && isPaint(road.at(x, 336)));
        EXPECT_TRUE(isAsphalt(road.at(x, 200)) && isAsphalt(road.at(x, 450)));
    }
    // Edge lines 10 cm in from each edge (columns 4-6 and 121-123), painted all along; asphalt
    // between them and the centre line.
    for (int y = 0; y < road.height; y += 7) {
        ASSERT_TRUE(isPaint(road.at(5, y)) && isPaint(road.at(122, y))) << y;
        ASSERT_TRUE(isAsphalt(road.at(32, y)) && isAsphalt(road.at(96, y))) << y << std::hex << " " << road.at(32, y);
    }
}

TEST(MediagenScenery, TheBlocksShowTheStartLineTheChequeredFinishAndTheRunOff)
{
    // 128 x 128 pictures across the road's 3.5 m (36.6 pixels a metre); the block's beginning is at
    // the bottom.
    const Picture start = mediagen::startPicture();
    // The start line, 0.1 to 0.6 m before the block's end (rows 4 to 18), across the road.
    for (int x = 8; x < 120; ++x) {
        ASSERT_TRUE(isPaint(start.at(x, 10))) << x;
    }
    EXPECT_TRUE(isAsphalt(start.at(64, 124))) << "no line where the block begins";
    // The riders' boxes on their lanes 0.78 m either side of the middle: 0.9 m wide, so their sides
    // stand 0.52-0.60 m from the road's edge (column 20) and the middle of the lane is clear.
    EXPECT_TRUE(isPaint(start.at(20, 64)));
    EXPECT_TRUE(isPaint(start.at(107, 64)));
    EXPECT_TRUE(isAsphalt(start.at(35, 64)) && isAsphalt(start.at(93, 64)));

    const Picture finish = mediagen::finishPicture();
    const int top = mediagen::kFinishBandTop, q = mediagen::kChequer;
    ASSERT_EQ(top + 3 * q + 4, 124) << "the band ends by the block's beginning";
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 128 / q; ++col) {
            const uint32_t c = finish.at(col * q + q / 2, top + row * q + q / 2);
            if ((row + col) % 2 == 0) {
                ASSERT_LT(green(c), 60) << row << "," << col;
            } else {
                ASSERT_TRUE(isPaint(c)) << row << "," << col;
            }
        }
    }
    EXPECT_TRUE(isPaint(finish.at(64, top - 2)) && isPaint(finish.at(64, top + 3 * q + 2)));
    EXPECT_TRUE(isAsphalt(finish.at(64, 30))) << "no centre line on the block";

    const Picture overrun = mediagen::overrunPicture();
    const auto yellow = std::count_if(overrun.pixels.begin(), overrun.pixels.end(),
                                      [](uint32_t c) { return red(c) > 170 && green(c) > 140 && blue(c) < 110; });
    EXPECT_GT(double(yellow) / double(overrun.pixels.size()), 0.2);
    EXPECT_TRUE(isPaint(overrun.at(5, 64))) << "the edge lines run on";
}
