// The texture cache: look-ups by name, the .dds / .bmp / .dat search, the enciphered .dat form
// (deciphered in memory; the media tool's conversions), reloading through the device's life
// cycle, names from media kept inside the Data folder, and the TGA reader.

#include "scenetest.h"

#include "foundation/utils.h"
#include "scene/d3dbase.h"
#include "scene/tex.h"
#include "support/allocations.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using scenetest::SceneTest;

namespace {

// The helpers give each kind of file its own size, so a test can tell from the width of the loaded
// surface which file was read.
class Textures : public SceneTest {
protected:
    // A DDS of size x size pixels under Data.
    void writeDds(const std::string& name, uint32_t size, uint32_t colour = 0xFF336699)
    {
        dir.write("Data/" + name, scenetest::ddsFile(size, size, std::vector<uint32_t>(size * size, colour)));
    }
    void writeBmpFile(const std::string& name, int size)
    {
        platform::sys::makeDirectory(dir.file("Data"));
        std::vector<uint32_t> pixels(size_t(size * size), 0xFF00FF00);
        ASSERT_TRUE(writeBmp(dir.file("Data/" + name), size, size, pixels.data()));
    }
    // The width of the surface a texture of that name loads, 0 when none.
    int loadedWidth(const char* name)
    {
        // GetShared hands out a texture even when no file loads, so only the surface is checked
        // for null. The Release matters as much: while a reference is held, the next look-up of
        // the same name would find this texture instead of searching the files again.
        Tex* t = scene.texManager.GetShared(name, 0, 0);
        int width = t->GetSurface() ? t->GetSurface()->width() : 0;
        t->Release();
        return width;
    }

    testsupport::TempDir dir;
};

} // namespace

// Two look-ups that differ only in case must give one object with a count of 2, under the spelling
// the first caller used. Both ask for .tga although only Sky.bmp exists, so the extension in a
// name does not decide which file is read.
TEST_F(Textures, SharedTexturesAreFoundByNameIgnoringCaseWhileSomeoneHoldsThem)
{
    writeBmpFile("Sky.bmp", 4);
    Tex* a = scene.texManager.GetShared(".\\Data\\Sky.TGA", 0, 0);
    Tex* b = loadSharedTexture(scene, ".\\data\\sky.tga", 0, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_STREQ(a->GetName(), ".\\Data\\Sky.TGA");
    EXPECT_FALSE(a->IsPrivate());
    ASSERT_NE(a->GetSurface(), nullptr);
    EXPECT_EQ(a->GetMipLevels(), -1) << "0 asks for the full chain";
    // A 4 x 4 picture halves to 2 x 2 and 1 x 1, which makes three levels.
    EXPECT_EQ(mipLevelCount(*a), 3);

    Tex* other = scene.texManager.GetShared(".\\Data\\Ground.tga", 1, 0);
    EXPECT_EQ(scene.texManager.GetSharedList().first(), other) << "the newest first";
    EXPECT_EQ(other->GetSurface(), nullptr) << "handed out even when it cannot be loaded";
    other->Release();

    // Both references must go before the cache can be empty; with one left, the look-up below
    // would return the old texture with a count of 2 rather than a new one with 1.
    a->Release();
    b->Release();
    EXPECT_TRUE(scene.texManager.GetSharedList().isEmpty()) << "the cache holds no reference of its own";
    Tex* again = scene.texManager.GetShared(".\\Data\\Sky.TGA", 0, 0);
    EXPECT_EQ(again->RefCount(), 1);
    EXPECT_NE(again->GetSurface(), nullptr);
    again->Release();
}

// Each row lays out some files, loads one name and compares the width. In "bmp before dat" a
// 16-pixel Sky.dat and a 4-pixel Sky.bmp both exist, and a width of 4 shows that the .bmp was
// tried first.
TEST_F(Textures, TheFileIsLookedForAsDdsThenBmpThenDat)
{
    struct Case {
        const char* name;
        std::vector<std::string> files; // "dds" 8 px, "bmp" 4 px, "dat" 16 px, "bad" damaged .dds
        const char* texture;
        int width;
    } cases[] = {
        {"only a bmp", {"bmp"}, ".\\Data\\Sky.tga", 4},
        {"dds before bmp", {"dds", "bmp"}, ".\\Data\\Sky.tga", 8},
        {"a damaged dds falls back to the bmp", {"bad", "bmp"}, ".\\Data\\Sky.tga", 4},
        {"a damaged dds without a bmp", {"bad"}, ".\\Data\\Sky.tga", 0},
        {"only a dat", {"dat"}, ".\\Data\\Sky.tga", 16},
        {"bmp before dat", {"dat", "bmp"}, ".\\Data\\Sky.tga", 4},
        {"nothing", {}, ".\\Data\\Sky.tga", 0},
        {"a name without an extension", {"dds"}, ".\\Data\\Sky", 8},
        {"a name in any case", {"dds"}, ".\\DATA\\SKY.TGA", 8},
    };
    for (const Case& c : cases) {
        for (const char* ext : {"dds", "bmp", "dat"}) {
            // Files from the previous row would take part in this search, for instance a .dds
            // hiding the .bmp of the next row, so all three are removed first.
            platform::sys::removeFile(dir.file(std::string("Data/Sky.") + ext));
        }
        // The order within a row counts: "dat" passes through Sky.dds, which the conversion
        // removes, so a "dds" listed before it would be overwritten and lost.
        for (const std::string& f : c.files) {
            if (f == "dds") writeDds("Sky.dds", 8);
            if (f == "bmp") writeBmpFile("Sky.bmp", 4);
            // Begins with the letters DDS but ends after 14 bytes, far short of the 128 that stand
            // before the pixels, so the file is found and then fails to load.
            if (f == "bad") dir.write("Data/Sky.dds", "DDS not really");
            if (f == "dat") {
                writeDds("Sky.dds", 16);
                ASSERT_EQ(Tex::DdsToDat(".\\Data\\Sky.dds"), 0);
            }
        }
        EXPECT_EQ(loadedWidth(c.texture), c.width) << c.name;
    }
}

// The folder name holds a dot and the file name none. Cutting at the last dot of the whole path
// would leave .\Data and search for Data.dds, so the cut must look no further back than the last
// separator.
TEST_F(Textures, TheExtensionIsCutOnlyInTheLastComponent)
{
    dir.write("Data.v2/Sky.dds", scenetest::ddsFile(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFF)));
    Tex* t = scene.texManager.GetShared(".\\Data.v2\\Sky", 0, 0);
    EXPECT_NE(t->GetSurface(), nullptr);
    EXPECT_STREQ(t->GetName(), ".\\Data.v2\\Sky") << "the name stays as given";
    t->Release();
}

