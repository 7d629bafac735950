// The process's own memory figures, from /proc/self (Linux): for tests and benchmarks that
// check what a load takes at its peak.
#pragma once

namespace kx::test {

// A "Vm..." line of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when missing.
long StatusKilobytes(const char* key);
// Sets the peak resident size back to the present one (Linux 4.0 on); false where that
// cannot be done.
bool ResetPeakResident();

}  // namespace kx::test
