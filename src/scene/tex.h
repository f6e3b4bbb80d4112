#pragma once
// Textures known by file name, and the cache that hands them out.
//
// A Tex is reference counted (the creator's reference comes with it). The cache (one per
// SceneContext, its texManager) makes a shared texture once per name (compared ignoring case) for as long as someone holds it,
// and a private texture on every request (for owners that draw into theirs). Every texture is
// loaded when the scene has a device and loses its surface when the device goes; the render-node
// sweeps drive that (D3DBase). A texture reaches the device through its cache's scene.
//
// A texture is looked for as ".dds", then ".bmp", then ".dat" under its name's base (its own
// extension is ignored: the program names its textures ".tga"). A ".dat" file is a ".dds" file
// whose first kilobyte and an appended 260-byte trailer are enciphered with CRF; it is
// deciphered in memory, and loading never changes a file.

#include "foundation/ref.h"
#include "foundation/tlist.h"
#include "platform/gfx/device.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class SceneContext;
class TexManager;

class Tex : public Ref, public TList<Tex>::Node {
public:
    // A texture of the cache (which alone makes them).
    Tex(TexManager& cache, bool isPrivate);
    // Releases the surface and leaves the cache's list.
    ~Tex() override;

    void AddRef() override;
    int Release() override;

    virtual const char* GetName() const { return m_Name.c_str(); }
    // Forgets the surface and takes the new name; loads at once when the scene has a device
    // (the result of that load), else true. A null name leaves the texture nameless: false.
    // mipLevels 0 asks for the full chain.
    virtual bool SetName(const char* name, int mipLevels, int32_t format);
    // Loads the surface from the name's ".dds", ".bmp" or ".dat" file; true at once when it has
    // one already or no name.
    virtual bool Load();
    virtual void ReleaseSurface();
    virtual platform::gfx::Texture* GetSurface() const { return m_Surface.get(); }
    // Binds the surface (none when not loaded) to the stage on the scene's device.
    virtual platform::gfx::Result SetTexture(int stage);
    virtual std::shared_ptr<platform::gfx::Texture> GetSurfaceAddRef() const { return m_Surface; }
    // The format of the loaded surface (platform::gfx::Format as int; 0 before a load).
    virtual int32_t GetFormat() const { return m_Format; }

    bool IsPrivate() const { return m_Private; }
    int GetMipLevels() const { return m_MipLevels; }

    // The media tool's conversions between a ".dds" file and its ".dat" form. Each replaces the
    // file by one of the other extension; 0 on success, 1 on failure (reported on stdout).
    static int DdsToDat(const char* path);
    static int DatToDds(const char* path);

protected:
    friend class TexManager;
    // Loads one ".dds" or ".bmp" file (told apart by their contents) / a ".dat" file.
    bool LoadFile(const std::string& path);
    bool LoadDat(const std::string& path);
    bool LoadBytes(std::span<const uint8_t> bytes);

    platform::gfx::Device* Device() const;

    TexManager& m_Cache;
    std::string m_Name;
    size_t m_Ext = 0; // position of the extension's "." in m_Name, or its length
    std::shared_ptr<platform::gfx::Texture> m_Surface;
    int m_MipLevels = -1; // -1: the full chain
    bool m_Private;
    int32_t m_Format = 0;
    bool m_Uncounted = false; // the cache's built-in empty texture
};

// A private texture with the size, format and mip count of another texture's surface, made
// empty for its owner to fill.
class TexDim : public Tex {
public:
    TexDim(TexManager& cache, const Tex* like);
    bool Load() override;
    // Filling it from a source is not offered: false.
    virtual bool Update(const void* source, int pitch);

private:
    const Tex* m_Like;
};

class TexManager {
public:
    // The cache of the scene, whose device it loads for.
    explicit TexManager(const SceneContext& scene);
    // Deletes the shared textures still cached and lets go of the private ones (their owners
    // delete them).
    virtual ~TexManager();
    TexManager(const TexManager&) = delete;
    TexManager& operator=(const TexManager&) = delete;

    // The texture of that name (ignoring case) with a new reference, or a new one loaded with
    // the caller's reference. A null name gives the built-in empty texture, uncounted.
    Tex* GetShared(const char* name, int mipLevels, int32_t format);
    // Always a new texture (the empty one for a null name).
    Tex* GetPrivate(const char* name, int mipLevels, int32_t format);
    // A new TexDim shaped like the given texture, in the private list.
    TexDim* GetDim(const Tex* like);

    // Loads every texture on the device, which must be the scene's (false when any failed; all
    // are tried).
    bool SetDevice(platform::gfx::Device* device);
    // Loads every texture on the scene's device: textures that kept their surface are left alone.
    bool RestoreAll();
    // Every texture gives up its surface (the scene is losing its device).
    void ReleaseAll();
    // The scene's device; null while there is none.
    platform::gfx::Device* GetDevice() const;

    Tex* GetEmpty() { return &m_Empty; }
    const TList<Tex>& GetSharedList() const { return m_SharedList; }
    const TList<Tex>& GetPrivateList() const { return m_PrivateList; }

private:
    const SceneContext& m_Scene;
    Tex m_Empty;
    TList<Tex> m_SharedList;
    TList<Tex> m_PrivateList;
};

// GetShared on the scene's cache.
Tex* loadSharedTexture(SceneContext& scene, const char* name, int mipLevels, int32_t format);

// A texture name read from a media file (a model, a scene description) as a path inside the
// Data folder: ".\Data\" [subfolder "\"] name, where the name and the subfolder are each cut to
// their last component, so they cannot lead elsewhere. Empty when the name is empty, "." or "..".
std::string dataTexturePath(std::string_view name, std::string_view subfolder = {});

// --- the file forms behind the cache --------------------------------------------------------

// A ".dat" texture deciphered: the ".dds" bytes, or nothing when the file is too short or its
// trailer's length does not match the file.
std::optional<std::vector<uint8_t>> decipherDat(std::vector<uint8_t> dat);
// A ".dds" file's bytes in ".dat" form, with the path recorded in the trailer (at most 255
// characters kept). Nothing for an empty file.
std::optional<std::vector<uint8_t>> encipherDds(std::vector<uint8_t> dds, std::string_view path);

// True-colour TGA images (types 2 and 10: uncompressed and run-length, 24 or 32 bits) as 32-bit
// 0xAARRGGBB pixels, rows top first (24-bit pixels are opaque). Nothing when the bytes are not
// such an image or are cut short.
struct TgaImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
std::optional<TgaImage> decodeTga(std::span<const uint8_t> file);

// The number of mip levels of a texture's surface (0 without one).
int mipLevelCount(const Tex& texture);
