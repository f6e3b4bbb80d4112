/*
 * Generates the default 3D models as text and the pictures they are covered with, then writes both
 * to a folder. A model function fills a Mesh with flat quads, directly or through box, and xFile
 * turns the mesh and its list of materials into the text of a .x file. The pictures are drawn
 * separately and tied to the models by file name alone, so a name in a material must match one in
 * writeModels. Quads choose a material by its position in the list given to xFile, so reordering
 * that list recolours the model.
 */
#include "mediagen/media/models.h"

#include "foundation/utils.h"
#include "mediagen/media/draw.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace mediagen {
namespace {

// --- pictures ------------------------------------------------------------------------------------

uint32_t argb(int r, int g, int b, int a = 255)
{
    // Clamping keeps a value out of its neighbour's bits: 300 is 0x12C, and its top bit would
    // otherwise land in the next channel.
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Mixes each channel, alpha included, from a at t = 0 to b at t = 1, rounding to the nearest step:
// 95 and 190 at 0.5 give 142.5, stored as 143. A t outside that range is caught by the clamp in
// argb.
uint32_t blend(uint32_t a, uint32_t b, float t)
{
    auto ch = [&](int shift) {
        const float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
        return int(std::lround(x + (y - x) * t));
    };
    return argb(ch(16), ch(8), ch(0), ch(24));
}

Picture blank(int width, int height, uint32_t colour)
{
    return {width, height, std::vector<uint32_t>(size_t(width) * size_t(height), colour)};
}

// --- models ----------------------------------------------------------------------------------------

struct Vec {
    float x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Material {
    float r, g, b, a;
    float power;
    float specular; // grey
    std::string texture;
};

// Faces share no vertices: each quad adds four of its own, so a corner where several faces meet
// can carry a different normal and texture position for each. faces and faceMaterials run in
// parallel, one material index per face, and must grow together.
struct Mesh {
    struct Vertex {
        Vec p, n;
        float u, v;
    };
    std::vector<Vertex> vertices;
    std::vector<std::vector<int>> faces;
    std::vector<int> faceMaterials;

    // A flat quad with its outward normal; corners a, b, c, d go round it with the texture
    // coordinates given. It is wound as a front face for the scene's camera, which mirrors x:
    // (b - a) x (c - a) points away from the normal.
    void quad(Vec a, Vec b, Vec c, Vec d, Vec normal, const float (&uv)[4][2], int material)
    {
        Vec corners[4] = {a, b, c, d};
        int order[4] = {0, 1, 2, 3};
        // Swapping the second and fourth corners reverses the direction round the quad and keeps
        // the first in place. For the -z face of a box of width w and height h the cross product
        // is (0, 0, -wh), its dot with the normal is positive, and the order becomes 0, 3, 2, 1.
        // The +z face has the same cross product but the opposite normal, so it stays. Corners a,
        // b and c must not lie on one line, or the test has no direction to go by.
        if (dot(cross(b - a, c - a), normal) > 0.0f) {
            std::swap(order[1], order[3]);
        }
        std::vector<int> face;
        for (int i : order) {
            // The index is taken before the push, so it names the vertex about to be added.
            // Position and texture coordinates are both looked up by the original corner number,
            // so the picture stays put when the winding is reversed.
            face.push_back(int(vertices.size()));
            vertices.push_back({corners[i], normal, uv[i][0], uv[i][1]});
        }
        faces.push_back(face);
        faceMaterials.push_back(material);
    }

    // An axis-aligned box; the face toward -z may take its own material and picture.
    void box(Vec lo, Vec hi, int material, int frontMaterial = -1, const float (*frontUv)[4][2] = nullptr)
    {
        // Used for the faces that get no coordinates of their own: the whole picture once,
        // whatever the size of the face.
        static const float whole[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
        // The normals are fixed per face, so lo must be the smaller corner on each axis. A frontUv
        // has to follow this corner order: top at x0, top at x1, bottom at x1, bottom at x0. A
        // negative frontMaterial means the front looks like the rest.
        quad({x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}, {0, 0, -1}, frontUv ? *frontUv : whole,
             frontMaterial >= 0 ? frontMaterial : material);
        quad({x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}, {x0, y0, z1}, {0, 0, 1}, whole, material);
        quad({x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}, {x0, y0, z0}, {-1, 0, 0}, whole, material);
        quad({x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {x1, y0, z0}, {1, 0, 0}, whole, material);
        quad({x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, {0, 1, 0}, whole, material);
        quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {0, -1, 0}, whole, material);
    }
};

std::string num(float v)
{
    char text[32];
    // Six significant digits hide the rounding of floats: 0.1f, a little more than 0.1 when
    // widened to double, prints as 0.1.
    std::snprintf(text, sizeof text, "%.6g", double(v));
    return text;
}

// Each number carries its own closing semicolon, so (1, 2, 3) gives "1;2;3;". Callers then add a
// comma between items or one more semicolon after the last.
std::string triple(Vec v) { return num(v.x) + ";" + num(v.y) + ";" + num(v.z) + ";"; }

// The faces as a .x list: "4;a,b,c,d;," ... ending ";;".
std::string faceList(const Mesh& mesh)
{
    // Since quad numbers its vertices as it adds them, face 0 comes out as "4;0,1,2,3;" and face 1
    // as "4;4,5,6,7;". The winding therefore lies in the order of the vertices, not in the
    // indices.
    std::string s = std::to_string(mesh.faces.size()) + ";\n";
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        s += "  " + std::to_string(mesh.faces[f].size()) + ";";
        for (size_t i = 0; i < mesh.faces[f].size(); ++i) {
            s += std::to_string(mesh.faces[f][i]) + (i + 1 < mesh.faces[f].size() ? "," : "");
        }
        s += f + 1 < mesh.faces.size() ? ";,\n" : ";;\n";
    }
    return s;
}

std::string xFile(const std::string& comment, const std::string& name, const Mesh& mesh,
                  const std::vector<Material>& materials)
{
    // The signature has to be the very first thing in the file, so the comment goes after it. The
    // comment must be a single line, as only its start is marked.
    std::string s = "xof 0303txt 0032\n// " + comment + "\n\n";
    // An identity matrix, so the vertices are used in the coordinates the model functions gave
    // them.
    s += "Frame " + name + " {\n FrameTransformMatrix {\n  1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;;\n }\n";
    s += " Mesh " + name + "Mesh {\n  " + std::to_string(mesh.vertices.size()) + ";\n";
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        s += "  " + triple(mesh.vertices[i].p) + (i + 1 < mesh.vertices.size() ? ",\n" : ";\n");
    }
    s += "  " + faceList(mesh);
    s += "  MeshNormals {\n   " + std::to_string(mesh.vertices.size()) + ";\n";
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        s += "   " + triple(mesh.vertices[i].n) + (i + 1 < mesh.vertices.size() ? ",\n" : ";\n");
    }
    // Normals have a face list of their own in this format. There is one normal per vertex in the
    // same order, so the list of the mesh serves again unchanged.
    s += "   " + faceList(mesh) + "  }\n";
    s += "  MeshTextureCoords {\n   " + std::to_string(mesh.vertices.size()) + ";\n";
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        s += "   " + num(mesh.vertices[i].u) + ";" + num(mesh.vertices[i].v) + ";" +
             (i + 1 < mesh.vertices.size() ? ",\n" : ";\n");
    }
    s += "  }\n";
    // Two counts come first, materials and then faces, followed by one material index per face.
    // The Material blocks after them are numbered from 0 in the order of the vector.
    s += "  MeshMaterialList {\n   " + std::to_string(materials.size()) + ";\n   " +
         std::to_string(mesh.faces.size()) + ";\n   ";
    for (size_t f = 0; f < mesh.faceMaterials.size(); ++f) {
        s += std::to_string(mesh.faceMaterials[f]) + (f + 1 < mesh.faceMaterials.size() ? "," : ";;\n");
    }
    for (const Material& m : materials) {
        s += "   Material {\n    " + num(m.r) + ";" + num(m.g) + ";" + num(m.b) + ";" + num(m.a) + ";;\n    " +
             num(m.power) + ";\n    " + num(m.specular) + ";" + num(m.specular) + ";" + num(m.specular) +
             ";;\n    0.0;0.0;0.0;;\n";
        // A material without a texture name gets no TextureFilename block at all, rather than one
        // with an empty name.
        if (!m.texture.empty()) {
            s += "    TextureFilename { \"" + m.texture + "\"; }\n";
        }
        s += "   }\n";
    }
    s += "  }\n }\n}\n";
    return s;
}

// A picture seen on a face toward -z: the scene's camera mirrors x, so the picture's left edge
// (u 0) goes at +x to read from left to right.
const float kFrontPicture[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};

} // namespace

