// Models from .x text files: the reader's handling of the format, what a mesh becomes (fan
// triangles, material ranges, normals, the frame matrix), the checks that keep a damaged file
// from reaching the device, texture replacement, and what the models look like on the screen.

#include "scenetest.h"

#include "foundation/globals.h"
#include "foundation/logger.h"
#include "scene/model.h"
#include "scene/xparser.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using platform::gfx::Matrix;
using platform::gfx::Vector3;
using namespace platform::gfx;

namespace {

const char kHeader[] = "xof 0303txt 0032\n";

// The shortest form goes into the text: 1.0f becomes "1" and 0.5f becomes "0.5". %g keeps six
// significant digits, so finer values would be rounded.
std::string num(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// An upright rectangle between two opposite corners, flat at one z. `material` is an index into
// the list given to meshText() and is written only when that list is not empty.
struct Quad {
    float x0, y0, x1, y1, z;
    int material;
};

struct Mat {
    float r, g, b, a;
    std::string texture; // none when empty
};

// The colour goes in twice, as the face colour with alpha and as the emissive colour without it,
// around a power of 1 and a black specular colour. kGreen gives "0;1;0;1;;", "1.0;",
// "0.0;0.0;0.0;;" and "0;1;0;;". Without a name the material is anonymous and sits directly in the
// mesh's list.
std::string materialText(const Mat& m, const std::string& name = "")
{
    std::string s = "Material " + name + " {\n " + num(m.r) + ";" + num(m.g) + ";" + num(m.b) + ";" + num(m.a) +
                    ";;\n 1.0;\n 0.0;0.0;0.0;;\n " + num(m.r) + ";" + num(m.g) + ";" + num(m.b) + ";;\n";
    // The name goes between the quotes unescaped, so backslashes reach the reader just as the test
    // wrote them.
    if (!m.texture.empty()) {
        s += " TextureFilename { \"" + m.texture + "\"; }\n";
    }
    return s + "}\n";
}

// A mesh of quads (one 4-corner face each, corners clockwise as seen from -z) and its material
// list; `extra` goes inside the mesh after the list.
std::string meshText(const std::string& name, const std::vector<Quad>& quads, const std::vector<Mat>& materials,
                     const std::string& extra = "")
{
    // Quads share no vertices, even where their edges meet: each brings four of its own, so a
    // face's vertex numbers follow from its place in the list alone.
    std::string s = "Mesh " + name + " {\n" + std::to_string(quads.size() * 4) + ";\n";
    for (size_t i = 0; i < quads.size(); ++i) {
        const Quad& q = quads[i];
        const float xy[4][2] = {{q.x0, q.y0}, {q.x0, q.y1}, {q.x1, q.y1}, {q.x1, q.y0}};
        for (int c = 0; c < 4; ++c) {
            // Each position closes its z with ";". A further "," then separates it from the next,
            // and a further ";" ends the whole array, which is why both the last quad and the last
            // corner are tested.
            s += num(xy[c][0]) + ";" + num(xy[c][1]) + ";" + num(q.z) + ";" +
                 (i + 1 == quads.size() && c == 3 ? ";\n" : ",\n");
        }
    }
    s += std::to_string(quads.size()) + ";\n";
    for (size_t i = 0; i < quads.size(); ++i) {
        // Quad i owns vertices 4i to 4i + 3, so the second quad is written as "4;4,5,6,7;".
        const int b = int(i) * 4;
        s += "4;" + std::to_string(b) + "," + std::to_string(b + 1) + "," + std::to_string(b + 2) + "," +
             std::to_string(b + 3) + ";" + (i + 1 == quads.size() ? ";\n" : ",\n");
    }
    // With no materials the list is left out altogether, not written with a count of zero.
    if (!materials.empty()) {
        // Two counts come first, materials and then faces. One material index per face follows,
        // and after these the materials themselves in index order.
        s += "MeshMaterialList {\n" + std::to_string(materials.size()) + ";\n" + std::to_string(quads.size()) + ";\n";
        for (size_t i = 0; i < quads.size(); ++i) {
            s += std::to_string(quads[i].material) + (i + 1 == quads.size() ? ";;\n" : ",\n");
        }
        for (const Mat& m : materials) {
            s += materialText(m);
        }
        s += "}\n";
    }
    return s + extra + "}\n";
}

// `inside` is pasted in unchanged, so calls can be nested to build a tree of frames, and a frame
// matrix can stand before the meshes.
std::string frameText(const std::string& name, const std::string& inside) { return "Frame " + name + " {\n" + inside + "}\n"; }

// Gives each test its own folder, log file and camera. Text can be read straight from memory with
// load(), or written with writeModel() and read by name from Data.
class Models : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        // The base comes first because the lines below already use its device and scene.
        SceneTest::SetUp();
        log = std::make_unique<Logger>("models.log");
        // The global only borrows the logger; the fixture owns it. The reader's messages land in
        // this file, where logText() finds them.
        g_appLog = log.get();
        camera.SetNear(0.1f);
        camera.SetFar(100.0f);
        camera.Apply(*device);
        // The scene draws through the same camera that pixelAt() projects with, so a world point
        // and the pixel read for it belong together.
        scene.renderCamera = &camera;
        // Lit by the ambient light alone: a mesh shows its material's colour.
        device->setRenderState(RenderState::Lighting, 1u);
        // White ambient light leaves the material's ambient colour unscaled, so expected pixels
        // can be written as the material's own colour.
        device->setRenderState(RenderState::Ambient, 0x00FFFFFFu);
        // A quad shows whichever way its corners wind, so the colour tests do not depend on
        // winding.
        device->setRenderState(RenderState::CullMode, Cull::None);
    }
    void TearDown() override
    {
        // The global pointer is cleared before the logger goes, so that nothing can log through a
        // dangling pointer while the base class tears down.
        g_appLog = nullptr;
        log.reset();
        SceneTest::TearDown();
    }

