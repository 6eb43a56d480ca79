#pragma once

namespace testing_support {

// A loopback TCP port that nobody listens on (free at the time of the call).
int freeLoopbackPort();

} // namespace testing_support
