/*
 * Loads X model files into a tree of XFrame nodes and draws that tree on the device. The parser
 * turns the bytes into a document, from which ReadFrame and ReadMesh build nodes beneath one root;
 * a mesh is a node of its own, hung under the frame whose matrix places it. Drawing walks the tree
 * twice, opaque meshes first and blended ones second. Model ties this to the device's life: it
 * loads on init and restore, drops the file on invalidate and delete, and remembers a failure so
 * that the same file is not tried again until it changes.
 */
#include "scene/model.h"

#include "foundation/globals.h"
#include "foundation/logger.h"
#include "foundation/utils.h"
#include "platform/sys/files.h"
#include "scene/scenecontext.h"
#include "scene/tex.h"
#include "scene/xparser.h"

#include <algorithm>
#include <cmath>

using namespace platform::gfx;

namespace {

constexpr size_t kNameLength = 79;        // names are kept in 80-character fields
constexpr size_t kFileNameLength = 63;    // a model's name is cut to this before its folder goes

std::string cut(std::string_view text, size_t length) { return std::string(text.substr(0, length)); }

// The application log's line about a model that could not be used.
void note(std::string_view name, std::string_view why)
{
    if (g_appLog) {
        g_appLog->write("model \"%.*s\": %.*s\n", int(name.size()), name.data(), int(why.size()), why.data());
    }
}

// Takes three floats from c; alpha is passed separately because the specular and emissive colours
// have no fourth value in the file.
Color4 color(const float* c, float alpha) { return {c[0], c[1], c[2], alpha}; }

// Appends the fan triangles of one face (c0, c(j-1), cj) to material k.
void addFace(XFrame& mesh, int k, const uint16_t* corners, uint32_t count)
{
    if (k + 1 > mesh.m_SubsetCount) {
        mesh.m_SubsetCount = k + 1;
    }
    // Corners 0 1 2 3 become the triangles 0 1 2 and 0 2 3, six indices; a face of fewer than
    // three corners adds none. Indices are only appended, so callers have to deliver faces
    // material by material, the order in which DrawFrames cuts the list up.
    for (uint32_t j = 2; j < count; ++j) {
        mesh.m_MeshIndices.push_back(corners[0]);
        mesh.m_MeshIndices.push_back(corners[j - 1]);
        mesh.m_MeshIndices.push_back(corners[j]);
        mesh.m_Materials[k].indexCount += 3;
    }
}

// Vertex normals from the triangles: each triangle's unit normal added to its corners; a sum
// shorter than 0.1 becomes (0, 0, 1).
void computeNormals(XFrame& mesh)
{
    std::vector<Vector3> sums(mesh.m_MeshVertices.size());
    auto position = [&](uint16_t i) {
        const MeshVertex& v = mesh.m_MeshVertices[i];
        return Vector3{v.x, v.y, v.z};
    };
    for (size_t t = 0; t + 2 < mesh.m_MeshIndices.size(); t += 3) {
        const uint16_t* c = &mesh.m_MeshIndices[t];
        const Vector3 p0 = position(c[0]), p1 = position(c[1]), p2 = position(c[2]);
        // Each normal is brought to length one before it is added, so large and small triangles
        // weigh the same at a shared corner.
        const Vector3 n = normalize(cross(p1 - p0, p2 - p1));
        for (int i = 0; i < 3; ++i) {
            sums[c[i]] += n;
        }
    }
    for (size_t i = 0; i < sums.size(); ++i) {
        // Opposed triangles can cancel out, and a vertex that no triangle uses keeps a zero sum;
        // neither leaves a usable direction.
        Vector3 n = length(sums[i]) < 0.1f ? Vector3{0.0f, 0.0f, 1.0f} : normalize(sums[i]);
        MeshVertex& v = mesh.m_MeshVertices[i];
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
    }
}

// n floats per vertex copied into the vertices when the object lists exactly one entry per
// vertex; false otherwise.
template <class Store>
bool copyPerVertex(const XDataObject& object, XFrame& mesh, int perVertex, Store store)
{
    XNumbers n(object);
    uint32_t count = 0;
    // Everything is checked before the first vertex is written, so a refusal leaves the mesh as it
    // was. With 100 vertices and 3 values each, at least 300 numbers have to follow the count;
    // surplus ones are ignored.
    if (!n.Whole(XFrame::kMaxVertices, count) || int(count) != mesh.m_VertexCount ||
        n.Remaining() < size_t(count) * size_t(perVertex)) {
        return false;
    }
    for (MeshVertex& v : mesh.m_MeshVertices) {
        float values[3] = {};
        for (int i = 0; i < perVertex; ++i) {
            n.Float(values[i]);
        }
        store(v, values);
    }
    return true;
}

} // namespace