    // Writes Data/<name> with the header and the text.
    void writeModel(const std::string& name, const std::string& text) { dir.write("Data/" + name, kHeader + text); }

    std::string logText()
    {
        // Without the flush, lines still in the logger's buffer would be missing from the file.
        // The text returned covers the whole test so far, so counts taken from it add up over
        // several loads.
        log->flush();
        return dir.read("models.log");
    }

    // The reader is handed back even when a failure is expected, so that the caller can look at
    // LastError() and Root(). "test.x" is only the name that messages show; no such file is
    // written.
    std::unique_ptr<XFile> load(const std::string& text, Result expected = 0)
    {
        auto file = std::make_unique<XFile>(scene);
        EXPECT_EQ(file->LoadBytes(kHeader + text, "test.x"), expected) << file->LastError();
        return file;
    }

    // The screen pixel where the camera shows the world point.
    uint32_t pixelAt(float x, float y, float z)
    {
        auto [px, py] = scenetest::screenPoint(camera, {x, y, z});
        return pixel(px, py);
    }

    testsupport::TempDir dir;
    std::unique_ptr<Logger> log;
    Camera camera;
};

// The first mesh below the root (depth first).
XFrame* firstMesh(XFrame* frame)
{
    // A null frame skips the loop and gives null, so the call is allowed after a load that left no
    // root.
    for (; frame; frame = frame->m_Next.get()) {
        if (frame->m_HasMesh) {
            return frame;
        }
        // A frame's children are searched before its next sibling, which is the order of the file.
        if (XFrame* found = firstMesh(frame->m_Child.get())) {
            return found;
        }
    }
    return nullptr;
}

// Pure, opaque and untextured colours: a single pixel or diffuse value tells which material a face
// was given.
const Mat kRed{1, 0, 0, 1, ""}, kGreen{0, 1, 0, 1, ""}, kBlue{0, 0, 1, 1, ""};

} // namespace

// --- the format -------------------------------------------------------------------------------

