#pragma once
// Polygons cut into separate triangles: the GLU polygon tessellator behind a small interface, so
// no GLU header reaches the layers above.
//
// A polygon is one or more closed contours of vertices, each vertex a position and an id chosen
// by the caller. The winding rule is odd, so a contour lying inside another cuts a hole. The
// triangles come out as their corners' ids, three per triangle, never as fans or strips. Their
// winding: counter-clockwise about the polygon's normal, which is worked out from the vertices
// (so the triangles wind as the contours run) unless setNormal fixed it (then they wind one way
// however the contours run). Where contours cross, the sink makes
// a new vertex and names its id. Positions that are not finite are refused (an error, the vertex
// left out) rather than handed to GLU.
//
// The sink is called from within endPolygon. One tessellator per polygon at a time; any thread,
// one thread at a time; it needs no OpenGL context.

#include <cstdint>
#include <memory>

namespace platform::gfx {

class Tessellator {
public:
    // Stands for "no vertex" among the sources of Combine.
    static constexpr uint32_t kNoVertex = 0xFFFFFFFFu;
    // The error given for a position that is not finite (GLU's own codes are 100151..100158).
    static constexpr uint32_t kBadCoordinate = 1;

    class Sink {
    public:
        virtual ~Sink() = default;
        // One corner of a triangle; every three calls make one triangle, in the tessellator's
        // winding.
        virtual void Corner(uint32_t vertex) = 0;
        // Contours cross or touch at (x, y, z): a new vertex there, made from up to four source
        // vertices with their weights (kNoVertex and weight 0 for unused sources). Returns the
        // new vertex's id.
        virtual uint32_t Combine(double x, double y, double z, const uint32_t sources[4], const float weights[4]) = 0;
        // The polygon could not be cut as given (the code says why).
        virtual void Error(uint32_t code) = 0;
    };

    // Null when GLU cannot make a tessellator.
    static std::unique_ptr<Tessellator> create(Sink& sink);
    ~Tessellator();
    Tessellator(const Tessellator&) = delete;
    Tessellator& operator=(const Tessellator&) = delete;

    // Fixes the polygon's normal (the zero vector: worked out again); before beginPolygon.
    void setNormal(double x, double y, double z);

    void beginPolygon();
    void beginContour();
    // id must not be kNoVertex.
    void vertex(double x, double y, double z, uint32_t id);
    void endContour();
    // Cuts the polygon: the sink receives its triangles.
    void endPolygon();

private:
    struct Impl;
    explicit Tessellator(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::gfx
