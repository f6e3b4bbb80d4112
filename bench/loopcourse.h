#pragma once
// The 20 km course the scenery and ride benchmarks ride: four sides of six 800 m legs with grades
// and S-bends (the very first 700 m, so the road ends short of the start line), a level quarter
// turn after each, closed by the editor's own operation.

#include "course/_course.h"
#include "foundation/globals.h"

namespace benchsupport {

inline void buildLoop(_Course& course)
{
    g_metricUnits = true;
    course.Tidy();
    const float grades[] = {0.03f, -0.02f, 0.01f, -0.03f, 0.0f, 0.01f};
    for (int side = 0; side < 4; ++side) {
        for (int i = 0; i < 6; ++i) {
            course.AddLeg(0);
            course.SetLastLegLength(side == 0 && i == 0 ? 700.0f : 800.0f);
            course.SetLastLegBend(i % 2 ? -10.0f : 10.0f);
            course.SetLastLegGrade(grades[i]);
        }
        course.AddLeg(0);
        course.SetLastLegLength(300.0f);
        course.SetLastLegBend(90.0f);
        course.SetLastLegGrade(0.0f);
    }
    course.CloseLoop(true, false);
}

} // namespace benchsupport