TEST(XParser, OnlyTheTextFormatIsRead)
{
    struct Case {
        const char* bytes;
        const char* message; // part of the error, or null when the file is read
    } cases[] = {
        {"xof 0303txt 0032\nMesh m { 0;; 0;; }", nullptr},
        {"xof 0302txt 0064 // a comment\n# another\nMesh { 0; 0; }", nullptr},
        {"xof 0303bin 0032\x01\x02", "binary"},
        {"xof 0303tzip0032MSCF", "compressed"},
        {"xof 0303bzip0032MSCF", "compressed"},
        {"xof 0303abcd0032", "unknown"},
        {"xof 0303txt", "not a .x file"},
        {"MZ\x90\x00 not a model at all", "not a .x file"},
        {"xof 0303txt 0032\nMesh m { 1;2;3;\n", "line 3: a data object is not closed"},
        {"xof 0303txt 0032\nMaterial m {\n1;1;1;1;;\nTextureFilename { \"sign.bmp; }\n}", "line 4: a string is not closed"},
        {"xof 0303txt 0032\nMesh m { 1e999; }", "out of range"},
        {"xof 0303txt 0032\nMesh m { 1;--2; }", "malformed"},
        {"xof 0303txt 0032\n{ 1; }", "a data object was expected"},
        {"xof 0303txt 0032\nMesh m { 1; { ref 2 } }", "a reference is not closed"},
        {"xof 0303txt 0032\ntemplate Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD n; array Vector v[n]; [...] }\n"
         "Mesh m { 0;; 0;; }",
         nullptr},
        {"xof 0303txt 0032\ntemplate Open { <00000000-0000-0000-0000-000000000000> [...] ", "a template is not closed"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so that a message left by an earlier one cannot satisfy
        // the search below.
        std::string error;
        auto doc = parseXFile(c.bytes, &error);
        if (!c.message) {
            EXPECT_NE(doc, nullptr) << c.bytes << ": " << error;
        } else {
            EXPECT_EQ(doc, nullptr) << c.bytes;
            EXPECT_NE(error.find(c.message), std::string::npos) << c.bytes << ": \"" << error << "\"";
        }
    }
}

TEST(XParser, NestingIsBounded)
{
    // No frame is closed, so the depth limit has to stop the reader before it reaches the end of
    // the text; there the complaint would be about an object that is not closed.
    std::string deep = "xof 0303txt 0032\n";
    for (int i = 0; i < 100000; ++i) {
        deep += "Frame {";
    }
    std::string error;
    EXPECT_EQ(parseXFile(deep, &error), nullptr);
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
}

TEST(XParser, ValuesChildrenAndReferencesKeepTheirOrder)
{
    std::string error;
    // Separators only divide values: ";;" adds no empty entry. Shiny therefore holds 4 + 1 + 3 + 3
    // = 11 numbers in one flat list, and "-0" compares equal to 0.
    auto doc = parseXFile("xof 0303txt 0032\n"
                          "Material Shiny { +1.5;.5;-2.5e-1;1;; 8.; 0;+0;-0;; 0;0;0;; TextureFilename { \"a b.bmp\"; } }\n"
                          "Frame F { Mesh M { 1; 0,0,0;; 1; 3;0,0,0;; MeshMaterialList { 1; 1; 0;; { Shiny } } } }",
                          &error);
    ASSERT_NE(doc, nullptr) << error;
    ASSERT_EQ(doc->objects.size(), 2u);
    const XDataObject& shiny = *doc->objects[0];
    EXPECT_EQ(shiny.type, "Material");
    // Numbers as exporters write them: a leading plus, no digit before or after the point.
    EXPECT_EQ(shiny.numbers, (std::vector<double>{1.5, 0.5, -0.25, 1, 8, 0, 0, 0, 0, 0, 0}));
    // The texture's name belongs to the nested TextureFilename object, not to the material's own
    // strings.
    ASSERT_EQ(shiny.children.size(), 1u);
    EXPECT_EQ(shiny.children[0]->strings, std::vector<std::string>{"a b.bmp"});
    // The path runs from frame F through mesh M to its material list, whose only child is the
    // reference in braces.
    const XDataObject& list = *doc->objects[1]->children[0]->children[0];
    ASSERT_EQ(list.children.size(), 1u);
    EXPECT_TRUE(list.children[0]->isReference);
    // The addresses are compared: a reference leads to the very object defined at the top level,
    // not to a copy.
    EXPECT_EQ(doc->Resolve(*list.children[0]), &shiny);
    // M lies inside a frame, so Find() has to look below the top level as well.
    EXPECT_EQ(doc->Find("M"), doc->objects[1]->children[0].get());
    EXPECT_EQ(doc->Find("Missing"), nullptr);
}

// --- what a mesh becomes ------------------------------------------------------------------------

TEST_F(Models, AQuadFaceBecomesTwoFanTriangles)
{
    // A face of n corners gives n - 2 triangles, all starting at its first corner: 2 for the quad
    // and 3 for the pentagon, 5 x 3 = 15 indices together. The pentagon starts at vertex 4 to show
    // that the fan turns about the first corner listed, not about the lowest vertex number.
    auto file = load("Mesh q { 5; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 9;9;9;; 2; 4;0,1,2,3;, 5;4,0,1,2,3;; }");
    XFrame* mesh = firstMesh(file->Root());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_VertexCount, 5);
    // (c0, c1, c2), (c0, c2, c3); a pentagon gives three: (c0, c1, c2), (c0, c2, c3), (c0, c3, c4).
    EXPECT_EQ(mesh->m_MeshIndices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 0, 1, 4, 1, 2, 4, 2, 3}));
    EXPECT_EQ(mesh->m_IndexCount, 15);
    // A mesh without a material list still has one subset, which takes every index.
    EXPECT_EQ(mesh->m_SubsetCount, 1);
    EXPECT_EQ(mesh->m_Materials[0].indexCount, 15);
}

// Faces of fewer than three corners draw nothing, wherever they stand; a face of no corners at
// the end (or a mesh whose faces have none) must not read the corners (the sanitizer build checks).
TEST_F(Models, FacesOfFewerThanThreeCornersAreSkipped)
{
    // The face of two corners stands first, so its corners must be stepped over correctly for the
    // triangle after it to be found.
    auto file = load("Mesh q { 3; 0;0;0;, 1;0;0;, 0;1;0;; 3; 2;0,1;, 3;0,1,2;, 0;; }");
    XFrame* mesh = firstMesh(file->Root());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_MeshIndices, (std::vector<uint16_t>{0, 1, 2}));

    // Both faces are empty, yet the mesh is accepted: it stays in the tree as a mesh with nothing
    // to draw.
    auto empty = load("Mesh e { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 0;, 0;; }");
    XFrame* none = firstMesh(empty->Root());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->m_IndexCount, 0);
}

TEST_F(Models, AFrameMatrixOfSixteenValuesIsMirroredInZAnyOtherSizeLeavesTheIdentity)
{
    std::string values;
    for (int i = 1; i <= 16; ++i) {
        values += std::to_string(i) + (i < 16 ? "," : ";;");
    }
    auto file = load(frameText("F", "FrameTransformMatrix { " + values + " }"));
    ASSERT_NE(file->Root()->m_Child, nullptr);
    const Matrix& m = file->Root()->m_Child->m_Matrix;
    // Entries are read row by row. In the third column 3, 7 and 15 change sign, and in the third
    // row 9 and 10 do. 11 lies in both, so its two changes cancel; 12 is kept as read. The last
    // row is the translation, so -15 is its mirrored z.
    const float expected[16] = {1, 2, -3, 4, 5, 6, -7, 8, -9, -10, 11, 12, 13, 14, -15, 16};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m(i / 4, i % 4), expected[i]) << i;
    }
    // These lists hold 15 and 17 values. load() expects success for both, so a wrong size is no
    // error for the file as a whole.
    for (const char* other : {"1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0;;", "1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1,7;;"}) {
        auto f = load(frameText("F", std::string("FrameTransformMatrix { ") + other + " }"));
        EXPECT_EQ(f->Root()->m_Child->m_Matrix, matrixIdentity()) << other;
    }
}

