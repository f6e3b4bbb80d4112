#pragma once
// The course that is ridden and edited: an ordered chain of legs (CourseLeg) with the queries
// the ride asks by distance (where is the road, how steep, what wind, which lap), the editing
// operations of the course editor, the course statistics, text-course import and export, and the
// 50 m grid the editor frames the course with. The drawing side (scenery, road meshes, terrain
// patches) hangs its objects on the legs and the course through coursescene.h.
//
// Units: distances in metres from the start line (lead-in legs negative), grades as fractions,
// bends in degrees at this interface and radians inside legs, winds in km/h.
//
// Course (".3dc") and performance (".3dp") files share one format: a 32-bit version word, then
// sections of the sectioned container (foundation/secfile.h). A course file holds the legs and the
// course texts; a performance file also one recorded ride: its header, its samples and the gearing
// and calories of each sample. The course keeps two performance slots: the ride stores a finished
// rider's recording into one and saves it with the course; reading a file puts its performance
// into slot 1 (the one the ride replays), or slot 0 for the oldest file versions.

#include "course/coursehooks.h"
#include "course/courseleg.h"
#include "course/scenefile.h"
#include "ride/perfpoint.h"
#include "ride/riderhooks.h"
#include "scene/landscape.h"
#include "scene/profile.h"
#include "scene/terrainpatch.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class D3DBase;
class KadrixBase;
class Logger;
class Model;
class SceneContext;
class RiderData;
class SecFile;
class SecFileWrite;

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

// One stored performance. The arrays hold one entry per sample, or none.
struct PerfSlot {
    PerfHeader header{};
    std::vector<PerfPoint> points;
    std::vector<uint32_t> gearing; // GearingEntry words
    std::vector<float> calories;

    int Count() const { return static_cast<int>(points.size()); }
};

class _Course : public RiderCourse, public LandscapeScenery, public TerrainCourse, public ProfileCourse {
public:
    static constexpr int kCursors = 12;
    static constexpr float kMaxClosingLeg = 2000.0f;
    // What a course can hold: no grade steeper than 1000 % (a fraction of 10) either way, no
    // point of the road farther than 10,000 km from the start across the ground, and no height
    // beyond what such grades reach over such a distance. Courses beyond are refused when read
    // or imported and are not saved.
    static constexpr float kSteepestGrade = 10.0f;
    static constexpr float kFarthestPoint = 1.0e7f;
    static constexpr float kHighestPoint = kFarthestPoint * kSteepestGrade;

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
    float GetLength() const override;
    float GetRaceLength() const override { return GetLength() * static_cast<float>(m_Laps); }
    int GetLaps() const override { return m_Closed ? m_Laps : 1; }
    float GetEndDistance() const override;
    int GetLap(float distance) const;
    float GetLapFraction(float distance) const override;
    float ClampDistance(float distance) const;
    // The road at a distance. cursor 0..11 selects a remembered leg cursor (rider slots 0 and 1,
    // cameras 2); any other index uses none. out.bend keeps the caller's value when the distance
    // was held at an end of the list.
    bool PositionAt(float distance, int cursor, CoursePosition& out);
    float CrsGradeAt(float distance) const;
    void SetCrsTable(std::vector<CrsRow> rows);
    bool HasCrsTable() const { return m_HasCrsTable; }
    bool IsComplete() const { return m_Closed || m_FinishLeg != nullptr; }
    bool IsClosed() const override { return m_Closed; }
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
    // Where the ride starts, metres into the course (stored with the course).
    void SetStartFrom(float metres) { m_StartFrom = metres; }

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

