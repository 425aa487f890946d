// The test interface at its real values.
#include "common/test_seams.h"

namespace hv {

TestSeams gTestSeams = {nullptr, -1, {0xFFFFFFFFu, "ff02::1", 2000}, 0};

}  // namespace hv