// --- the models ------------------------------------------------------------------------------------

std::string billboardModel()
{
    Mesh mesh;
    // Material 0: the sign picture on the panel's front; 1: the metal of the rest.
    mesh.box({-2.0f, 2.0f, 0.0f}, {2.0f, 4.0f, 0.1f}, 1, 0, &kFrontPicture);
    // The posts end at y = 2, where the panel begins, and start at z = 0.02, slightly behind the
    // panel's front at z = 0.
    for (float x : {-1.5f, 1.5f}) {
        mesh.box({x - 0.08f, 0.0f, 0.02f}, {x + 0.08f, 2.0f, 0.1f}, 1);
    }
    return xFile("Roadside billboard: a 4 x 2 m panel on two posts, facing the oncoming rider.", "BilBoard", mesh,
                 {{1, 1, 1, 1, 1, 0, "sign.bmp"}, {0.7f, 0.7f, 0.72f, 1, 1, 0, "signpost.bmp"}});
}

std::string bannerModel()
{
    Mesh mesh;
    // Material 0: the banner picture across the road; 1: posts and the banner's back and edges.
    mesh.box({-4.4f, 4.0f, 0.0f}, {4.4f, 5.1f, 0.05f}, 1, 0, &kFrontPicture);
    // The posts rise to 5.3, above the banner's top edge at 5.1, and are deeper than the banner
    // both in front and behind.
    for (float x : {-4.6f, 4.6f}) {
        mesh.box({x - 0.12f, 0.0f, -0.1f}, {x + 0.12f, 5.3f, 0.14f}, 1);
    }
    return xFile("Banner across the road: 8.8 x 1.1 m between two posts 5.3 m high.", "Banner", mesh,
                 {{1, 1, 1, 1, 1, 0, "Banner.bmp"}, {0.7f, 0.7f, 0.72f, 1, 1, 0, "signpost.bmp"}});
}