TEST_F(Textures, ADatTextureIsDecipheredInMemoryAndItsFileLeftAlone)
{
    writeDds("Road.dds", 16, 0xFF102030);
    ASSERT_EQ(Tex::DdsToDat(".\\Data\\Road.dds"), 0);
    ASSERT_FALSE(dir.exists("Data/Road.dds"));
    const std::string dat = dir.read("Data/Road.dat");
    // 128 bytes of header, 1024 of pixels and a trailer of 260: 1412 bytes in all.
    ASSERT_EQ(dat.size(), 128u + 16 * 16 * 4 + 260);

    Tex* t = scene.texManager.GetShared(".\\Data\\Road.tga", 0, 0);
    ASSERT_NE(t->GetSurface(), nullptr);
    EXPECT_EQ(t->GetFormat(), int32_t(platform::gfx::Format::A8R8G8B8));
    EXPECT_EQ(dir.read("Data/Road.dat"), dat) << "loading never rewrites the file";
    EXPECT_FALSE(dir.exists("Data/Road.dds")) << "nor leaves a deciphered copy";
    EXPECT_EQ(platform::sys::listFiles(dir.file("Data"), "*").size(), 1u);
    t->Release();

    // A trailer whose length does not match the file refuses the file.
    std::string longer = dat + "x";
    dir.write("Data/Long.dat", longer);
    Tex* bad = scene.texManager.GetShared(".\\Data\\Long.tga", 0, 0);
    EXPECT_EQ(bad->GetSurface(), nullptr);
    bad->Release();
    EXPECT_EQ(Tex::DatToDds(".\\Data\\Long.dat"), 1);
    EXPECT_EQ(dir.read("Data/Long.dat"), longer) << "a failed conversion changes nothing";
}