    // ---- Course and performance files.
    // Writes the course (slot < 0) or the course with slot n's performance. The file is written
    // beside the target under a temporary name and renamed over it when complete, so a failed
    // save leaves the previous file as it was. False (after a box) when the file cannot be created,
    // or when a write failed.
    bool Save(const char* name, int slot);
    // What a save came to, for callers that tell failures their own way.
    struct SaveResult {
        enum Outcome {
            Saved,
            Exists,      // keepExisting, and a file of that name is there: it stays as it was
            CannotWrite, // the file could not be made or written whole (error says why)
            CannotStore, // the course holds what a course file cannot (see Storable); nothing written
        } outcome = CannotWrite;
        std::string path;  // the file's full path
        std::string error; // "Can't open <path>: <the system's reason>" and the like; empty when saved
        bool saved() const { return outcome == Saved; }
    };
    // Save without a box. With keepExisting the file is only ever written as a new one, never in
    // place of a file of that name.
    SaveResult SaveFile(const char* name, int slot, bool keepExisting = false);
    // The bytes Save writes for the name and slot; false when the course holds what a course
    // file cannot (see Storable) or a write failed.
    bool SaveToMemory(const char* name, int slot, std::string& bytes);
    // Every value of the course is one its reader takes back: it has legs, and every leg and
    // point lies within what a course can hold.
    bool Storable() const;
    // Reads a course or performance file. False with Message() set when the file cannot be opened
    // (the course keeps its legs), or when it is damaged, cut short, without legs, of an unknown
    // version or holds what a course cannot (what was read stays; the course is always left
    // rideable). A course that reads is Storable().
    bool Load(const char* name);
    // Reads a course or performance file held in memory as Load reads one from disk; the name
    // stands for the file's path.
    bool LoadFromMemory(const char* name, std::string contents);
    // Version 7 and a first section tag that a plain body never starts with.
    static bool IsBodyEnciphered(const char* path);
    // Passes the file's body through the data-file cipher in place (enciphers and deciphers).
    static bool CryptBody(const char* path);
    // Forgets the stored performances (slot n, or both when n < 0): a changed course no longer
    // matches them. Nothing while Load closes a loop it read anew.
    void ClearPerf(int slot);
    // Takes a finished rider's recording into slot n.
    bool StorePerf(int slot, KadrixBase* rider);
    // Sets the rider fields of slot n's header into a profile.
    bool GetPerfRider(int slot, RiderData& rider) const;
    // The course is complete and slot n (either slot when n < 0) holds samples.
    bool HasPerf(int slot) const;
    // Whether the course stands for a ride to race or to save as a performance: set when a file
    // read held a performance, cleared by the ride when its race starts and set again when the
    // rider finishes it or it ends as a performance race. Reading a file without a performance
    // leaves it as it was. Unlike HasPerf it does not look at the slots.
    bool HasPerformance() const { return m_HasPerformance; }
    void SetHasPerformance(bool on) { m_HasPerformance = on; }
    const PerfSlot& GetPerfSlot(int slot) const { return m_Perf[slot & 1]; }
    const PerfHeader* GetPerfHeader(int slot) const { return &m_Perf[slot & 1].header; }
    // The text dump of the course; mile columns give start and end in miles.
    std::string DumpText(bool mileColumns);
    bool Dump(const char* path, bool mileColumns);
    // Appends one line per slot to "analyze.txt" (started afresh with a header on the first call).
    bool AppendAnalysis();
    // The log that Save and StorePerf trace into (the ride's); null for none.
    void SetLog(Logger* log) { m_Log = log; }
    // The profile whose rider fields the oldest performance files are given; null: a default one.
    void SetCurrentRider(const RiderData* rider) { m_CurrentRider = rider; }

    int GetVersion() const override { return m_Version; }
    // The units flag the course was made with (metric dump; the ride's course is made without).
    bool MetricDump() const { return m_MetricDump; }
    const std::string& FileName() const { return m_FileName; }
    const std::string& LoadedPath() const { return m_LoadedPath; }
    const std::string& LoadedFolder() const { return m_LoadedFolder; }
    const std::string& Message() const { return m_Message; }
    const float* Offsets() const { return m_Offsets; }

    // ---- Text courses (".crs").
    bool ExportCrs(const char* path);
    bool ImportCrs(const char* path);

    // ---- The grid laid over the course.
    void BuildTerrainGrid(float cellSize);
    void SetTerrainExtents(float cellSize, float margin);
    void CellOf(float x, float z, int* column, int* row) const;
    // Every leg's road lies within kFarthestPoint of the start across the ground and within
    // kHighestPoint in height.
    bool WithinReach() const;
    void FreeTerrain();
    Vector3 GridMin() const { return m_GridMin; }
    Vector3 GridMax() const { return m_GridMax; }
    Vector3 CellSize() const { return m_CellSize; }
    int GridColumns() const { return m_Columns; }
    int GridRows() const { return m_Rows; }

    // ---- Course texts. A course may have no name, or an empty one; no description or creator
    // is the empty text.
    void SetName(const char* name);
    void SetDescription(const char* text);
    void SetCreator(const char* text);
    const std::string& Name() const { return m_Name; }
    bool HasName() const { return m_HasName; }
    const char* CourseName() const override { return m_Name.c_str(); }
    const std::string& Description() const { return m_Description; }
    const std::string& Creator() const { return m_Creator; }

    // What the drawing side keeps for the course (terrain patches); dropped by FreeTerrain.
    std::unique_ptr<CourseTerrain> m_Terrain;