std::string titleModel()
{
    // Turned by the title screen (yaw -90, roll 270 degrees), model +z reads to the right of the
    // screen, +x runs down it and -y comes toward the viewer, who looks at model (2.8, 0, 3).
    const std::string title = "DYNAVOR";
    const float cell = 0.17f;
    const float top = 3.6f;                                     // model x of the letters' tops
    // Half the width of the text is taken off 3, so the title is centred on the z the viewer looks
    // at, whatever its length.
    const float left = 3.0f - float(draw::blockTextWidth(title, 1)) * cell / 2.0f; // model z of their left
    const float front = -0.35f, back = 0.0f;                    // model y of fronts and backs
    Mesh mesh;
    for (size_t i = 0; i < title.size(); ++i) {
        for (int row = 0; row < draw::kBlockGlyphHeight; ++row) {
            // One block per run of cells in the row.
            for (int col = 0; col < draw::kBlockGlyphWidth;) {
                if (!draw::blockCell(title[i], col, row)) {
                    ++col;
                    continue;
                }
                // end stops one past the last filled cell: filled columns 1 to 3 give col 1 and
                // end 4, a single block three cells wide. Joining them avoids hidden walls between
                // neighbours in a row.
                int end = col;
                while (end < draw::kBlockGlyphWidth && draw::blockCell(title[i], end, row)) {
                    ++end;
                }
                const float z0 = left + float(int(i) * draw::kBlockAdvance + col) * cell;
                const float z1 = left + float(int(i) * draw::kBlockAdvance + end) * cell;
                const float x0 = top + float(row) * cell, x1 = x0 + cell;
                const float whole[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                // Front (toward -y) in gold, the other faces darker.
                mesh.quad({x0, front, z0}, {x0, front, z1}, {x1, front, z1}, {x1, front, z0}, {0, -1, 0}, whole, 0);
                mesh.quad({x0, back, z0}, {x0, back, z1}, {x1, back, z1}, {x1, back, z0}, {0, 1, 0}, whole, 1);
                // The remaining four quads close the block's sides. On the screen -x is up, so the
                // x0 face is the top of the block and the x1 face its underside.
                mesh.quad({x0, front, z0}, {x0, back, z0}, {x0, back, z1}, {x0, front, z1}, {-1, 0, 0}, whole, 1);
                mesh.quad({x1, front, z0}, {x1, back, z0}, {x1, back, z1}, {x1, front, z1}, {1, 0, 0}, whole, 1);
                mesh.quad({x0, front, z0}, {x0, back, z0}, {x1, back, z0}, {x1, front, z0}, {0, 0, -1}, whole, 1);
                mesh.quad({x0, front, z1}, {x0, back, z1}, {x1, back, z1}, {x1, front, z1}, {0, 0, 1}, whole, 1);
                col = end;
            }
        }
    }
    // Both materials name the same picture and differ in colour and shine, so gold and dark faces
    // need just one texture file.
    return xFile("The program's name in block letters for the title screen.", "Title", mesh,
                 {{1.0f, 0.78f, 0.25f, 1, 24, 0.7f, "dnvtitle.bmp"}, {0.75f, 0.38f, 0.1f, 1, 8, 0.2f, "dnvtitle.bmp"}});
}

// --- the pictures ----------------------------------------------------------------------------------

Picture signPicture()
{
    Picture p = blank(256, 128, argb(255, 255, 255));
    const uint32_t skyTop = argb(40, 110, 210), skyLow = argb(150, 205, 245);
    // The sky begins at pixel 6 and the frame below covers pixels 0 to 4, which leaves a white
    // line one pixel wide at 5. From row 84 down the panel stays white behind the second text.
    for (int y = 6; y < 84; ++y) {
        for (int x = 6; x < 250; ++x) {
            p.at(x, y) = blend(skyTop, skyLow, float(y - 6) / 78.0f);
        }
    }
    draw::blockTextCentred(p, "RIDE", 14, 8, argb(215, 30, 30));
    draw::blockTextCentred(p, "DYNAVOR 3D", 94, 3, argb(20, 40, 120));
    // A dark blue frame round it all.
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (x < 5 || y < 5 || x >= p.width - 5 || y >= p.height - 5) {
                p.at(x, y) = argb(20, 40, 120);
            }
        }
    }
    return p;
}