TEST_F(Textures, DdsToDatAndBackGivesTheIdenticalFile)
{
    std::vector<uint32_t> pixels(31 * 32);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The multiplier is odd, so the products stay distinct in 32 bits and no two of the 992
        // pixels are equal; a block moved or repeated by the conversion would show.
        pixels[i] = uint32_t(i * 2654435761u);
    }
    const std::string dds = scenetest::ddsFile(31, 32, pixels);
    ASSERT_EQ(dds.size(), 4096u);
    dir.write("Data/Tree.dds", dds);

    ASSERT_EQ(Tex::DdsToDat(".\\Data\\Tree.dds"), 0);
    EXPECT_FALSE(dir.exists("Data/Tree.dds"));
    const std::string dat = dir.read("Data/Tree.dat");
    ASSERT_EQ(dat.size(), 4096u + 260);
    EXPECT_NE(dat.substr(0, 1024), dds.substr(0, 1024)) << "the first kilobyte is enciphered";
    EXPECT_EQ(dat.substr(1024, 4096 - 1024), dds.substr(1024)) << "the rest is not";

    ASSERT_EQ(Tex::DatToDds(".\\Data\\Tree.dat"), 0);
    EXPECT_FALSE(dir.exists("Data/Tree.dat"));
    EXPECT_EQ(dir.read("Data/Tree.dds"), dds);

    EXPECT_EQ(Tex::DdsToDat(".\\Data\\Missing.dds"), 1);
    EXPECT_EQ(Tex::DatToDds(".\\Data\\Missing.dat"), 1);
    dir.write("Data/Empty.dds", "");
    EXPECT_EQ(Tex::DdsToDat(".\\Data\\Empty.dds"), 1);
}

TEST(DatForm, RoundTripsAnySizeAndChecksTheTrailer)
{
    // The lengths lie below, at and just above the kilobyte that is enciphered, where an error in
    // the bounds would show; 5000 leaves a long plain rest.
    for (size_t size : {1u, 100u, 1023u, 1024u, 1025u, 5000u}) {
        std::vector<uint8_t> dds(size);
        for (size_t i = 0; i < size; ++i) {
            dds[i] = uint8_t(i * 7 + 3);
        }
        auto dat = encipherDds(dds, ".\\Data\\x.dds");
        ASSERT_TRUE(dat) << size;
        ASSERT_EQ(dat->size(), size + 260);
        auto back = decipherDat(*dat);
        ASSERT_TRUE(back) << size;
        EXPECT_EQ(*back, dds) << size;

        std::vector<uint8_t> cut(dat->begin(), dat->end() - 1);
        EXPECT_FALSE(decipherDat(cut)) << "cut short, " << size;
    }
    EXPECT_FALSE(encipherDds({}, "x"));
    EXPECT_FALSE(decipherDat(std::vector<uint8_t>(260)));
    EXPECT_FALSE(decipherDat(std::vector<uint8_t>(5000, 0)));
}

// Takes one shared and two private textures through loss and return of the device. The Tex objects
// held here stay the same throughout; only their surfaces go and come back, so holders need not
// look them up again.
TEST_F(Textures, SurfacesFollowTheDeviceLifeCycle)
{
    writeDds("Sky.dds", 8);
    Tex* shared = scene.texManager.GetShared(".\\Data\\Sky.tga", 0, 0);
    Tex* priv = scene.texManager.GetPrivate(".\\Data\\Sky.tga", 1, 0);
    Tex* priv2 = scene.texManager.GetPrivate(".\\Data\\Sky.tga", 1, 0);
    EXPECT_NE(priv, priv2) << "private textures are always new";
    EXPECT_TRUE(priv->IsPrivate());
    EXPECT_EQ(mipLevelCount(*priv), 1);
    platform::gfx::Texture* before = shared->GetSurface();
    ASSERT_NE(before, nullptr);

    EXPECT_TRUE(scene.texManager.RestoreAll());
    EXPECT_EQ(shared->GetSurface(), before) << "a texture that kept its surface is not loaded again";

    D3DBase::DeleteDeviceObjectsAll(scene);
    EXPECT_EQ(scene.texManager.GetDevice(), nullptr);
    EXPECT_EQ(shared->GetSurface(), nullptr);
    EXPECT_EQ(priv->GetSurface(), nullptr);
    EXPECT_FALSE(shared->Load()) << "no device to load on";

    ASSERT_TRUE(D3DBase::InitDeviceObjectsAll(scene, device.get()));
    EXPECT_NE(shared->GetSurface(), nullptr);
    EXPECT_NE(priv->GetSurface(), nullptr);
    EXPECT_EQ(shared->SetTexture(0), platform::gfx::kOk);
    EXPECT_EQ(device->texture(0).get(), shared->GetSurface());
    EXPECT_EQ(shared->GetSurfaceAddRef().get(), shared->GetSurface());

    // A failed load leaves the texture without a surface; SetDevice reports it and tries all.
    Tex* missing = scene.texManager.GetPrivate(".\\Data\\Missing.tga", 1, 0);
    scene.texManager.ReleaseAll();
    EXPECT_FALSE(scene.texManager.SetDevice(device.get()));
    EXPECT_NE(shared->GetSurface(), nullptr);
    EXPECT_NE(priv2->GetSurface(), nullptr);
    for (Tex* t : {shared, priv, priv2, missing}) {
        t->Release();
    }
}

