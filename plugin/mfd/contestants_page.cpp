// Page 1: the own vessel compared with a target vessel.
#include "plugin/mfd/vantrel_mfd.h"

void VantrelMFD::DrawContestantsPage(HDC) {}
