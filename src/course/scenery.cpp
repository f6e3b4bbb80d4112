/*
 * Holds the one set of scenery values, built with its defaults on the first call.
 */
#include "course/scenery.h"

SceneryValues& sceneryValues()
{
    static SceneryValues values;
    return values;
}