TEST_F(Models, FacesGoToTheirMaterialsInMaterialOrder)
{
    // Faces listed as materials 2, 0, 1, 0: the indices come grouped 0, 0, 1, 2.
    auto file = load(meshText("m",
                              {{0, 0, 1, 1, 5, 2}, {1, 0, 2, 1, 5, 0}, {2, 0, 3, 1, 5, 1}, {3, 0, 4, 1, 5, 0}},
                              {kRed, kGreen, kBlue}));
    XFrame* mesh = firstMesh(file->Root());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_SubsetCount, 3);
    // Material 0 has the faces 1 and 3, which own vertices 4 to 7 and 12 to 15: four triangles, 12
    // indices. Faces of one material keep their order in the file. The three ranges start at
    // indices 0, 12 and 18.
    EXPECT_EQ(mesh->m_Materials[0].indexCount, 12);
    EXPECT_EQ(mesh->m_Materials[1].indexCount, 6);
    EXPECT_EQ(mesh->m_Materials[2].indexCount, 6);
    EXPECT_EQ(mesh->m_MeshIndices, (std::vector<uint16_t>{4, 5, 6, 4, 6, 7, 12, 13, 14, 12, 14, 15, 8, 9, 10, 8, 10, 11,
                                                          0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(mesh->m_Materials[1].material.diffuse, (Color4{0, 1, 0, 1}));
    // The file gives no ambient colour, so the face colour serves for both, alpha included. This
    // is what makes materials visible under the ambient light the fixture sets.
    EXPECT_EQ(mesh->m_Materials[1].material.ambient, (Color4{0, 1, 0, 1}));
    // The emissive colour has three values in the file, so its alpha is 0.
    EXPECT_EQ(mesh->m_Materials[1].material.emissive, (Color4{0, 1, 0, 0}));
    EXPECT_EQ(mesh->m_Materials[1].material.power, 1.0f);
}

TEST_F(Models, AMaterialListThatDoesNotMatchPutsEveryFaceInMaterialZero)
{
    // None of these lists is treated as damage: the load succeeds and the mesh is kept whole. In
    // the last case the count promises two face indices but only one follows.
    struct Case {
        const char* what;
        std::string list;
    } cases[] = {
        {"one material", "MeshMaterialList { 1; 2; 0,0;; }"},
        {"fewer face indices than faces", "MeshMaterialList { 2; 1; 1;; }"},
        {"the face indices cut short", "MeshMaterialList { 2; 2; 1;; }"},
    };
    for (const Case& c : cases) {
        auto file = load("Mesh m { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,2,3;; " + c.list + " }");
        XFrame* mesh = firstMesh(file->Root());
        ASSERT_NE(mesh, nullptr) << c.what;
        EXPECT_EQ(mesh->m_SubsetCount, 1) << c.what;
        // Two triangles make 6 indices, so no face was lost when the list was set aside.
        EXPECT_EQ(mesh->m_Materials[0].indexCount, 6) << c.what;
    }
}

TEST_F(Models, NormalsComeFromTheFileOnlyWhenTheyMatchTheVerticesElseFromTheTriangles)
{
    // The four vertices that each case builds on. Its extra data counts only when it has exactly
    // four entries as well: the sets of 3 normals and 5 texture coordinates are passed over, and
    // the file still loads.
    const std::string quad = "4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 1; 4;0,1,2,3;;";
    struct Case {
        std::string extra;
        Vector3 normal;       // of every vertex
        // Vertex 3 is the one given u = 0.25 in the cases with coordinates, so a 0 here shows that
        // they were not taken.
        float u3;             // u of vertex 3
    } cases[] = {
        // (p1 - p0) x (p2 - p1) of (0,0,0), (1,0,0), (1,1,0) is (0, 0, 1).
        {"", {0, 0, 1}, 0},
        {"MeshNormals { 4; 0;1;0;, 0;1;0;, 0;1;0;, 0;1;0;; 1; 4;0,1,2,3;; }", {0, 1, 0}, 0},
        {"MeshNormals { 3; 0;1;0;, 0;1;0;, 0;1;0;; 1; 3;0,1,2;; }", {0, 0, 1}, 0},
        {"MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0.25;1;; }", {0, 0, 1}, 0.25f},
        {"MeshTextureCoords { 5; 0;0;, 1;0;, 1;1;, 0.25;1;, 0;0;; }", {0, 0, 1}, 0},
    };
    for (const Case& c : cases) {
        auto file = load("Mesh m { " + quad + c.extra + " }");
        XFrame* mesh = firstMesh(file->Root());
        ASSERT_NE(mesh, nullptr) << c.extra;
        for (const MeshVertex& v : mesh->m_MeshVertices) {
            EXPECT_EQ((Vector3{v.nx, v.ny, v.nz}), c.normal) << c.extra;
        }
        EXPECT_EQ(mesh->m_MeshVertices[3].u, c.u3) << c.extra;
    }
    // A vertex no triangle uses has no normal of its own: (0, 0, 1).
    auto file = load("Mesh m { 3; 0;0;0;, 0;0;1;, 0;1;0;; 1; 3;0,1,2;; }"); // normal (-1, 0, 0)
    auto lone = load("Mesh m { 4; 0;0;0;, 0;0;1;, 0;1;0;, 5;5;5;; 1; 3;0,1,2;; }");
    // The triangle's edges are (0,0,1) and (0,1,-1), whose cross product is (-1,0,0). Since this
    // differs from (0,0,1), the value checked for the unused vertex cannot have come from the
    // triangle.
    EXPECT_EQ(firstMesh(file->Root())->m_MeshVertices[0].nx, -1.0f);
    EXPECT_EQ(firstMesh(lone->Root())->m_MeshVertices[3].nz, 1.0f);
}

TEST_F(Models, FramesNestAndKeepTheirOrder)
{
    // "0;; 0;;" is the smallest mesh accepted, with no vertices and no faces; only names and order
    // matter here.
    auto file = load(frameText("Outer", "Mesh a { 0;; 0;; }\n" + frameText("Inner", "Mesh b { 0;; 0;; }") +
                                            "Mesh c { 0;; 0;; }") +
                     "Mesh top { 0;; 0;; }\nMaterial skipped { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; }");
    XFrame* root = file->Root();
    ASSERT_NE(root, nullptr);
    // The root is made by the loader and stands for the file itself; the file's top-level frames
    // and meshes hang below it.
    EXPECT_EQ(root->m_Name, "D3DFile_Root");
    XFrame* outer = root->m_Child.get();
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->m_Name, "Outer");
    ASSERT_NE(outer->m_Next, nullptr);
    EXPECT_EQ(outer->m_Next->m_Name, "top");
    EXPECT_EQ(outer->m_Next->m_Next, nullptr) << "a top-level material is no frame";
    std::vector<std::string> names;
    // Meshes and frames share one chain of siblings: a mesh is a frame node of its own, under its
    // own name, placed where it stood in the file.
    for (XFrame* f = outer->m_Child.get(); f; f = f->m_Next.get()) {
        names.push_back(f->m_Name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "Inner", "c"}));
}