    // ---- The course in 3D: scenery (_course_scene.cpp), drawing and build progress
    // (_course_render.cpp), terrain around the road (_course_terrain.cpp). Everything that
    // touches the device needs the course attached to a scene; without one the course reads
    // its scenery's values and builds its road geometry, but draws nothing.
    static constexpr int kReleaseFrames = 100;     // frames out of view before a leg's mesh goes
    static constexpr float kTerrainMargin = 500.0f; // ground beyond the road area, metres
    static constexpr int kMaxSigns = 256;

    // Makes the course a render node of the scene (owner id as the scene's current one, hidden:
    // the ride shows it) with its two sign models "BilBoard.x" and "Banner.x", and reads the
    // scenery "standard" quietly (a ride reads its landscape itself and reports a failure then).
    // The host may be null: signs are placed and no progress frames are drawn. Once only.
    void AttachScene(SceneContext& scene, CourseHost* host);
    SceneContext* Scene() const { return m_Scene; }
    // The course's render node; null before AttachScene.
    D3DBase* Node() const { return m_Node.get(); }
    Model* BillboardModel() const { return m_Billboard.get(); }
    Model* BannerModel() const { return m_Banner.get(); }

    // Reads "Data/<name>/scene.txt" (the name is one folder of Data) and applies it: textures
    // (with a scene), values, the road cross-section rows and the tree table, then rebuilds the
    // scene's landscape. False, after a message box naming the file and the reason, when the file
    // cannot be read or a table limit was exceeded (the tables in force then stay; textures and
    // values read before the limit are kept). Lines refused go to the application log.
    bool LoadScene(const char* name);
    // Before a ride: rebuilds the legs, builds every road mesh and the terrain with the progress
    // bar, and places the banners and signs unless the host's "Display_Signs" is off.
    void BuildScenery();
    // The leg whose range holds the distance takes the sign; no leg: nothing.
    void PlaceSign(const char* bitmap, float distance, Model* model, bool across);
    void ClearSigns();
    // Fog on the device as the course's fog settings say (nothing turns it on).
    void SetFog();
    // Empties the 27 scenery texture slots.
    void ReleaseSceneTextures();
    const std::vector<TreeLine>& TreeLines() const { return m_TreeLines; }
    const std::vector<TreeGroup>& TreeGroups() const { return m_TreeGroups; }

    // LandscapeScenery.
    void GetSkyColor(int& red, int& green, int& blue) const override;
    float GetTexU() const override { return m_TexU; }
    Tex* GetSceneTexture(int slot) const override;
    // TerrainCourse.
    float TerrainTileU() const override { return m_TexU; }
    float TerrainTileV() const override { return m_TexV; }
    void ShowBuildProgress(int steps) override;
    // ProfileCourse.
    float ProfileHeightAt(float distance) override;

    // The ride's drawing: the legs in view of the scene's render camera, then the terrain patches
    // under the view. Legs out of view count down their release. 0.
    int Render();
    // Releases the mesh of every leg not drawn since the last call; the frame counter moves on.
    int FrameMove(int32_t elapsedMs);
    // One leg: its mesh (built when missing), draw list, trees and signs. kFail when the mesh
    // cannot be built.
    int DrawLeg(CourseLeg* leg);
    // The editor's plan view: a textured strip per leg, a line down from each leg's end and the
    // leg outlines tinted by wind (red for an error). 0.
    int RenderEditor();
    uint32_t FrameCounter() const { return m_FrameCounter; }

    // The "Building Track" progress bar: a build of `steps` steps filling the bar to the end
    // fraction; further phases fill it on from where the last one ended; each step shown
    // advances it, and a frame is drawn at most once per whole percent of the bar and once per
    // render period (the program's clock): the first advance of a build draws at once.
    void BeginProgress(int steps, float endFraction);
    void ProgressPhase(int steps, float endFraction);
    double ProgressFraction() const;
    int ProgressFrames() const { return m_ProgressFrames; }

    // The road meshes and the terrain around the road: the wide bands of every leg, the end rows,
    // the terrain grid and its patches (see _course_terrain.cpp).
    void BuildMeshes();
    // Walks a closed ring of boundary points through the terrain grid from the point at `start`,
    // cutting it into runs of the cells it crosses (patches made as needed); `left` tells the
    // patches which edge of the road the ring follows. Every step moves on and the walk is
    // bounded, whatever the points. One progress step per point.
    void WalkBoundary(const std::vector<TerrainPoint>& ring, size_t start, bool left);
    // The patch of a cell; null for an empty cell or outside the grid.
    TerrainPatch* PatchAt(int column, int row) const;
    // Whether one patch covers the whole grid (the road area lay in one cell).
    bool TerrainIsOnePatch() const;
    float PatchSize() const { return m_PatchSize; }
    bool BuildingTerrain() const { return m_BuildingTerrain; }
    // The mesh the last road build worked out (any leg's).
    const RoadMesh& RoadScratch() const { return m_RoadScratch; }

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
    // Where a query for the distance looks: on a loop within one lap, on an open course no
    // closer than 10 m to the end of the road (at `end`, GetEndDistance()).
    float QueryDistance(float distance, float end) const;