// --- XFrame ----------------------------------------------------------------------------------

XFrame::XFrame(std::string_view name) : m_Name(cut(name, kNameLength)), m_Matrix(matrixIdentity()) {}

XFrame::~XFrame()
{
    for (XMaterial& slot : m_Materials) {
        // Gives back the reference the slot holds on its texture.
        if (slot.texture) {
            slot.texture->Release();
        }
    }
    // Siblings go one after another rather than each deleting the next: a long chain must not
    // deepen the stack.
    while (m_Next) {
        std::unique_ptr<XFrame> next = std::move(m_Next);
        m_Next = std::move(next->m_Next);
    }
}

// Takes ownership and adds at the end of the sibling chain, so nodes are drawn in file order. The
// walk stops at the first empty link, which is m_Child itself for a node without children.
void XFrame::AppendChild(std::unique_ptr<XFrame> child)
{
    std::unique_ptr<XFrame>* slot = &m_Child;
    while (*slot) {
        slot = &(*slot)->m_Next;
    }
    *slot = std::move(child);
}

// Covers this node, its later siblings and everything beneath them, so a call on the root reaches
// the whole model. The match is against the name written in the file, ignoring case; that name
// survives the swap, so a slot can be replaced again. A null texture empties the slot. Returns the
// number of slots changed.
int XFrame::ReplaceTexture(const char* name, Tex* texture)
{
    if (!name) {
        return 0;
    }
    int changed = 0;
    for (XFrame* frame = this; frame; frame = frame->m_Next.get()) {
        for (XMaterial& slot : frame->m_Materials) {
            if (!slot.textureName.empty() && compareNoCase(slot.textureName.c_str(), name) == 0) {
                // The new reference is taken before the old one goes: if both are the same texture
                // and the slot held the last reference, releasing first would destroy it.
                if (texture) {
                    texture->AddRef();
                }
                if (slot.texture) {
                    slot.texture->Release();
                }
                slot.texture = texture;
                ++changed;
            }
        }
        if (frame->m_Child) {
            changed += frame->m_Child->ReplaceTexture(name, texture);
        }
    }
    return changed;
}

// --- XFile -----------------------------------------------------------------------------------

Result XFile::Load(const char* name)
{
    // The old model goes first, so a failed load leaves nothing loaded rather than the previous
    // file.
    Free();
    m_LastError.clear();
    const std::string spelled = cut(name ? name : "", kFileNameLength);
    const std::string path = dataTexturePath(spelled);
    std::string bytes;
    if (path.empty() || !platform::sys::readFile(path, bytes)) {
        m_LastError = "not found in Data";
        note(spelled, m_LastError);
        return kModelNotFound;
    }
    return LoadBytes(bytes, spelled);
}

Result XFile::LoadBytes(std::string_view bytes, std::string_view name)
{
    Free();
    m_LastError.clear();
    std::unique_ptr<XDocument> doc = parseXFile(bytes, &m_LastError);
    bool ok = doc != nullptr;
    if (ok) {
        // The root keeps its identity matrix and only gathers the top-level nodes, giving drawing
        // one place to start.
        m_Root = std::make_unique<XFrame>("D3DFile_Root");
        for (const auto& object : doc->objects) {
            if (object->type == "Frame") {
                ok = ReadFrame(*doc, *object, *m_Root, 1);
            } else if (object->type == "Mesh") {
                ok = ReadMesh(*doc, *object, *m_Root);
            }
            if (!ok) {
                break;
            }
        }
    }
    if (!ok) {
        // One bad object rejects the whole file, and the part of the tree already built is
        // discarded.
        Free();
        note(name, m_LastError);
        return kModelDamaged;
    }
    return 0;
}

