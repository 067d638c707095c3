// Everything a module of the simulator includes: our own declarations, which the stand-in
// implements, or the simulator's SDK when the build names one (ORBITER_SDK_DIR).
#pragma once

#if defined(VANTREL_ORBITER_SDK)
#include "sdk_adapter.h"
#else
#include "gdi.h"
#include "local_time.h"
#include "mfd_api.h"
#include "orbiter_api.h"
#include "vessel_api.h"
#endif