Picture bannerPicture(const std::string& text)
{
    Picture p = blank(512, 64, argb(200, 20, 25));
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // Chequered ends, eight-pixel squares, four columns each.
            const int fromEdge = std::min(x, p.width - 1 - x);
            // This test comes before the stripes, so the yellow lines stop at the chequered ends.
            // The squares are counted from the left edge throughout: on row 0, x = 0 is dark and x
            // = 511, in square 63, is light.
            if (fromEdge < 32) {
                p.at(x, y) = ((x / 8 + y / 8) % 2) ? argb(250, 250, 250) : argb(15, 15, 15);
            } else if (y < 3 || y >= p.height - 3) {
                p.at(x, y) = argb(250, 210, 40);
            }
        }
    }
    draw::blockTextCentred(p, text, 11, 6, argb(255, 255, 255));
    return p;
}

Picture signpostPicture()
{
    Picture p = blank(16, 16, 0);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // Half a cosine wave across the width: sheen falls from 1 at x = 0 to about 0 at x =
            // 15, so the metal goes from light to dark. It does not depend on y.
            const float sheen = 0.5f + 0.5f * std::cos(float(x) / 15.0f * 3.14159f);
            p.at(x, y) = blend(argb(95, 98, 105), argb(190, 195, 200), sheen);
        }
    }
    return p;
}

Picture titlePicture()
{
    Picture p = blank(64, 64, 0);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // x + y is constant along a diagonal, which makes the bands slant. The blend is 1 at
            // both t = 0 and t = 1 and lowest halfway, so the wrap from 63 back to 0 leaves no
            // seam.
            const float t = float((x + y) % 64) / 63.0f;
            p.at(x, y) = blend(argb(255, 252, 240), argb(238, 230, 210), std::fabs(t - 0.5f) * 2.0f);
        }
    }
    return p;
}