// The node joins its parent only after its whole subtree has been read. Until then the local
// pointer owns it, so a failure at any depth discards it. Top-level frames come in at depth 1.
bool XFile::ReadFrame(const XDocument& doc, const XDataObject& object, XFrame& parent, int depth)
{
    auto frame = std::make_unique<XFrame>(object.name);
    for (const auto& child : object.children) {
        if (child->isReference) {
            continue;
        }
        if (child->type == "Frame") {
            // The limit bounds this recursion and also that of drawing, texture replacement and
            // destruction, which go as deep as the frames nest.
            if (depth >= kXMaxDepth || !ReadFrame(doc, *child, *frame, depth + 1)) {
                return false;
            }
        } else if (child->type == "Mesh") {
            if (!ReadMesh(doc, *child, *frame)) {
                return false;
            }
        } else if (child->type == "FrameTransformMatrix" && child->numbers.size() == 16) {
            // Sixteen floats; z is mirrored for the left-handed renderer.
            Matrix& m = frame->m_Matrix;
            // The numbers run row by row: number 14 goes to row 3, column 2, the z of the
            // translation.
            for (int i = 0; i < 16; ++i) {
                m(i / 4, i % 4) = float(child->numbers[size_t(i)]);
            }
            // Mirroring flips the z parts of the other rows and the x and y parts of row 2, so a
            // translation of 5 along z becomes -5. Element (2, 2) would flip twice and therefore
            // keeps its sign.
            m(0, 2) = -m(0, 2);
            m(1, 2) = -m(1, 2);
            m(2, 0) = -m(2, 0);
            m(2, 1) = -m(2, 1);
            m(3, 2) = -m(3, 2);
        }
    }
    parent.AppendChild(std::move(frame));
    return true;
}

