/*
 * Feeds contours to the GLU tessellator and passes the resulting triangle corners to a sink as
 * vertex ids. create registers the callbacks, and beginPolygon gives GLU the Impl pointer through
 * which they reach the sink. Calls must nest: beginPolygon, then for each contour beginContour,
 * its vertices and endContour, and last endPolygon. The sink is not owned, so it must outlive the
 * tessellation.
 */
#include "platform/gfx/tessellator.h"

#include <GL/glu.h>

#include <cmath>
#include <cstdint>

namespace platform::gfx {

// Vertex ids travel through GLU as its opaque vertex data: id + 1, so that no id becomes the null
// pointer GLU uses for "no source" when it combines vertices.
namespace {

void* toData(uint32_t id) { return reinterpret_cast<void*>(uintptr_t(id) + 1); }

// Undoes toData: pointer value 1 is id 0, and null becomes kNoVertex.
uint32_t fromData(void* data)
{
    return data ? uint32_t(reinterpret_cast<uintptr_t>(data) - 1) : Tessellator::kNoVertex;
}

} // namespace

struct Tessellator::Impl {
    GLUtesselator* tess = nullptr;
    Sink* sink = nullptr;

    // Nothing to do here or in onEnd: with separate triangles every three corners make one, so the
    // group boundaries carry no information.
    static void GLAPIENTRY onBegin(GLenum, void*) {}
    // Registering an edge-flag callback makes GLU emit separate triangles only.
    static void GLAPIENTRY onEdgeFlag(GLboolean, void*) {}
    static void GLAPIENTRY onEnd(void*) {}

    static void GLAPIENTRY onVertex(void* vertexData, void* polygonData)
    {
        static_cast<Impl*>(polygonData)->sink->Corner(fromData(vertexData));
    }

    static void GLAPIENTRY onCombine(GLdouble coords[3], void* sources[4], GLfloat weights[4], void** out,
                                     void* polygonData)
    {
        uint32_t ids[4];
        float w[4];
        for (int i = 0; i < 4; ++i) {
            ids[i] = fromData(sources[i]);
            // The weight of an unused source is forced to 0, so it adds nothing to a weighted sum.
            w[i] = ids[i] == kNoVertex ? 0.0f : weights[i];
        }
        // The sink's id becomes the new vertex's data and later comes back through onVertex like
        // an id from the caller.
        uint32_t id = static_cast<Impl*>(polygonData)->sink->Combine(coords[0], coords[1], coords[2], ids, w);
        *out = toData(id);
    }

    static void GLAPIENTRY onError(GLenum code, void* polygonData)
    {
        static_cast<Impl*>(polygonData)->sink->Error(uint32_t(code));
    }
};

std::unique_ptr<Tessellator> Tessellator::create(Sink& sink)
{
    GLUtesselator* tess = gluNewTess();
    if (!tess) {
        return nullptr;
    }
    using Callback = void(GLAPIENTRY*)();
    // The _DATA variants hand the polygon pointer to each callback; the plain ones would leave the
    // static functions no way to the sink.
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&Impl::onBegin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&Impl::onEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&Impl::onVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&Impl::onEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&Impl::onCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&Impl::onError));
    auto impl = std::make_unique<Impl>();
    impl->tess = tess;
    impl->sink = &sink;
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<Tessellator>(new Tessellator(std::move(impl)));
}

Tessellator::Tessellator(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Tessellator::~Tessellator() { gluDeleteTess(m_impl->tess); }

void Tessellator::setNormal(double x, double y, double z) { gluTessNormal(m_impl->tess, x, y, z); }

void Tessellator::beginPolygon() { gluTessBeginPolygon(m_impl->tess, m_impl.get()); }

void Tessellator::beginContour() { gluTessBeginContour(m_impl->tess); }

void Tessellator::vertex(double x, double y, double z, uint32_t id)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        // The contour goes on without this vertex, which joins its neighbours directly.
        m_impl->sink->Error(kBadCoordinate);
        return;
    }
    GLdouble coords[3] = {x, y, z}; // GLU copies the position
    gluTessVertex(m_impl->tess, coords, toData(id));
}

void Tessellator::endContour() { gluTessEndContour(m_impl->tess); }

void Tessellator::endPolygon() { gluTessEndPolygon(m_impl->tess); }

} // namespace platform::gfx
