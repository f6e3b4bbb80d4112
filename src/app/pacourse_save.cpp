// The ride's saving: the performances at the race end, at a reset and when the ride is left, the
// named copies and the HTML reports.

#include "app/pacourse.h"

bool PACourse::SavePerformance()
{
    return false;
}

void PACourse::SaveOnLeave()
{
}

void PACourse::AskReport()
{
}

void PACourse::PrintReport()
{
}