// Follows the order of the numbers: vertex count, positions, face count, then each face as a
// corner count and its indices. Child objects come afterwards, since normals and texture
// coordinates need the vertices and the material list needs the faces. Counts are held against the
// numbers left before they size anything. On failure the unfinished mesh is dropped and
// m_LastError says why.
bool XFile::ReadMesh(const XDocument& doc, const XDataObject& object, XFrame& parent)
{
    auto fail = [&](const std::string& why) {
        m_LastError = "mesh \"" + object.name + "\": " + why;
        return false;
    };
    auto mesh = std::make_unique<XFrame>(object.name);
    mesh->m_HasMesh = true;
    XNumbers n(object);

    uint32_t vertexCount = 0;
    if (!n.Whole(0xFFFFFFFFu, vertexCount)) {
        return fail("no vertex count");
    }
    if (vertexCount > uint32_t(XFrame::kMaxVertices)) {
        return fail(std::to_string(vertexCount) + " vertices, more than 65535");
    }
    if (n.Remaining() < size_t(vertexCount) * 3) {
        return fail("fewer positions than vertices");
    }
    mesh->m_VertexCount = int(vertexCount);
    mesh->m_MeshVertices.resize(vertexCount);
    for (MeshVertex& v : mesh->m_MeshVertices) {
        v = {};
        n.Float(v.x);
        n.Float(v.y);
        n.Float(v.z);
    }

    // The faces, their corners checked against the vertices.
    uint32_t faceCount = 0;
    // Each face takes up at least one number, its corner count, so there cannot be more faces than
    // numbers left. This also bounds the reserve below.
    if (!n.Whole(uint32_t(std::min<size_t>(n.Remaining(), 0xFFFFFFFFu)), faceCount)) {
        return fail("the face count is missing or exceeds the faces given");
    }
    std::vector<uint32_t> faceStart;
    std::vector<uint16_t> corners;
    size_t triangles = 0;
    faceStart.reserve(faceCount + 1);
    for (uint32_t f = 0; f < faceCount; ++f) {
        uint32_t count = 0;
        if (!n.Whole(uint32_t(std::min<size_t>(n.Remaining(), 0xFFFFFFFFu)), count)) {
            return fail("face " + std::to_string(f) + " is cut short");
        }
        faceStart.push_back(uint32_t(corners.size()));
        for (uint32_t c = 0; c < count; ++c) {
            uint32_t index = 0;
            // Without vertices, vertexCount - 1 would wrap to the largest unsigned value and let
            // any index through.
            if (vertexCount == 0 || !n.Whole(vertexCount - 1, index)) {
                return fail("face " + std::to_string(f) + " names a vertex the mesh does not have");
            }
            corners.push_back(uint16_t(index));
        }
        triangles += count > 2 ? count - 2 : 0;
    }
    // A closing entry lets every size be a difference: faces of 4 and 3 corners give the starts 0,
    // 4, 7 and so the sizes 4 and 3.
    faceStart.push_back(uint32_t(corners.size()));
    // data(), not [], so that a face of no corners (at the end, or when no face has any) points
    // past the corners without touching them.
    auto faceCorners = [&](uint32_t f) { return corners.data() + faceStart[f]; };
    auto faceSize = [&](uint32_t f) { return faceStart[f + 1] - faceStart[f]; };
    mesh->m_MeshIndices.reserve(triangles * 3);

    const XDataObject* materialList = nullptr;
    bool fileNormals = false;
    for (const auto& child : object.children) {
        // A child may be a reference to an object defined elsewhere; one that resolves to nothing
        // is skipped.
        const XDataObject* c = doc.Resolve(*child);
        if (!c) {
            continue;
        }
        if (c->type == "MeshMaterialList") {
            // Only the first list counts: a second one would assign the faces again.
            if (!materialList) {
                materialList = c;
            }
        } else if (c->type == "MeshNormals") {
            // One usable list of normals is enough to skip computeNormals later; a list whose
            // count differs from the vertex count is ignored.
            fileNormals |= copyPerVertex(*c, *mesh, 3, [](MeshVertex& v, const float* x) {
                v.nx = x[0];
                v.ny = x[1];
                v.nz = x[2];
            });
        } else if (c->type == "MeshTextureCoords") {
            copyPerVertex(*c, *mesh, 2, [](MeshVertex& v, const float* x) {
                v.u = x[0];
                v.v = x[1];
            });
        }
    }

    // Faces to materials: by the list when it names more than one material for every face,
    // else all to material 0.
    std::vector<uint32_t> faceMaterial;
    uint32_t materialCount = 0;
    if (materialList) {
        XNumbers m(*materialList);
        uint32_t indexCount = 0;
        // With a single material, or a list that does not match the faces, faceMaterial stays
        // empty and all faces go to slot 0.
        if (m.Whole(0xFFFFFFFFu, materialCount) && materialCount != 1 && m.Whole(0xFFFFFFFFu, indexCount) &&
            indexCount == faceCount && m.Remaining() >= faceCount) {
            faceMaterial.resize(faceCount);
            for (uint32_t& k : faceMaterial) {
                if (!m.Whole(XFrame::kMaxMaterials - 1, k)) {
                    k = XFrame::kMaxMaterials; // no material: the face is not drawn
                }
            }
        }
    }
    if (faceMaterial.empty()) {
        for (uint32_t f = 0; f < faceCount; ++f) {
            addFace(*mesh, 0, faceCorners(f), faceSize(f));
        }
    } else {
        const uint32_t used = std::min<uint32_t>(materialCount, XFrame::kMaxMaterials);
        // Going through the faces once per material groups the indices by slot, as DrawFrames
        // needs. Three triangles with materials 1, 0, 1 are stored as the second, first and third,
        // with index counts 3 and 6.
        for (uint32_t k = 0; k < used; ++k) {
            for (uint32_t f = 0; f < faceCount; ++f) {
                if (faceMaterial[f] == k) {
                    addFace(*mesh, int(k), faceCorners(f), faceSize(f));
                }
            }
        }
    }
    mesh->m_IndexCount = int(mesh->m_MeshIndices.size());
    if (materialList) {
        ReadMaterials(doc, *materialList, *mesh);
    }
    if (!fileNormals) {
        // Has to come after the index list is complete, because the triangles are taken from it.
        computeNormals(*mesh);
    }
    parent.AppendChild(std::move(mesh));
    return true;
}

