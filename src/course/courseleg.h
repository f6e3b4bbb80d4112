#pragma once
// One leg of a course: a straight or a circular arc of road with its own length, grade, bend,
// wind and kind. A leg works out its own geometry (end point, heading, radius, the elevation and
// grade at each division point) from its values and the leg before it, so that the road is
// continuous in position, heading, elevation and grade.
//
// Coordinates are the scene's: x right, y up, z forward at heading 0. A heading h (radians) runs
// along (sin h, 0, cos h); the side vector (cos h, 0, -sin h) points to the right of travel.

#include "course/coursescene.h"
#include "course/roadgeometry.h"
#include "platform/gfx/matrix.h"
#include "platform/gfx/vector.h"

#include <cstdint>
#include <memory>
#include <vector>

class _Course;
class Model;
class Tex;

using Vector3 = platform::gfx::Vector3;

// Stored in course files as a 32-bit integer.
enum LegKind : int32_t {
    START = 0,      // the 4 m leg that ends at the start line
    FINISH = 1,     // the finish block; its start distance is the course length
    STREIGHT = 2,   // a straight leg
    CURVE = 3,      // a curved leg (also the straight pieces of imports and random road)
    CLOSELOOP = 4,  // a leg that closes the loop; a course ending in one is a closed loop
    EXTRA = 5,      // the run-out after the finish
    SPLIT = 6,      // merged into the leg before it when the course is tidied
    MAX_TYPE = 7,
};

// Segment types: the road picture a leg carries.
enum : int32_t {
    SEGMENT_ROAD = 0,
    SEGMENT_START = 11,
    SEGMENT_FINISH = 12,
    SEGMENT_OVERRUN = 13,
};

// Flag bits of m_Flags.
enum : uint32_t {
    LEG_KEEP_START_POINT = 0x1, // the start point came from a file and stays
    LEG_KEEP_PROFILE = 0x2,     // the division profile came from a file and stays
};

// Editor marks.
enum : int32_t {
    MARK_NORMAL = 0,
    MARK_ERROR = 1,   // red
    MARK_CURRENT = 2, // yellow; at most one leg
};

inline constexpr float MIN_TURN_RADIUS = 4.0f;

// What a position query answers.
struct CoursePosition {
    Vector3 point;
    Vector3 side{1.0f, 0.0f, 0.0f};
    float grade = 0.0f;
    float heading = 0.0f;
    float bend = 0.0f; // the leg's bend in radians (course queries only)
    float prevWind = 0.0f;
};

// A sign along the road: a picture on a billboard beside the road or on a banner across it.
struct CourseSign {
    Tex* picture = nullptr; // counted; null: the model shows its own picture
    Model* model = nullptr; // the course's billboard or banner model
    bool across = false;    // a banner across the road
    int division = 0;       // the division it stands at
    float distance = 0.0f;  // the start of that division
    platform::gfx::Matrix world; // worked out when the leg's road is built
};

class CourseLeg {
public:
    CourseLeg(_Course* course, int32_t kind, float length, float grade, float bend, int32_t segmentType,
              float startDistance);
    ~CourseLeg();
    CourseLeg(const CourseLeg&) = delete;
    CourseLeg& operator=(const CourseLeg&) = delete;

    // Sets the leg's values, appends it to its course and builds it.
    void Init(int32_t kind, float length, float grade, float bend, int32_t segmentType, float startDistance);
    // Works out every computed value from the leg's values and the leg before it.
    void Build();

    // The road at a distance. With a cursor, a distance outside the leg moves the cursor one leg
    // and answers false; at the ends of the list the cursor is emptied and the distance held at
    // the end. Without a cursor the distance is used as it is.
    bool PositionAt(CourseLeg** cursor, float distance, CoursePosition& out) const;
    // The height and the grade of the road `along` metres into the leg, as PositionAt answers
    // them.
    struct Profile {
        float height;
        float grade;
    };
    Profile ProfileAt(float along) const;

    bool SetBend(float bendDegrees, float length);
    bool SetGrade(float grade);
    bool SetWind(float wind);
    void SetLength(float length);
    void SetBendOnly(float bendDegrees);
    // The grade whose ramp ends the leg at the given height.
    float GradeForEndHeight(float target);

    void SetMark(int32_t mark);
    // Drops what the drawing side built for the leg, and the outline.
    void ReleaseGeometry();
    void ReleaseOutline();
    // The closed polygon (x, z, with the road height in y) around the road; built when missing.
    void BuildOutline();
    // Whether the outlines of two legs cross.
    static bool Overlaps(CourseLeg* a, CourseLeg* b);

    float GetEndDistance() const { return m_StartDistance + m_Length; }
    bool IsCurve() const { return m_BendRad != 0.0f; }

    // Live legs (kept as the program always has; nothing reads it).
    static int s_liveLegs;