// --- damaged files ------------------------------------------------------------------------------

TEST_F(Models, DamagedMeshesAreRefusedWithALogLine)
{
    // All 65536 positions are really there, so only the count can be the reason for refusal.
    // Indices are stored in 16 bits, which bounds how many vertices a mesh can address.
    std::string big = "Mesh huge { 65536;";
    for (int i = 0; i < 65536; ++i) {
        big += "0;0;0;,";
    }
    big += "; 0;; }";
    // Numbers arrive as doubles, so a vertex index must be whole as well as in range: -1 and 1.5
    // are refused like 3 of 3 vertices. Faces are counted from 0, so "face 1" is the second one. A
    // count of 400 with a single face behind it is refused as a count, before any face is named as
    // cut short.
    struct Case {
        std::string text;
        const char* why;
    } cases[] = {
        {"Mesh bad { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;; }", "names a vertex the mesh does not have"},
        {"Mesh bad { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,-1;; }", "names a vertex the mesh does not have"},
        {"Mesh bad { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,1.5;; }", "names a vertex the mesh does not have"},
        {"Mesh bad { 0;; 1; 3;0,0,0;; }", "names a vertex the mesh does not have"},
        {big, "65536 vertices, more than 65535"},
        {"Mesh bad { 4; 0;0;0;, 1;0;0;; }", "fewer positions than vertices"},
        {"Mesh bad { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3;0,1,2;; }", "face 1 is cut short"},
        {"Mesh bad { 3; 0;0;0;, 1;0;0;, 0;1;0;; 400; 3;0,1,2;; }", "face count"},
        {"Mesh bad { -1; }", "no vertex count"},
    };
    for (const Case& c : cases) {
        // The bad mesh sits inside a good frame. One bad mesh fails the whole file, so not even
        // that frame remains.
        auto file = load(frameText("F", c.text), kModelDamaged);
        EXPECT_EQ(file->Root(), nullptr) << "nothing stays loaded";
        EXPECT_NE(file->LastError().find(c.why), std::string::npos) << file->LastError();
        EXPECT_NE(logText().find(c.why), std::string::npos) << c.why;
    }
    EXPECT_NE(logText().find("model \"test.x\": mesh \"bad\": "), std::string::npos) << logText();
}

TEST_F(Models, AMeshOfExactly65535VerticesIsRead)
{
    std::string text = "Mesh big { 65535;";
    for (int i = 0; i < 65535; ++i) {
        text += "0;0;0;,";
    }
    // The face uses vertex 0 and the last two, 65534 and 65533, so the highest index the limit
    // allows has to pass through the 16-bit array unchanged.
    text += "; 1; 3;0,65534,65533;; }";
    auto file = load(text);
    ASSERT_NE(firstMesh(file->Root()), nullptr);
    EXPECT_EQ(firstMesh(file->Root())->m_MeshIndices, (std::vector<uint16_t>{0, 65534, 65533}));
}