// Slots are numbered by the Material objects met, so a child of another type or one that cannot be
// resolved takes no number. The index counts set by addFace are left alone.
void XFile::ReadMaterials(const XDocument& doc, const XDataObject& list, XFrame& mesh)
{
    int slot = 0;
    for (const auto& child : list.children) {
        const XDataObject* object = doc.Resolve(*child);
        if (!object || object->type != "Material") {
            continue;
        }
        if (slot >= XFrame::kMaxMaterials) {
            break;
        }
        XMaterial& material = mesh.m_Materials[slot++];
        // faceColor (4), power, specularColor (3), emissiveColor (3); missing values are 0.
        float v[11] = {};
        XNumbers n(*object);
        for (float& x : v) {
            n.Float(x);
        }
        material.material.diffuse = color(v, v[3]);
        material.material.ambient = color(v, v[3]);
        material.material.power = v[4];
        material.material.specular = color(v + 5, 0.0f);
        material.material.emissive = color(v + 8, 0.0f);
        // The pass belongs to the whole mesh: one material with an alpha of 0.5 moves all of the
        // mesh's slots to the blended pass.
        if (v[3] < 1.0f) {
            mesh.m_Pass = 1;
        }
        const XDataObject* first = object->children.empty() ? nullptr : doc.Resolve(*object->children.front());
        if (first && first->type == "TextureFilename" && !first->strings.empty()) {
            // The name is kept even when no file is found for it, so ReplaceTexture can still fill
            // the slot.
            material.textureName = cut(first->strings.front(), kNameLength);
            const std::string path = dataTexturePath(material.textureName);
            if (!path.empty()) {
                material.texture = m_Scene.texManager.GetShared(path.c_str(), 0, 0);
            }
        }
    }
}

void XFile::Render(Device& device)
{
    if (!m_Root) {
        return;
    }
    // The texture, transform, material and blend states are noted here and put back at the end, so
    // the caller's next draw does not inherit the model's.
    const std::shared_ptr<Texture> texture = device.texture(0);
    const Matrix world = device.transform(TransformType::World);
    const Material material = device.material();
    const uint32_t blend = device.renderState(RenderState::AlphaBlendEnable);
    const uint32_t source = device.renderState(RenderState::SrcBlend);
    const uint32_t dest = device.renderState(RenderState::DestBlend);

    // Opaque meshes are drawn under the caller's blend state and come first, so that the
    // translucent ones of the second pass blend over them.
    DrawFrames(device, m_Root.get(), 0);
    device.setRenderState(RenderState::AlphaBlendEnable, 1u);
    device.setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    device.setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    DrawFrames(device, m_Root.get(), 1);

    device.setRenderState(RenderState::AlphaBlendEnable, blend);
    device.setRenderState(RenderState::SrcBlend, source);
    device.setRenderState(RenderState::DestBlend, dest);
    device.setTransform(TransformType::World, world);
    device.setMaterial(material);
    device.setTexture(0, texture);
}

// Siblings are walked in a loop, children by recursion. A mesh node is drawn under the transform
// its parent frame has set, without using its own matrix; ReadMesh hangs no children beneath a
// mesh, so the two branches do not compete.
void XFile::DrawFrames(Device& device, XFrame* first, int pass)
{
    for (XFrame* frame = first; frame; frame = frame->m_Next.get()) {
        if (frame->m_HasMesh) {
            int start = 0;
            for (int k = 0; k < frame->m_SubsetCount; ++k) {
                const XMaterial& slot = frame->m_Materials[k];
                if (slot.indexCount > 0 && frame->m_Pass == pass) {
                    if (slot.texture) {
                        device.setTexture(0, slot.texture->GetSurfaceAddRef());
                    }
                    device.setMaterial(slot.material);
                    device.setTextureStageState(0, TextureStageState::AddressU, TextureAddress::Wrap);
                    device.setTextureStageState(0, TextureStageState::AddressV, TextureAddress::Wrap);
                    device.drawIndexedPrimitive(PrimitiveType::TriangleList, fvf::Mesh, frame->m_MeshVertices.data(),
                                                uint32_t(frame->m_VertexCount), frame->m_MeshIndices.data() + start,
                                                uint32_t(slot.indexCount));
                }
                // Advances for slots that are not drawn too, since start is the sum of the earlier
                // counts: with counts 3 and 6, slot 1 starts at index 3.
                start += slot.indexCount;
            }
        } else if (frame->m_Child) {
            const Matrix saved = device.transform(TransformType::World);
            // The frame's own matrix applies first and the inherited one after it. The inherited
            // one is put back after the children, so the next sibling starts from it again.
            device.setTransform(TransformType::World, frame->m_Matrix * saved);
            DrawFrames(device, frame->m_Child.get(), pass);
            device.setTransform(TransformType::World, saved);
        }
    }
}

