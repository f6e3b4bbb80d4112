#pragma once
// What the drawing side hangs on the course model. The model decides when a leg's mesh or the
// course's terrain is out of date and drops it; what the meshes and patches are is the scene's
// business, so the model only knows these two bases.

class CourseLegMesh {
public:
    virtual ~CourseLegMesh() = default;
};

class CourseTerrain {
public:
    virtual ~CourseTerrain() = default;
};
