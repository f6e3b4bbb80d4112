#pragma once
// The course that is ridden and edited: an ordered chain of legs (CourseLeg) with the queries
// the ride asks by distance (where is the road, how steep, what wind, which lap), the editing
// operations of the course editor, the course statistics, text-course import and export, and the
// 50 m grid the editor frames the course with. The drawing side (scenery, road meshes, terrain
// patches) hangs its objects on the legs and the course through coursescene.h.
//
// Units: distances in metres from the start line (lead-in legs negative), grades as fractions,
// bends in degrees at this interface and radians inside legs, winds in km/h.

#include "course/courseleg.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Flags of LegEditInfo.
enum : int32_t {
    LEG_CAN_ADD = 0x1,
    LEG_CAN_UNDO = 0x2,
    LEG_CAN_BEND = 0x4,
    LEG_VALID = 0x10,
    LEG_LONGER_THAN_MIN = 0x20,
    LEG_CAN_CLOSE = 0x40,
    LEG_CAN_FINISH = 0x80,
    LEG_CAN_GRADE = 0x100,
    LEG_CAN_LENGTH = 0x200,
};

// The editor's view of the last leg. Lengths, distances and the elevation are in feet and the
// wind in mph when the display is not metric.
struct LegEditInfo {
    float grade = 0.0f; // fraction
    float length = 0.0f;
    float bend = 0.0f;  // degrees
    float start = 0.0f;
    float end = 0.0f;
    Vector3 startPoint;
    Vector3 endPoint;
    int32_t flags = 0;
    float minLength = 0.0f;
    float maxLength = 0.0f;
    float maxBend = 0.0f;      // degrees
    float endElevation = 0.0f;
    float heading = 0.0f;      // end heading in degrees, 0 up to 360
    float wind = 0.0f;
};

// Figures of the course for the report and the editor.
struct CourseStats {
    float minLength, maxLength;
    float minGrade, maxGrade; // percent
    float minBend, maxBend;
    float minWind, maxWind;
    float minElevation, maxElevation;
    float climb;
    float length;
    float length2;
    int32_t legs;
    bool closed;
    float meanGrade;         // percent
    float meanPositiveGrade; // percent
    float meanWind;
};

// One row of a course file's distance/grade table.
struct CrsRow {
    float length;
    float grade;
    float third;
};

class _Course {
public:
    static constexpr int kCursors = 12;
    static constexpr float kMaxClosingLeg = 2000.0f;

    explicit _Course(bool metricDump = false);
    virtual ~_Course();
    _Course(const _Course&) = delete;
    _Course& operator=(const _Course&) = delete;

    // ---- The leg list, in road order.
    CourseLeg* FirstLeg() const { return m_First; }
    CourseLeg* LastLeg() const { return m_Last; }
    CourseLeg* NextLeg(const CourseLeg* leg) const { return leg->m_Next; }
    CourseLeg* ListPrev(const CourseLeg* leg) const { return leg->m_Prev; }
    int LegCount() const { return m_LegCount; }
    // A new leg at the end of the list, built.
    CourseLeg* AppendLeg(int32_t kind, float length, float grade, float bend, int32_t segmentType = SEGMENT_ROAD,
                         float startDistance = 0.0f);
    void DeleteLeg(CourseLeg* leg);
    // Moves a listed leg to just before another, to the head or to the end (no rebuild).
    void MoveLegBefore(CourseLeg* leg, CourseLeg* before);
    void MoveLegToHead(CourseLeg* leg);
    void MoveLegToTail(CourseLeg* leg);

    // ---- Distance queries.
    float GetLength() const;
    float GetRaceLength() const { return GetLength() * static_cast<float>(m_Laps); }
    int GetLaps() const { return m_Closed ? m_Laps : 1; }
    float GetEndDistance() const;
    int GetLap(float distance) const;
    float GetLapFraction(float distance) const;
    float ClampDistance(float distance) const;
    // The road at a distance. cursor 0..11 selects a remembered leg cursor (rider slots 0 and 1,
    // cameras 2); any other index uses none. out.bend keeps the caller's value when the distance
    // was held at an end of the list.
    bool PositionAt(float distance, int cursor, CoursePosition& out);
    float CrsGradeAt(float distance) const;
    void SetCrsTable(std::vector<CrsRow> rows);
    bool HasCrsTable() const { return m_HasCrsTable; }
    bool IsComplete() const { return m_Closed || m_FinishLeg != nullptr; }
    bool IsClosed() const { return m_Closed; }
    // The leg before; on a closed loop the first leg's is the last leg.
    CourseLeg* PrevLeg(const CourseLeg* leg) const;
    void FindStartFinish();
    void RebuildLegs();
    int NumberLegs();
    CourseLeg* FirstLegAtStart() const;
    int CountRealLegs() const;
    float HeadingAt(float distance) const;
    bool HasLegAfterStart() const;
    float LastLegStart() const;
    bool ClearStartPoints();
    void SetViewRange(float from, float to, int slot);
    CourseLeg* FinishMarker() const { return m_FinishMarker; }
    CourseLeg* FinishLeg() const { return m_FinishLeg; }
    CourseLeg* CurrentLeg() const { return m_CurrentLeg; }
    float GetStartFrom() const { return m_StartFrom; }