    // File reading and writing (_course_file.cpp).
    bool ReadContents(const std::string& given, std::string& contents);
    bool ReadSections(std::FILE* file);
    bool ReadLegacy(std::FILE* file);
    bool ReadLegs(SecFile& reader);
    bool ReadLeg(SecFile& reader);
    bool ReadPerf(SecFile& reader);
    bool WriteBody(SecFileWrite& out, int slot);
    void WriteLegs(SecFileWrite& out);
    void DumpLeg(std::string& out, int row, const CourseLeg* leg, bool mileColumns) const;
    void Trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));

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
    bool m_HasName = false;
    std::string m_Description;
    std::string m_Creator;
    float m_Offsets[4] = {};
    float m_StartFrom = 0.0f;
    bool m_MetricDump = false;
    bool m_SizeWarned = false;
    float m_ViewFrom = 0.0f;
    float m_ViewTo = 0.0f;
    int m_ViewSlot = -1;

    PerfSlot m_Perf[2];
    bool m_HasPerformance = false;
    bool m_KeepPerfSlots = false; // set while Load closes a loop it read anew: ClearPerf keeps the slots
    int32_t m_Version = 0;
    std::string m_FileName;
    std::string m_LoadedPath;
    std::string m_LoadedFolder;
    std::string m_Message;
    std::string m_ReadProblem; // why the last ReadSections stopped, for m_Message
    Logger* m_Log = nullptr;
    const RiderData* m_CurrentRider = nullptr;

    // The course in 3D.
    struct BoundaryPoint {
        TerrainPoint point;
        int column = 0, row = 0;
    };
    bool LoadSceneFile(const char* name, bool report);
    void ApplyScene(const SceneDescription& scene, const std::string& folder);
    void BuildRoadOutlines();
    void ChooseBands();
    void BuildBoundary();
    void BuildTerrainPatches();
    void FillTerrain();
    void SmoothTerrain();
    void AllocatePatches();
    TerrainPatch* MakePatch(int column, int row);
    void AddBoundaryPoint(bool left, const RoadVertex& vertex);
    // CellOf on the grid the terrain was built with (an edit since may have changed the course's).
    void TerrainCellOf(float x, float z, int* column, int* row) const;
    void DrawTerrain();
    void DrawProgressFrame(double fraction);

    SceneContext* m_Scene = nullptr;
    CourseHost* m_Host = nullptr;
    std::unique_ptr<D3DBase> m_Node;
    std::unique_ptr<Model> m_Billboard;
    std::unique_ptr<Model> m_Banner;
    Tex* m_SceneTextures[kSceneTextureSlots] = {};
    std::vector<TreeLine> m_TreeLines;
    std::vector<TreeGroup> m_TreeGroups;
    int m_SkyColor[3] = {94, 148, 250};
    float m_TexU = 20.0f;
    float m_TexV = 20.0f;
    bool m_FogOn = false;
    uint32_t m_FogColour = 0x00808100u;
    float m_FogDensity = 0.01f;
    RoadMesh m_RoadScratch;
    uint32_t m_FrameCounter = 0;

    double m_ProgressSteps = 1.0; // steps for the whole bar
    double m_ProgressDone = 0.0;
    int m_ProgressPercent = 0;    // the whole percent last drawn
    float m_ProgressEnd = 1.0f;   // end fraction of the current phase
    bool m_ProgressShown = false; // a frame of this build was drawn, at m_ProgressShownAt (ms)
    uint32_t m_ProgressShownAt = 0;
    int m_ProgressFrames = 0;

    float m_PatchSize = 200.0f;
    bool m_BuildingTerrain = false;
    std::vector<BoundaryPoint> m_LeftRun;
    std::vector<BoundaryPoint> m_RightRun;
};

// Of two course or performance files, the one written last; the only one that exists; or none.
std::optional<std::string> newerFile(const char* a, const char* b);

// One 32-bit value into a section, little-endian.
bool writeInt(SecFileWrite& out, int32_t value);
bool writeFloat(SecFileWrite& out, float value);