TEST_F(Textures, TheEmptyTextureIsNeverCountedNorDeleted)
{
    Tex* empty = scene.texManager.GetShared(nullptr, 0, 0);
    EXPECT_EQ(empty, scene.texManager.GetEmpty());
    EXPECT_EQ(scene.texManager.GetPrivate(nullptr, 0, 0), empty);
    // A counted texture would go from 1 to 2 here and reach 0 after the two releases, which would
    // end it while the manager still hands it out; this one reads 1 at both checks.
    empty->AddRef();
    EXPECT_EQ(empty->RefCount(), 1);
    empty->Release();
    empty->Release();
    EXPECT_EQ(empty->RefCount(), 1);
    EXPECT_STREQ(empty->GetName(), "");
    EXPECT_EQ(empty->GetSurface(), nullptr);
    EXPECT_TRUE(scene.texManager.GetSharedList().isEmpty());

    Tex named(scene.texManager, false);
    EXPECT_FALSE(named.SetName(nullptr, 0, 0));
    EXPECT_STREQ(named.GetName(), "");
}

// The model is loaded first because GetDim takes over its shape, here 8 pixels wide in A8R8G8B8.
// The new texture has a reference of its own, hence two releases.
TEST_F(Textures, ASizedTextureTakesTheShapeOfAnother)
{
    writeDds("Frame.dds", 8);
    Tex* model = scene.texManager.GetPrivate(".\\Data\\Frame.tga", 1, 0);
    TexDim* dim = scene.texManager.GetDim(model);
    ASSERT_NE(dim->GetSurface(), nullptr);
    EXPECT_EQ(dim->GetSurface()->width(), 8);
    EXPECT_EQ(dim->GetSurface()->format(), platform::gfx::Format::A8R8G8B8);
    EXPECT_EQ(mipLevelCount(*dim), 1);
    EXPECT_EQ(scene.texManager.GetPrivateList().first(), dim);
    EXPECT_FALSE(dim->Update(nullptr, 0));
    dim->Release();
    model->Release();
}

// Only the last component of the name and of the subfolder is kept, with either slash taken as a
// separator. For textures/road.dds in ..\..\home that leaves road.dds and home, joined as
// .\Data\home\road.dds, so neither part can climb out of Data.
TEST(DataTexturePath, NamesFromMediaStayInsideTheDataFolder)
{
    struct Case {
        const char* name;
        const char* subfolder;
        const char* path;
    } cases[] = {
        {"tree.bmp", "", ".\\Data\\tree.bmp"},
        {"tree.bmp", "standard", ".\\Data\\standard\\tree.bmp"},
        {"..\\..\\etc\\passwd", "", ".\\Data\\passwd"},
        {"/etc/passwd", "", ".\\Data\\passwd"},
        {"textures/road.dds", "..\\..\\home", ".\\Data\\home\\road.dds"},
        {"..", "", ""},
        {"sub\\.", "", ""},
        {"", "", ""},
        {"tree.bmp", "..", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dataTexturePath(c.name, c.subfolder), c.path) << c.name << " in " << c.subfolder;
    }
}