    // ---- Editing (all at the end of the course).
    const LegEditInfo& GetLastLegInfo(bool force);
    const LegEditInfo& UpdateLastLegInfo();
    bool AddLeg(int direction);
    bool UndoLastLeg();
    const LegEditInfo& SetLastLegBend(float degrees);
    const LegEditInfo& SetLastLegLength(float value);
    const LegEditInfo& SetLastLegGrade(float grade);
    const LegEditInfo& SetLastLegWind(float value);
    bool AddFinish();
    bool CloseLoop(bool doIt, bool skipCheck);
    bool SplitGradeChanges();
    bool AddRandomSection(float total, float maxGradePercent, float maxWind);
    void SetLaps(int laps) { m_Laps = laps < 1 ? 1 : laps; }
    int Laps() const { return m_Laps; }
    void Clear();
    void Tidy();
    virtual void CalcStats();
    const CourseStats& Stats() const { return m_Stats; }
    // Forgets the stored performances (slot n, or both when n < 0): a changed course no longer
    // matches them.
    void ClearPerf(int slot);

    // ---- Text courses (".crs").
    bool ExportCrs(const char* path);
    bool ImportCrs(const char* path);

    // ---- The grid laid over the course.
    void BuildTerrainGrid(float cellSize);
    void SetTerrainExtents(float cellSize, float margin);
    void CellOf(float x, float z, int* column, int* row) const;
    void FreeTerrain();
    Vector3 GridMin() const { return m_GridMin; }
    Vector3 GridMax() const { return m_GridMax; }
    Vector3 CellSize() const { return m_CellSize; }
    int GridColumns() const { return m_Columns; }
    int GridRows() const { return m_Rows; }

    // ---- Course texts.
    void SetName(const char* name);
    void SetDescription(const char* text);
    void SetCreator(const char* text);
    const std::string& Name() const { return m_Name; }

    // What the drawing side keeps for the course (terrain patches); dropped by FreeTerrain.
    std::unique_ptr<CourseTerrain> m_Terrain;

private:
    friend class CourseLeg;

    void LinkAtTail(CourseLeg* leg);
    void Unlink(CourseLeg* leg);
    void ForgetLeg(CourseLeg* leg);
    void DeleteLegsAfter(CourseLeg* leg);
    void SetCurrentLeg(CourseLeg* leg) { m_CurrentLeg = leg; }
    void AddDefaultLeadIn();
    void ReopenLoop();
    void RefreshInfo() { GetLastLegInfo(false); }
    void FinishEdit();
    bool CloseLoopAttempt(CourseLeg* g, CourseLeg* startLeg, bool doIt);
    float EndElevationWithGrade(CourseLeg* from, CourseLeg* flat, float grade, bool* limited);
    void ResetStats();

    CourseLeg* m_First = nullptr;
    CourseLeg* m_Last = nullptr;
    int m_LegCount = 0;

    bool m_Closed = false;
    CourseLeg* m_FinishLeg = nullptr;
    CourseLeg* m_FinishMarker = nullptr;
    int m_Laps = 1;
    CourseLeg* m_Cursors[kCursors] = {};
    CourseLeg* m_CurrentLeg = nullptr;

    std::vector<CrsRow> m_CrsRows;
    std::vector<float> m_CrsEnds;
    bool m_HasCrsTable = false;

    LegEditInfo m_Info;
    CourseLeg* m_InfoLeg = nullptr;
    CourseStats m_Stats{};

    Vector3 m_GridMin;
    Vector3 m_GridMax;
    Vector3 m_CellSize{50.0f, 1.0f, 50.0f};
    int m_Columns = 1;
    int m_Rows = 1;

    std::string m_Name;
    std::string m_Description;
    std::string m_Creator;
    float m_Offsets[4] = {};
    float m_StartFrom = 0.0f;
    bool m_MetricDump = false;
    bool m_SizeWarned = false;
    float m_ViewFrom = 0.0f;
    float m_ViewTo = 0.0f;
    int m_ViewSlot = -1;
};
