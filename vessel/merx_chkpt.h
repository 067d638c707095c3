// The checkpoint marker vessel: a passive landed object of fixed size, mass and touchdown
// points that carries the beacon lights its class file describes.
#pragma once

#include "host/orbiter_sdk.h"

// Final because the destructor is not virtual: the module destroys instances only as this class.
class MERX_CHKPT final : public VESSEL2 {
 public:
  MERX_CHKPT(OBJHANDLE hVessel, int flightmodel);
  ~MERX_CHKPT();
  MERX_CHKPT(const MERX_CHKPT &) = delete;
  MERX_CHKPT &operator=(const MERX_CHKPT &) = delete;

  void clbkSetClassCaps(FILEHANDLE cfg) noexcept override;
  void clbkPreStep(double simt, double simdt, double mjd) noexcept override;

 private:
  void SetUpBeacons(FILEHANDLE cfg) noexcept;

  // Registered with the host, which may refer to every record and its two vectors until the
  // vessel is destroyed; each record owns its pos and col.
  BEACONLIGHTSPEC *beacons = nullptr;
  int beaconCount = 0;
};