TEST_F(Models, ASecondMaterialListIsIgnored)
{
    // If this list were used, both faces would go to material 1 and both materials would be blue.
    // If it were added to the first, the indices would double from 12 to 24.
    const std::string second = "MeshMaterialList { 2; 2; 1,1;; Material { 0;0;1;1;; 1; 0;0;0;; 0;0;0;; } "
                               "Material { 0;0;1;1;; 1; 0;0;0;; 0;0;0;; } }";
    auto file = load(meshText("m", {{0, 0, 1, 1, 5, 0}, {1, 0, 2, 1, 5, 1}}, {kRed, kGreen}, second));
    XFrame* mesh = firstMesh(file->Root());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_IndexCount, 12) << "two quads, indexed once";
    EXPECT_EQ(mesh->m_MeshIndices.size(), 12u);
    EXPECT_EQ(mesh->m_Materials[0].indexCount, 6);
    EXPECT_EQ(mesh->m_Materials[1].indexCount, 6);
    EXPECT_EQ(mesh->m_Materials[0].material.diffuse, (Color4{1, 0, 0, 1}));
}

TEST_F(Models, BinaryAndCompressedFilesAreRefusedWithALogLine)
{
    // Only filler follows the headers, so the refusals rest on the format named there.
    dir.write("Data/packed.x", std::string("xof 0303bzip0032") + std::string(40, '\x07'));
    dir.write("Data/binary.x", std::string("xof 0303bin 0032") + std::string(40, '\x01'));
    XFile file(scene);
    EXPECT_EQ(file.Load("packed.x"), kModelDamaged);
    EXPECT_EQ(file.Load("binary.x"), kModelDamaged);
    // A file that is absent has its own result, apart from one that is there but cannot be read.
    EXPECT_EQ(file.Load("absent.x"), kModelNotFound);
    const std::string text = logText();
    EXPECT_NE(text.find("model \"packed.x\": compressed .x files are not read, only the text format"), std::string::npos)
        << text;
    EXPECT_NE(text.find("model \"binary.x\": binary .x files are not read, only the text format"), std::string::npos);
    EXPECT_NE(text.find("model \"absent.x\": not found in Data"), std::string::npos);
}

TEST_F(Models, FilesAndTexturesAreLookedForInDataOnly)
{
    // Only sign.bmp exists, and it is empty; Banner.bmp is never written. Both slots still get a
    // texture object, so the names can be checked without any picture being decoded.
    dir.write("Data/sign.bmp", "");
    writeModel("m.x", meshText("m", {{0, 0, 1, 1, 5, 0}, {1, 0, 2, 1, 5, 1}},
                               {{1, 1, 1, 1, "..\\..\\etc\\sign.bmp"}, {1, 1, 1, 1, "/tmp/x/../Banner.bmp"}}));
    // A valid model next to Data, not in it. Opening it would succeed, so the "not found" below
    // shows that the search stayed inside the folder.
    dir.write("outside.x", kHeader + std::string("Mesh m { 0;; 0;; }"));
    XFile file(scene);
    // The model's own name loses its folders too: only Data/m.x is read.
    ASSERT_EQ(file.Load("..\\Elsewhere\\m.x"), 0);
    XFrame* mesh = firstMesh(file.Root());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_Materials[0].textureName, "..\\..\\etc\\sign.bmp") << "the name stays as the file gives it";
    ASSERT_NE(mesh->m_Materials[0].texture, nullptr);
    // Everything up to the last separator, slash or backslash, is dropped and the Data folder put
    // in front: "..\..\etc\sign.bmp" becomes ".\Data\sign.bmp".
    EXPECT_STREQ(mesh->m_Materials[0].texture->GetName(), ".\\Data\\sign.bmp");
    EXPECT_STREQ(mesh->m_Materials[1].texture->GetName(), ".\\Data\\Banner.bmp");
    EXPECT_EQ(file.Load("..\\outside.x"), kModelNotFound);
    // A name of dots alone finds nothing. The long name after it has 60 + 4 = 64 characters, so
    // the cut takes its last one and leaves "m." behind the folder, which does not match the
    // existing m.x.
    EXPECT_EQ(file.Load(".."), kModelNotFound);
    // The name is cut to 63 characters before its folder goes.
    EXPECT_EQ(file.Load((std::string(60, 'x') + "\\m.x").c_str()), kModelNotFound);
}

// --- textures -----------------------------------------------------------------------------------

