#pragma once
// Static mesh models from ".x" files (the text form, read by scene/xparser.h): the roadside sign
// models "BilBoard.x" and "Banner.x", whose pictures the course replaces by texture name, and the
// title model "dnvtitle.x".
//
// A model file becomes a tree of XFrame objects under a root frame "D3DFile_Root": frames carry
// a transform and children; meshes carry vertices, 16-bit triangle indices grouped by material,
// and up to 16 materials, each with an optional texture from the scene's cache. A file is looked
// for in the Data folder only, by the last component of its name; a material's texture name is
// looked for there too (scene/tex.h dataTexturePath), so no name in a file leads elsewhere.
//
// What a loaded file promises: every index names one of its mesh's vertices, a mesh has at most
// 65535 vertices, and each material's index range lies inside the mesh's index array. A file
// that breaks the first two is refused (with a line in the application log); a second material
// list in one mesh is ignored.
//
// GUI thread only.

#include "platform/gfx/device.h"
#include "platform/gfx/matrix.h"
#include "scene/d3dbase.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SceneContext;
class Tex;
struct XDataObject;
struct XDocument;

// A vertex of a model mesh (vertex format fvf::Mesh, 0x112).
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 32);

// One material slot of a mesh.
struct XMaterial {
    platform::gfx::Material material;
    std::string textureName; // as the file names it, at most 79 characters
    Tex* texture = nullptr;  // counted, or none
    int indexCount = 0;      // indices of this material (three per triangle)
};

class XFrame {
public:
    static constexpr int kMaxMaterials = 16;
    static constexpr int kMaxVertices = 65535;

    explicit XFrame(std::string_view name);
    // Releases the textures; deletes the children and the following siblings.
    ~XFrame();
    XFrame(const XFrame&) = delete;
    XFrame& operator=(const XFrame&) = delete;

    // In this frame, its children and its following siblings: every material slot whose texture
    // name equals the name (ignoring case) takes the texture (with a reference of its own) and
    // keeps its name, so the same replacement can be made again. Returns the slots changed.
    int ReplaceTexture(const char* name, Tex* texture);
    // Appends a frame at the end of the child chain.
    void AppendChild(std::unique_ptr<XFrame> child);

    std::string m_Name; // at most 79 characters
    std::unique_ptr<XFrame> m_Next;
    std::unique_ptr<XFrame> m_Child;
    platform::gfx::Matrix m_Matrix;
    bool m_HasMesh = false;
    int m_VertexCount = 0;
    std::vector<MeshVertex> m_MeshVertices;
    int m_IndexCount = 0;
    std::vector<uint16_t> m_MeshIndices; // grouped by material, slot 0 first
    int m_SubsetCount = 0;               // highest material used + 1
    XMaterial m_Materials[kMaxMaterials];
    int m_Pass = 0; // 1: some material is partly transparent, the mesh draws in the blended pass
};

class XFile {
public:
    explicit XFile(SceneContext& scene) : m_Scene(scene) {}
    ~XFile() { Free(); }
    XFile(const XFile&) = delete;
    XFile& operator=(const XFile&) = delete;

    // Reads ".\Data\" + the last component of the name (cut to 63 characters first). 0, or
    // kModelNotFound when it cannot be read, or kModelDamaged when it is not a usable text ".x"
    // file (the reason goes to the application log). A failed load leaves nothing loaded.
    platform::gfx::Result Load(const char* name);
    // The same from the file's bytes (the name only labels the log line).
    platform::gfx::Result LoadBytes(std::string_view bytes, std::string_view name);
    // Draws the tree in two passes (opaque meshes, then blended ones) and puts back the device's
    // stage-0 texture, world transform, material and blending states.
    void Render(platform::gfx::Device& device);
    void Free() { m_Root.reset(); }

    XFrame* Root() const { return m_Root.get(); }
    // Why the last load failed (empty after a success).
    const std::string& LastError() const { return m_LastError; }

private:
    bool ReadFrame(const XDocument& doc, const XDataObject& object, XFrame& parent, int depth);
    bool ReadMesh(const XDocument& doc, const XDataObject& object, XFrame& parent);
    void ReadMaterials(const XDocument& doc, const XDataObject& list, XFrame& mesh);
    void DrawFrames(platform::gfx::Device& device, XFrame* first, int pass);

    SceneContext& m_Scene;
    std::unique_ptr<XFrame> m_Root;
    std::string m_LastError;
};

// Load results besides 0.
inline constexpr platform::gfx::Result kModelNotFound = int32_t(0x80070002);
inline constexpr platform::gfx::Result kModelDamaged = int32_t(0x8007000D);

class Model : public D3DBase {
public:
    // A model of the file (looked for in Data); the flag is kept and not used. Starts hidden.
    Model(SceneContext& scene, const char* fileName, uint8_t flags);
    ~Model() override;

    // Both (re)load the file, so textures replaced before are the file's own again; the load's
    // result. A file that failed (missing or damaged) is not read again, nor its failure logged
    // again, while it stays as it was: the node keeps answering with that failure, though the
    // render-node sweeps ask on every frame. A change to the file (written, replaced, removed)
    // or Retry lets the next call read it.
    Result InitDeviceObjects() override;
    Result RestoreDeviceObjects() override;
    // Both drop the loaded file; 0.
    Result InvalidateDeviceObjects() override;
    Result DeleteDeviceObjects() override;
    // Draws the model with the device's world transform; without a loaded file, the node's last
    // result.
    Result Render() override;
    // Draws the model with that world transform, then puts the previous one back.
    Result RenderWithMatrix(const platform::gfx::Matrix& world);
    // Forgets a failed load, so the next set-up reads the file again (the scene is being rebuilt).
    void Retry() { m_Failed.reset(); }
    // XFrame::ReplaceTexture on the loaded tree; 0 without one.
    int ReplaceTexture(const char* name, Tex* texture);

    const std::string& GetFileName() const { return m_FileName; }
    XFile* GetFile() const { return m_File.get(); }
    uint8_t GetFlags() const { return m_Flags; }

private:
    Result Load();

    // What the file was when a load failed: its place in Data, size and last write.
    struct FileStamp {
        std::string path; // empty: not found
        int64_t size = -1;
        std::time_t written = 0;
        bool operator==(const FileStamp&) const = default;
    };
    struct Failure {
        FileStamp stamp;
        Result result = 0;
    };
    FileStamp Stamp() const;

    std::string m_FileName;
    uint8_t m_Flags;
    std::unique_ptr<XFile> m_File;
    std::optional<Failure> m_Failed;
};