namespace {

// A TGA file: 18-byte header, then the pixel bytes as given.
std::vector<uint8_t> tga(int type, int width, int height, int bits, bool topFirst, std::vector<uint8_t> data,
                         int idLength = 0)
{
    // The id bytes, all zero, lie between the header and the pixels, and a reader must skip as
    // many as the first byte says.
    std::vector<uint8_t> b(18 + size_t(idLength), 0);
    b[0] = uint8_t(idLength);
    b[2] = uint8_t(type);
    b[12] = uint8_t(width);
    b[13] = uint8_t(width >> 8);
    b[14] = uint8_t(height);
    b[15] = uint8_t(height >> 8);
    b[16] = uint8_t(bits);
    b[17] = topFirst ? 0x20 : 0;
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

} // namespace

TEST(TgaReader, ReadsTrueColourImagesPlainAndRunLength)
{
    // 2 x 2, 24-bit, bottom row first: blue, green / red, white.
    auto plain = decodeTga(tga(2, 2, 2, 24, false, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, 3));
    ASSERT_TRUE(plain);
    // The file stores blue, green, red for each pixel and its lower row first; the result starts
    // with the upper row, red and white, and has alpha 0xFF filled in. If the three id bytes were
    // not skipped, they would be read as a black first pixel.
    EXPECT_EQ(plain->pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00}));

    // 3 x 1, 32-bit run-length, top first: a run of two, then one raw pixel.
    auto rle = decodeTga(tga(10, 3, 1, 32, true, {0x81, 1, 2, 3, 0x80, 0x00, 9, 8, 7, 0x40}));
    ASSERT_TRUE(rle);
    // 0x81 has the run bit set and a count of 1 + 1 = 2, so the four bytes after it stand for two
    // pixels; 0x00 announces 0 + 1 = 1 raw pixel. The bytes 1, 2, 3, 0x80 come out as 0x80030201,
    // with the stored alpha kept.
    EXPECT_EQ(rle->pixels, (std::vector<uint32_t>{0x80030201, 0x80030201, 0x40070809}));

    // Each row must be refused rather than read in part. In the raw packet, 0x02 promises three
    // pixels of three bytes, which is 9, but only 5 follow.
    struct Bad {
        const char* name;
        std::vector<uint8_t> file;
    } bad[] = {
        {"header cut short", std::vector<uint8_t>(10)},
        {"palette image", tga(1, 2, 2, 8, false, std::vector<uint8_t>(4))},
        {"16-bit pixels", tga(2, 2, 2, 16, false, std::vector<uint8_t>(8))},
        {"no pixels", tga(2, 0, 2, 24, false, {})},
        {"pixels cut short", tga(2, 2, 2, 24, false, std::vector<uint8_t>(11))},
        {"a run past the end", tga(10, 3, 1, 32, true, {0x81, 1, 2, 3})},
        {"a raw packet past the end", tga(10, 3, 1, 24, true, {0x02, 1, 2, 3, 4, 5})},
        {"too large", tga(2, 20000, 1, 24, false, {})},
    };
    for (const Bad& c : bad) {
        EXPECT_FALSE(decodeTga(c.file)) << c.name;
    }
}

TEST(TgaReader, AllocatesNoMoreThanItsBytesCanHold)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool reads;
    };
    const Case cases[] = {
        // Headers of 18 bytes that claim 16384 x 16384 pixels, a gigabyte of them.
        {"plain, no pixels", tga(2, 16384, 16384, 32, true, {}), false},
        {"run-length, no pixels", tga(10, 16384, 16384, 32, true, {}), false},
        {"run-length, one run", tga(10, 16384, 16384, 32, true, {0xFF, 1, 2, 3, 4}), false},
        // What runs can hold is read: 2 runs of 128 pixels from 10 bytes.
        {"run-length, two full runs", tga(10, 256, 1, 32, true, {0xFF, 1, 2, 3, 4, 0xFF, 5, 6, 7, 8}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit grows with the file: 18 bytes allow 64 * 18 + 4096 = 5248, far below the
        // gigabyte claimed. The two full runs, 28 bytes, allow 5888, enough for 256 pixels of four
        // bytes. The count starts after the table and trace are made, so that only the reader is
        // measured.
        testsupport::AllocationCount count(64 * c.file.size() + 4096);
        const bool read = decodeTga(c.file).has_value();
        EXPECT_FALSE(count.refused()) << "asked for " << count.largest() << " bytes at once";
        EXPECT_EQ(read, c.reads);
    }
}
