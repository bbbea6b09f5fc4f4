// The client's code runs in the test process here: it names itself in its
// messages as the client program does, before any test runs.
#include "common.h"

namespace {

const bool named = (setprogramname("client", "client"), true);

} // namespace
