// Everything a module of the simulator includes.
#pragma once

#include "gdi.h"
#include "local_time.h"
#include "mfd_api.h"
#include "orbiter_api.h"
#include "vessel_api.h"
