/*
 * Loads textures from files on disk and keeps them in two lists, one shared by name and one
 * private to each request. A texture remembers its name apart from its surface, so a surface can
 * be dropped and loaded again without the holder's pointer changing. Naming a texture loads it at
 * once when the scene has a device; otherwise the load waits until SetDevice walks both lists.
 * Files pass through a search by extension, a decoder chosen from the bytes and the device, which
 * makes the surface.
 */
#include "scene/tex.h"

#include "foundation/utils.h"
#include "platform/gfx/image.h"
#include "platform/sys/files.h"
#include "scene/scenecontext.h"

#include <cstring>

namespace {

// The position of the extension's "." in a path: after the last folder separator, or the
// path's length when its last component has none.
size_t extensionPosition(const std::string& path)
{
    // stripExtension works on the string it is given, so it gets a copy. For "road.bmp" the result
    // is 4, for "road" it is also 4, the whole length.
    std::string base = path;
    int dot = stripExtension(base);
    return dot < 0 ? path.size() : size_t(dot);
}

} // namespace

// --- Tex -------------------------------------------------------------------------------------

Tex::Tex(TexManager& cache, bool isPrivate) : TList<Tex>::Node(this), m_Cache(cache), m_Private(isPrivate) {}

platform::gfx::Device* Tex::Device() const { return m_Cache.GetDevice(); }

Tex::~Tex()
{
    ReleaseSurface();
    // Leaving the list here is what lets the cache's destructor delete the head until the list is
    // empty.
    remove();
}

void Tex::AddRef()
{
    if (!m_Uncounted) {
        Ref::AddRef();
    }
}

int Tex::Release()
{
    // The cache's empty texture is handed out without a reference and lives as long as the cache.
    return m_Uncounted ? 1 : Ref::Release();
}

bool Tex::SetName(const char* name, int mipLevels, int32_t format)
{
    ReleaseSurface();
    m_Name.clear();
    m_Ext = 0;
    if (!name) {
        return false;
    }
    m_Format = format;
    // -1 stands for no particular count, and LoadBytes hands it to the device as 0.
    m_MipLevels = mipLevels <= 0 ? -1 : mipLevels;
    m_Name = name;
    m_Ext = extensionPosition(m_Name);
    // Without a device this counts as success, since the name is enough for a later Load.
    return Device() ? Load() : true;
}

bool Tex::Load()
{
    // A nameless texture has nothing to load and reports success, so it does not spoil the result
    // of SetDevice.
    if (m_Surface || m_Name.empty()) {
        return true;
    }
    // The extension asked for plays no part in the search: "sky.bmp" still takes sky.dds when that
    // exists. The .dat is tried only when neither of the other two exists, not when they fail to
    // decode.
    const std::string base = m_Name.substr(0, m_Ext);
    bool ok = false;
    if (fileExists(base + ".dds")) {
        // A damaged .dds falls back to the .bmp of the same base.
        ok = LoadFile(base + ".dds") || LoadFile(base + ".bmp");
    } else if (fileExists(base + ".bmp")) {
        ok = LoadFile(base + ".bmp");
    } else if (fileExists(base + ".dat")) {
        ok = LoadDat(base + ".dat");
    }
    if (!ok) {
        ReleaseSurface();
    }
    return ok;
}