TEST_F(Models, ReplaceTextureSwapsMatchingSlotsAndKeepsTheirNames)
{
    // One matching slot lies in a mesh inside frame A and the other in a mesh beside that frame,
    // so the search must follow both children and siblings.
    writeModel("signs.x", frameText("A", meshText("front", {{0, 0, 1, 1, 5, 0}, {1, 0, 2, 1, 5, 1}},
                                                  {{1, 1, 1, 1, "Sign.BMP"}, {1, 1, 1, 1, "wood.bmp"}})) +
                              meshText("back", {{0, 0, 1, 1, 6, 0}}, {{1, 1, 1, 1, "sign.bmp"}}));
    Model model(scene, "signs.x", 0);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    ASSERT_NE(model.GetFile(), nullptr);
    Tex* picture = scene.texManager.GetShared(".\\Data\\picture.tga", 0, 0);
    // Counted after GetShared(), so the test's own reference is included.
    const int before = picture->RefCount();

    EXPECT_EQ(model.ReplaceTexture("nothing.bmp", picture), 0);
    EXPECT_EQ(model.ReplaceTexture("SIGN.bmp", picture), 2) << "two slots in two meshes, any case";
    // The slots already hold the picture by now. Each lets go of one reference and takes one, so
    // the count stays at before + 2.
    EXPECT_EQ(model.ReplaceTexture("sign.bmp", picture), 2) << "the names stay, so it works on every draw";
    XFrame* front = firstMesh(model.GetFile()->Root());
    EXPECT_EQ(front->m_Materials[0].texture, picture);
    EXPECT_EQ(front->m_Materials[0].textureName, "Sign.BMP");
    EXPECT_NE(front->m_Materials[1].texture, picture);
    EXPECT_EQ(picture->RefCount(), before + 2) << "one reference per slot, none leaked";

    // A restore reads the file again: the file's own textures are back.
    D3DBase::InvalidateDeviceObjectsAll(scene);
    EXPECT_EQ(model.GetFile(), nullptr);
    ASSERT_TRUE(D3DBase::RestoreDeviceObjectsAll(scene));
    ASSERT_NE(model.GetFile(), nullptr);
    EXPECT_STREQ(firstMesh(model.GetFile()->Root())->m_Materials[0].texture->GetName(), ".\\Data\\Sign.BMP");
    EXPECT_EQ(picture->RefCount(), before);
    // Gives back the reference from GetShared(). It comes last because the count is still read
    // through the pointer just above.
    picture->Release();
}

TEST_F(Models, AModelWhoseFileIsMissingFailsItsSetUp)
{
    // Creating the node does not report the missing file; the failure shows when RestorePending()
    // sets it up.
    Model model(scene, "missing.x", 0);
    EXPECT_FALSE(D3DBase::RestorePending(scene));
    EXPECT_EQ(model.GetLastResult(), kModelNotFound);
    EXPECT_EQ(model.Render(), kModelNotFound) << "the node's last result";
    EXPECT_EQ(model.RenderWithMatrix(matrixIdentity()), kModelNotFound);
    // With no file loaded there are no slots to match, so the answer is 0 and not an error code.
    EXPECT_EQ(model.ReplaceTexture("sign.bmp", nullptr), 0);
    EXPECT_FALSE(model.IsVisible());
}

// --- on the screen ------------------------------------------------------------------------------

TEST_F(Models, ThreeMaterialsDrawThreeRangesInTheirColours)
{
    writeModel("three.x", meshText("m", {{-3, -1, -1, 1, 10, 0}, {-1, -1, 1, 1, 10, 1}, {1, -1, 3, 1, 10, 2}},
                                   {kRed, kGreen, kBlue}));
    Model model(scene, "three.x", 0);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    EXPECT_EQ(model.Render(), 0);
    // The quads span x from -3 to -1, -1 to 1 and 1 to 3, so -2, 0 and 2 are their centres, well
    // away from shared edges. The point at x = 4 lies past the last quad and shows the background.
    EXPECT_TRUE(gfxtest::near(pixelAt(-2, 0, 10), 0xFFFF0000, 2));
    EXPECT_TRUE(gfxtest::near(pixelAt(0, 0, 10), 0xFF00FF00, 2));
    EXPECT_TRUE(gfxtest::near(pixelAt(2, 0, 10), 0xFF0000FF, 2));
    EXPECT_EQ(pixelAt(4, 0, 10), 0xFF000000u);
}

TEST_F(Models, AHalfTransparentMaterialDrawsItsWholeMeshInTheBlendedPass)
{
    // The near mesh comes first in the file and is half transparent; the far one is opaque
    // blue. Drawn in file order the near one would hide the far one by depth alone; drawn in the
    // blended pass it lies over the blue.
    writeModel("glass.x", meshText("near", {{-2, -1, 0, 1, 4, 0}, {0, -1, 2, 1, 4, 1}},
                                   {{1, 0, 0, 0.5f, ""}, {0, 1, 0, 1, ""}}) +
                              meshText("far", {{-4, -3, 4, 3, 8, 0}}, {kBlue}));
    XFile file(scene);
    ASSERT_EQ(file.Load("glass.x"), 0);
    // One half transparent material is enough to move the whole mesh to the later pass, its opaque
    // green part included.
    EXPECT_EQ(file.Root()->m_Child->m_Pass, 1);
    EXPECT_EQ(file.Root()->m_Child->m_Next->m_Pass, 0);
    file.Render(*device);
    // Half of red's 255 and half of blue's 255 are about 128 each, 0x80; the tolerance of 3 takes
    // up rounding.
    EXPECT_TRUE(gfxtest::near(pixelAt(-1, 0, 4), 0xFF800080, 3)) << "half red over the blue";
    EXPECT_TRUE(gfxtest::near(pixelAt(1, 0, 4), 0xFF00FF00, 2)) << "the opaque material of the same mesh";
    EXPECT_TRUE(gfxtest::near(pixelAt(0, 2.5f, 8), 0xFF0000FF, 2)) << "the far mesh beside the near one";
}

