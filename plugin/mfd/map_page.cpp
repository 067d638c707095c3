// Page 2: a heading-up map of the course around the vessel.
#include "plugin/mfd/vantrel_mfd.h"

void VantrelMFD::DrawMapPage(HDC) {}
