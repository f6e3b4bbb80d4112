#include "platform/sys/random.h"

namespace platform::sys {

Random& projectRandom()
{
    static Random generator;
    return generator;
}

} // namespace platform::sys