// --- Model -----------------------------------------------------------------------------------

Model::Model(SceneContext& scene, const char* fileName, uint8_t flags)
    : D3DBase(scene), m_FileName(fileName ? fileName : ""), m_Flags(flags)
{
    Hide();
}

Model::~Model() = default;

// Path, size and write time together stand for the file's state. When no path is found the stamp
// stays blank, so a file that is still missing equals its earlier stamp, and one that has since
// appeared does not.
Model::FileStamp Model::Stamp() const
{
    FileStamp stamp;
    const std::string spelled = dataTexturePath(cut(m_FileName, kFileNameLength));
    if (!spelled.empty()) {
        stamp.path = platform::sys::resolvePath(spelled);
        stamp.size = platform::sys::fileSize(stamp.path);
        platform::sys::fileModifiedTime(stamp.path, stamp.written);
    }
    return stamp;
}

D3DBase::Result Model::Load()
{
    m_File.reset();
    // Taken before the file is read: if it changes during a load that fails, the remembered stamp
    // is the older one and the next Load tries again.
    FileStamp stamp = Stamp();
    if (m_Failed && m_Failed->stamp == stamp) {
        return m_Failed->result; // the same file failed before and was said so then
    }
    m_Failed.reset();
    auto file = std::make_unique<XFile>(m_Scene);
    const Result result = file->Load(m_FileName.c_str());
    if (result == 0) {
        m_File = std::move(file);
    } else {
        m_Failed = Failure{std::move(stamp), result};
    }
    return result;
}

D3DBase::Result Model::InitDeviceObjects() { return Load(); }

D3DBase::Result Model::RestoreDeviceObjects() { return Load(); }

D3DBase::Result Model::InvalidateDeviceObjects()
{
    // Only the loaded file goes. m_Failed stays, so restoring the device does not log the same bad
    // file again.
    m_File.reset();
    return 0;
}

D3DBase::Result Model::DeleteDeviceObjects()
{
    m_File.reset();
    return 0;
}

D3DBase::Result Model::Render()
{
    if (!m_File) {
        // With nothing loaded the last result is passed on, while a loaded model without a device
        // counts as success; RenderWithMatrix answers the same way.
        return m_LastResult;
    }
    if (m_Scene.renderDevice) {
        m_File->Render(*m_Scene.renderDevice);
    }
    return 0;
}

D3DBase::Result Model::RenderWithMatrix(const Matrix& world)
{
    if (!m_File || !m_Scene.renderDevice) {
        return m_File ? 0 : m_LastResult;
    }
    Device& device = *m_Scene.renderDevice;
    const Matrix saved = device.transform(TransformType::World);
    device.setTransform(TransformType::World, world);
    m_File->Render(device);
    // XFile::Render puts back the matrix it found, which is the one set here, so the caller's has
    // to be restored separately.
    device.setTransform(TransformType::World, saved);
    return 0;
}

// Works on the loaded tree only: a later Load takes the textures named in the file again, so the
// swap then has to be repeated. Returns 0 when nothing is loaded.
int Model::ReplaceTexture(const char* name, Tex* texture)
{
    XFrame* root = m_File ? m_File->Root() : nullptr;
    return root ? root->ReplaceTexture(name, texture) : 0;
}