    // Values set by the editor, the readers and the importer.
    _Course* m_Course;
    int32_t m_Kind = STREIGHT;
    float m_Length = 0.0f;
    float m_Grade = 0.0f;
    float m_Bend = 0.0f; // degrees, positive turns right
    float m_Wind = 0.0f; // head wind km/h, -50..50
    int32_t m_SegmentType = SEGMENT_ROAD;
    uint32_t m_Flags = 0;
    float m_StartDistance = 0.0f;
    float m_Reserved = 0.0f;

    // Computed by Build.
    int32_t m_Divisions = 0;
    float m_DivisionLength = 0.0f;
    float m_PrevGrade = 0.0f;
    float m_PrevWind = 0.0f;
    Vector3 m_StartPoint;
    Vector3 m_EndPoint;
    Vector3 m_Centre;
    float m_Radius = 10000.0f;
    float m_BendRad = 0.0f;
    float m_StartHeading = 0.0f;
    float m_EndHeading = 0.0f;
    float m_AngleStep = 0.0f;
    std::vector<float> m_Elevation;
    std::vector<float> m_GradeAt;
    float m_MinElevation = 0.0f;
    float m_MaxElevation = 0.0f;
    Vector3 m_BoundsMin;
    Vector3 m_BoundsMax;
    Vector3 m_BoundsCentre;
    float m_BoundsRadius = 0.0f;
    int32_t m_TreeCount = 0;
    int32_t m_Number = 0;
    int32_t m_StripCount = 0;   // centre-strip points of the meshes
    int32_t m_OutlineCount = 0; // points of the outline polygon
    float m_TextureOffset = 0.0f;

    // Road-side bands (set by the terrain build) and the editor mark.
    bool m_LeftBand = false;
    bool m_RightBand = false;
    int32_t m_Mark = MARK_NORMAL;
    uint32_t m_LineColour = 0xFFFFFFFFu;
    uint32_t m_FillColour = 0x32989D0Cu;

    std::vector<Vector3> m_Outline;
    std::unique_ptr<CourseLegMesh> m_Mesh;

    // ---- The road in 3D (courseleg_road.cpp).
    // Works out the leg's road into `mesh`. The outline pass builds the grid with both wide bands
    // on only to save the leg's end row for the next leg. The normal pass builds the grid, the
    // strips and their draw list, the trees and the signs' places; while the course builds its
    // terrain it stops after handing the road's outer edges to the terrain boundary. True when
    // the mesh is one to draw (a normal pass outside the terrain build).
    bool BuildRoadMesh(bool outlinePass, RoadMesh& mesh);
    // BuildRoadMesh into the course's scratch mesh, then, for a mesh to draw, the vertex buffer and
    // the tree sprites (the course must be attached to a scene). False, with no mesh left, when
    // the vertex buffer cannot be made.
    bool BuildRoad(bool outlinePass);
    // Whether the leg holds a road mesh to draw.
    bool HasRoadMesh() const;
    // A sign at the start of the division holding the distance (newest first); the mesh is
    // released so the sign gets its place at the next build. False outside the leg.
    bool AddSign(const char* bitmap, float distance, Model* model, bool across);
    void ClearSigns();
    // The release countdown one frame nearer 0; true once it is there.
    bool TickRelease();

    LegEndRow m_EndRow;             // saved by the outline pass
    std::vector<CourseSign> m_Signs;
    int32_t m_TreeGroup = 0;        // the tree group the leg's trees come from
    uint32_t m_LastDrawnFrame = 0;  // the course's frame counter when last drawn
    int32_t m_ReleaseCountdown = 0; // frames out of view before the mesh goes

private:
    friend class _Course;
    void ComputeBounds();
    void AddBoundsCrossing(float along);

    // The course's leg list.
    CourseLeg* m_Next = nullptr;
    CourseLeg* m_Prev = nullptr;
    bool m_Linked = false;
};

// Inline: the course statistics ask it a thousand times on every edit.
inline CourseLeg::Profile CourseLeg::ProfileAt(float along) const
{
    // The division point at or before the distance, held inside the leg's points.
    const int last = m_Divisions - 1;
    const float q = m_DivisionLength < 0.0001f ? 0.0f : along / m_DivisionLength;
    const int e = q >= static_cast<float>(last) ? last : (q > 0.0f ? static_cast<int>(q) : 0);
    if (e < last) {
        const float r = m_DivisionLength < 0.0001f ? 0.0f : (along - static_cast<float>(e) * m_DivisionLength) / m_DivisionLength;
        return {m_Elevation[e] + r * (m_Elevation[e + 1] - m_Elevation[e]), m_GradeAt[e] + r * (m_GradeAt[e + 1] - m_GradeAt[e])};
    }
    return {m_Elevation[e] + m_GradeAt[e] * (along - m_Length), m_GradeAt[e]};
}
