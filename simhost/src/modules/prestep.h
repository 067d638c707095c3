// Which vessel pre-steps the frame calls. Every VESSEL2 gets clbkPreStep in the simulator, but a
// call that cannot have an effect cannot be told from no call: VESSEL2's own empty default, and
// an override whose code is a bare return, are left out so that a crowd of such vessels (the
// markers of a long course) costs the frame nothing.
#pragma once

#include "host/orbiter_sdk.h"

namespace simhost {

// False only when the vessel's clbkPreStep is known to do nothing.
bool PreStepWorthCalling(const VESSEL2 &vessel);

}  // namespace simhost