TEST_F(Models, DrawingPutsTheDeviceBackAsItWas)
{
    // This model has a frame matrix, a blended material and a texture, so drawing it touches each
    // of the states compared below.
    writeModel("glass.x", frameText("Moved", "FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n" +
                                                 meshText("m", {{-1, -1, 1, 1, 5, 0}}, {{1, 0, 0, 0.5f, "a.bmp"}})));
    Model model(scene, "glass.x", 0);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    // The values set here differ from what the draw needs: another matrix and material, blending
    // off, and no texture. A state left behind by the model would therefore show.
    const Matrix world = matrixTranslation(1, 2, 3);
    const Material material{{0.1f, 0.2f, 0.3f, 0.4f}, {}, {}, {}, 2.0f};
    device->setTransform(TransformType::World, world);
    device->setMaterial(material);
    device->setRenderState(RenderState::AlphaBlendEnable, 0u);
    device->setRenderState(RenderState::SrcBlend, Blend::One);
    device->setRenderState(RenderState::DestBlend, Blend::Zero);
    device->setTexture(0, nullptr);

    EXPECT_EQ(model.RenderWithMatrix(matrixTranslation(0, 0, 1)), 0);
    EXPECT_EQ(device->transform(TransformType::World), world);
    EXPECT_EQ(device->material(), material);
    EXPECT_EQ(device->renderState(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(device->renderState(RenderState::SrcBlend), uint32_t(Blend::One));
    EXPECT_EQ(device->renderState(RenderState::DestBlend), uint32_t(Blend::Zero));
    EXPECT_EQ(device->texture(0), nullptr);
}

TEST_F(Models, AFrameMatrixMovesItsMeshes)
{
    // Translated by (0, 0, 4) in the file's right-handed z: -4 here, then +10 by the world.
    writeModel("moved.x", frameText("F", "FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 3,0,4,1;; }\n" +
                                             meshText("m", {{-1, -1, 1, 1, 0, 0}}, {kRed})));
    Model model(scene, "moved.x", 0);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    model.RenderWithMatrix(matrixTranslation(0, 0, 10));
    // The quad's centre starts at (0, 0, 0). The frame moves it to (3, 0, -4) and the world matrix
    // to (3, 0, 6).
    EXPECT_TRUE(gfxtest::near(pixelAt(3, 0, 6), 0xFFFF0000, 2));
    EXPECT_EQ(pixelAt(0, 0, 10), 0xFF000000u);
}

// The render-node sweeps set up a node that failed on every frame. A damaged or missing model
// file is read and logged once, not 30 times a second, until it changes.
TEST_F(Models, AFailedModelIsReadAndLoggedOnceUntilItsFileChanges)
{
    // Counts how often the log names the model, from the start of the test. The search goes on one
    // character after each hit, so it always moves forward and ends.
    const auto lines = [&](const std::string& name) {
        const std::string text = logText();
        size_t n = 0;
        for (size_t at = text.find("model \"" + name + "\""); at != std::string::npos;
             at = text.find("model \"" + name + "\"", at + 1))
            ++n;
        return n;
    };
    writeModel("BilBoard.x", "Mesh broken { 3; 0.0; 1.0;");
    Model damaged(scene, "BilBoard.x", 0);
    Model missing(scene, "Banner.x", 0);
    // Every sweep still reports failure, although the file is not read again: a node that failed
    // keeps the whole sweep from succeeding.
    for (int frame = 0; frame < 60; ++frame)
        EXPECT_FALSE(D3DBase::RestorePending(scene));
    EXPECT_EQ(damaged.GetLastResult(), kModelDamaged);
    EXPECT_EQ(missing.GetLastResult(), kModelNotFound);
    EXPECT_EQ(lines("BilBoard.x"), 1u) << logText();
    EXPECT_EQ(lines("Banner.x"), 1u) << logText();

    // Mended: the next sweep reads it and the node comes up.
    writeModel("BilBoard.x", frameText("A", meshText("sign", {{0, 0, 1, 1, 5, 0}}, {kRed})));
    // For the missing model, the change is that its file now exists.
    writeModel("Banner.x", frameText("B", meshText("banner", {{0, 0, 1, 1, 5, 0}}, {kGreen})));
    // No Retry() is needed here; the changed files alone make both nodes try again.
    EXPECT_TRUE(D3DBase::RestorePending(scene));
    EXPECT_NE(damaged.GetFile(), nullptr);
    EXPECT_NE(missing.GetFile(), nullptr);
    // A successful read adds no line, so the only one is still that of the first failure.
    EXPECT_EQ(lines("BilBoard.x"), 1u);
}

TEST_F(Models, ARetriedModelIsReadAgain)
{
    writeModel("BilBoard.x", "Mesh broken {");
    Model damaged(scene, "BilBoard.x", 0);
    EXPECT_FALSE(D3DBase::RestorePending(scene));
    // The second sweep leaves the unchanged file alone; without that the log would name the model
    // three times in all.
    EXPECT_FALSE(D3DBase::RestorePending(scene));
    // Clears the remembered failure, so the next sweep reads the file again even though it has not
    // changed.
    damaged.Retry(); // the scene is rebuilt
    EXPECT_FALSE(D3DBase::RestorePending(scene));
    const std::string text = logText();
    // The first and last mention are at different places only when there are at least two.
    EXPECT_NE(text.find("model \"BilBoard.x\""), text.rfind("model \"BilBoard.x\"")) << "read twice: " << text;
}