bool Tex::LoadFile(const std::string& path)
{
    std::string bytes;
    if (!platform::sys::readFile(path, bytes)) {
        return false;
    }
    return LoadBytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

bool Tex::LoadDat(const std::string& path)
{
    std::string bytes;
    if (!platform::sys::readFile(path, bytes)) {
        return false;
    }
    auto dds = decipherDat(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return dds && LoadBytes(*dds);
}

bool Tex::LoadBytes(std::span<const uint8_t> bytes)
{
    platform::gfx::Device* device = Device();
    if (!device) {
        return false;
    }
    std::optional<platform::gfx::Image> image;
    // The content picks the decoder, not the file name, so deciphered .dat bytes can take the same
    // way. Anything without the four-byte mark is tried as a BMP.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0) {
        image = platform::gfx::decodeDds(bytes);
    } else {
        image = platform::gfx::decodeBmp(bytes);
    }
    if (!image) {
        return false;
    }
    auto surface = device->createTextureFromImage(*image, m_MipLevels < 0 ? 0 : m_MipLevels);
    if (!surface) {
        return false;
    }
    m_Surface = std::move(surface);
    // The surface's real format replaces the one requested in SetName.
    m_Format = int32_t(m_Surface->format());
    return true;
}

void Tex::ReleaseSurface() { m_Surface.reset(); }

platform::gfx::Result Tex::SetTexture(int stage)
{
    platform::gfx::Device* device = Device();
    if (!device) {
        return platform::gfx::kInvalidCall;
    }
    return device->setTexture(stage, m_Surface);
}

// --- TexDim ----------------------------------------------------------------------------------

TexDim::TexDim(TexManager& cache, const Tex* like) : Tex(cache, true), m_Like(like) {}

// Makes a texture with the model's size, format and level count, but copies none of its pixels. It
// fails while the model has no surface. The model is held by plain pointer without a reference, so
// it must outlive any call made here.
bool TexDim::Load()
{
    if (m_Surface) {
        return true;
    }
    const platform::gfx::Texture* model = m_Like ? m_Like->GetSurface() : nullptr;
    platform::gfx::Device* device = Device();
    if (!device || !model) {
        return false;
    }
    m_Surface = device->createTexture(model->width(), model->height(), model->format(), model->levelCount());
    m_Format = m_Surface ? int32_t(m_Surface->format()) : 0;
    return m_Surface != nullptr;
}

bool TexDim::Update(const void*, int) { return false; }

// --- TexManager ------------------------------------------------------------------------------

TexManager::TexManager(const SceneContext& scene) : m_Scene(scene), m_Empty(*this, false)
{
    m_Empty.m_Uncounted = true;
}

// Read from the scene on each call, so a changed device is seen without being stored here.
platform::gfx::Device* TexManager::GetDevice() const { return m_Scene.renderDevice; }

TexManager::~TexManager()
{
    while (Tex* t = m_SharedList.first()) {
        delete t; // leaves the list
    }
    // Private textures are only unlinked, not deleted.
    while (TList<Tex>::Node* n = m_PrivateList.firstNode()) {
        n->remove();
    }
}

Tex* TexManager::GetShared(const char* name, int mipLevels, int32_t format)
{
    if (!name) {
        return &m_Empty;
    }
    for (TList<Tex>::Node* n = m_SharedList.firstNode(); n; n = n->nextNode()) {
        Tex* t = n->owner();
        // Names match without regard to case, and the first request decides: a later one with
        // other mip levels or format gets the existing texture as it is.
        if (compareNoCase(t->GetName(), name) == 0) {
            t->AddRef();
            return t;
        }
    }
    Tex* t = new Tex(*this, false);
    // A failed load is not reported, and the texture still joins the list, so later requests find
    // it and SetDevice tries it again.
    t->SetName(name, mipLevels, format);
    m_SharedList.addHead(*t);
    return t;
}

Tex* TexManager::GetPrivate(const char* name, int mipLevels, int32_t format)
{
    if (!name) {
        return &m_Empty;
    }
    Tex* t = new Tex(*this, true);
    t->SetName(name, mipLevels, format);
    m_PrivateList.addHead(*t);
    return t;
}

TexDim* TexManager::GetDim(const Tex* like)
{
    auto* t = new TexDim(*this, like);
    m_PrivateList.addHead(*t);
    if (GetDevice()) {
        t->Load();
    }
    return t;
}

bool TexManager::SetDevice(platform::gfx::Device* device)
{
    if (device != GetDevice()) {
        return false; // the cache loads for its scene's device only
    }
    bool ok = true;
    // The shared list goes first, so a TexDim modelled on a shared texture can find that surface
    // already loaded.
    for (TList<Tex>* list : {&m_SharedList, &m_PrivateList}) {
        for (TList<Tex>::Node* n = list->firstNode(); n; n = n->nextNode()) {
            // A failure is remembered but does not stop the walk. Textures that still have a
            // surface are left alone.
            ok &= n->owner()->Load();
        }
    }
    return ok;
}

bool TexManager::RestoreAll() { return SetDevice(GetDevice()); }

// Drops the surfaces but keeps names and list places, which is what RestoreAll needs to load them
// again.
void TexManager::ReleaseAll()
{
    for (TList<Tex>* list : {&m_SharedList, &m_PrivateList}) {
        for (TList<Tex>::Node* n = list->firstNode(); n; n = n->nextNode()) {
            n->owner()->ReleaseSurface();
        }
    }
}

Tex* loadSharedTexture(SceneContext& scene, const char* name, int mipLevels, int32_t format)
{
    return scene.texManager.GetShared(name, mipLevels, format);
}

// Keeps only the last component of each argument: "art/grass.bmp" with "maps/ground" gives
// ".\Data\ground\grass.bmp". The result is empty when a kept component is "." or "..", or when an
// argument ends in a separator, as "ground/" does. An empty subfolder is simply left out.
std::string dataTexturePath(std::string_view name, std::string_view subfolder)
{
    auto lastComponent = [](std::string_view text) {
        size_t sep = text.find_last_of("\\/");
        return sep == std::string_view::npos ? text : text.substr(sep + 1);
    };
    auto usable = [](std::string_view leaf) { return !leaf.empty() && leaf != "." && leaf != ".."; };
    std::string_view leaf = lastComponent(name);
    if (!usable(leaf)) {
        return {};
    }
    std::string path = ".\\Data\\";
    if (!subfolder.empty()) {
        std::string_view folder = lastComponent(subfolder);
        if (!usable(folder)) {
            return {};
        }
        path.append(folder).append("\\");
    }
    return path.append(leaf);
}

int mipLevelCount(const Tex& texture)
{
    const platform::gfx::Texture* surface = texture.GetSurface();
    return surface ? surface->levelCount() : 0;
}