Picture bikeMarker()
{
    Picture p = blank(32, 64, 0);
    struct Seg {
        float x0, y0, x1, y1;
    };
    // A cyclist riding to the right with the wheels' bottoms on row 31 (the picture's middle).
    const Seg bike[] = {{8, 25, 15, 25},  {15, 25, 13, 17}, {13, 17, 8, 25},  {13, 17, 22, 17},
                        {22, 17, 15, 25}, {22, 17, 24, 25}, {22, 17, 21, 14}, {12, 16, 15, 16}};
    const Seg rider[] = {{14, 16, 19, 8}, {19, 8, 23, 14}, {14, 16, 17, 20}, {17, 20, 15, 25}};
    auto segmentDistance = [](const Seg& s, float x, float y) {
        const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
        // t is how far along the segment the nearest point lies. Clamping it keeps that point
        // between the ends: from (4, 25) to the segment (8, 25) to (15, 25) t is -0.57, becomes 0,
        // and the distance is 4. A segment of zero length would divide by zero, so the tables must
        // hold none.
        float t = ((x - s.x0) * dx + (y - s.y0) * dy) / (dx * dx + dy * dy);
        t = std::clamp(t, 0.0f, 1.0f);
        return std::hypot(x - (s.x0 + t * dx), y - (s.y0 + t * dy));
    };
    auto inside = [&](float x, float y) {
        for (float cx : {8.0f, 24.0f}) {
            // A ring: points between 4.5 and 6.5 from the hub.
            if (std::fabs(std::hypot(x - cx, y - 25.0f) - 5.5f) < 1.0f) {
                return true; // wheels
            }
        }
        if (std::hypot(x - 21.0f, y - 5.0f) < 2.6f) {
            return true; // head
        }
        for (const Seg& s : bike) {
            if (segmentDistance(s, x, y) < 0.8f) {
                return true;
            }
        }
        for (const Seg& s : rider) {
            if (segmentDistance(s, x, y) < 1.4f) {
                return true;
            }
        }
        return false;
    };
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (inside(float(x) + 0.5f, float(y) + 0.5f)) {
                p.at(x, y) = argb(255, 255, 255);
            }
        }
    }
    // A dark outline keeps the figure readable on any colour.
    Picture outlined = p;
    // Reads p and writes to the copy, so fresh outline pixels are not taken for the figure and the
    // outline stays one pixel thick. The figure is drawn in rows 0 to 31, so the outline cannot
    // reach below row 32.
    for (int y = 0; y < 34; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (p.at(x, y) != 0) {
                continue;
            }
            for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && nx < 32 && ny >= 0 && ny < 64 && p.at(nx, ny) != 0) {
                    outlined.at(x, y) = argb(0, 0, 0, 230);
                }
            }
        }
    }
    return outlined;
}

bool writeModels(const std::string& folder, std::vector<std::string>* written, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error) {
            *error = "cannot write " + what;
        }
        return false;
    };
    auto note = [&](const std::string& path) {
        if (written) {
            written->push_back(path);
        }
    };
    if (!platform::sys::makeDirectory(folder)) {
        return fail(folder);
    }
    // The texts are all built before the first file is written. A path goes into `written` after
    // its own write succeeded, so after a failure the list still matches what was written.
    const struct {
        const char* name;
        std::string text;
    } models[] = {{"BilBoard.x", billboardModel()}, {"Banner.x", bannerModel()}, {"dnvtitle.x", titleModel()}};
    for (const auto& m : models) {
        const std::string path = platform::sys::joinPath(folder, m.name);
        if (!platform::sys::writeFileAtomic(path, m.text)) {
            return fail(path);
        }
        note(path);
    }
    // The models refer to sign.bmp, Banner.bmp, signpost.bmp and dnvtitle.bmp by these exact
    // names; rename one here and its material must change too.
    const struct {
        const char* name;
        Picture picture;
    } pictures[] = {{"sign.bmp", signPicture()},
                    {"Banner.bmp", bannerPicture("DYNAVOR 3D")},
                    // The pictures the course puts on the banners across the start and the finish.
                    {"Start.bmp", bannerPicture("START")},
                    {"Finish.bmp", bannerPicture("FINISH")},
                    {"signpost.bmp", signpostPicture()},
                    {"dnvtitle.bmp", titlePicture()}};
    for (const auto& p : pictures) {
        const std::string path = platform::sys::joinPath(folder, p.name);
        if (!writeBmp(path, p.picture.width, p.picture.height, p.picture.pixels.data())) {
            return fail(path);
        }
        note(path);
    }
    const std::string marker = platform::sys::joinPath(folder, "smalbike.dds");
    if (!writeDds(marker, bikeMarker())) {
        return fail(marker);
    }
    note(marker);
    return true;
}

} // namespace mediagen
