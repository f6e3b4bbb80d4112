#pragma once
// The scene on a headless device: a fixture with its own scene context that brings the render-node
// system up on a fresh device of a chosen size (through the same sweeps the application runs) and
// takes it down again, so every test starts with empty node lists and an empty texture cache.

#include "gfxtest.h"

#include "scene/camera.h"
#include "scene/d3dbase.h"
#include "scene/defaultstates.h"
#include "scene/scenecontext.h"
#include "scene/sortedtri.h"
#include "scene/tex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scenetest {

// A DDS file holding one A8R8G8B8 image (pixels 0xAARRGGBB, rows top first).
inline std::string ddsFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels)
{
    std::vector<uint32_t> header(32, 0); // "DDS " and the 124-byte header, as 32-bit words
    std::memcpy(header.data(), "DDS ", 4);
    header[1] = 124;
    header[2] = 0x1007; // caps, height, width, pixel format
    header[3] = height;
    header[4] = width;
    header[7] = 1;    // mip levels
    header[19] = 32;  // pixel format: size, flags (RGB + alpha), bits, masks
    header[20] = 0x41;
    header[22] = 32;
    header[23] = 0x00FF0000;
    header[24] = 0x0000FF00;
    header[25] = 0x000000FF;
    header[26] = 0xFF000000;
    header[27] = 0x1000; // a texture
    std::string file(reinterpret_cast<const char*>(header.data()), 128);
    file.append(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4);
    return file;
}

// Links in the render lists other than the seven group markers, plus nodes in the other lists.
inline int linkedNodes(SceneContext& scene)
{
    int count = 0;
    for (TList<D3DBase>* list : {&scene.renderList, &scene.hiddenList, &scene.newList, &scene.readyList}) {
        for (auto* n = list->firstNode(); n; n = n->nextNode()) {
            count += n->owner() != nullptr;
        }
    }
    return count;
}

// The back-buffer pixel where the camera shows a world point (the camera's viewport is the
// whole back buffer of width x height).
inline std::pair<int, int> screenPoint(Camera& camera, const platform::gfx::Vector3& world, int width = 640,
                                       int height = 480)
{
    const platform::gfx::Vector3 p = platform::gfx::transformCoord(world, camera.GetView() * camera.GetProjection());
    return {int((p.x + 1.0f) * 0.5f * float(width)), int((1.0f - p.y) * 0.5f * float(height))};
}

class SceneTest : public ::testing::Test {
protected:
    // A back buffer of width x height, brought up in SetUp unless startNow is false.
    explicit SceneTest(int width = 640, int height = 480, bool startNow = true)
        : m_width(width), m_height(height), m_startNow(startNow)
    {
    }

    void SetUp() override
    {
        ASSERT_NE(gfxtest::context(), nullptr);
        if (m_startNow) {
            startDevice();
        }
    }

    void TearDown() override
    {
        D3DBase::DeleteDeviceObjectsAll(scene);
        device.reset();
        scene.renderCamera = nullptr;
    }

    // Creates the device and runs the application's start-up sweeps; the target starts black.
    void startDevice()
    {
        std::string error;
        device = platform::gfx::Device::create(*gfxtest::context(), m_width, m_height, &error);
        ASSERT_NE(device, nullptr) << error;
        ASSERT_TRUE(D3DBase::InitDeviceObjectsAll(scene, device.get()));
        ASSERT_TRUE(D3DBase::RestoreDeviceObjectsAll(scene));
        ApplyDefaultRenderStates(*device);
        clear();
    }

    void clear(uint32_t colour = 0xFF000000)
    {
        device->clear(platform::gfx::clearflags::Target | platform::gfx::clearflags::ZBuffer, colour, 1.0f);
    }

    uint32_t pixel(int x, int y) { return device->readPixel(x, y); }

    SceneContext scene;
    std::unique_ptr<platform::gfx::Device> device;

private:
    int m_width;
    int m_height;
    bool m_startNow;
};

// A 640 x 480 scene with the application's transparent triangle queue, seen by a camera at the
// origin looking along +z (near 0.1, far 1000), applied and current.
class QueueSceneTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        scene.sortedTri = std::make_unique<SortedTri>(scene);
        queue = scene.sortedTri.get();
        ASSERT_TRUE(D3DBase::RestorePending(scene));
        camera.SetNear(0.1f);
        camera.SetFar(1000.0f);
        camera.Apply(*device);
        scene.renderCamera = &camera;
    }
    void TearDown() override
    {
        queue = nullptr;
        scene.sortedTri.reset();
        SceneTest::TearDown();
    }

    Camera camera;
    SortedTri* queue = nullptr;
};

} // namespace scenetest
