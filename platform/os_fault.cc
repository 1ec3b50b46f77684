/*
 * Keeps one plan with its call count and decides, call by call, which I/O calls fail; disarming
 * leaves the counters readable.
 */
#include "platform/os_fault.h"

namespace {

bool g_armed = false;
OsFaultPlan g_plan;
long g_calls = 0;
int g_fired = 0;

}  // namespace

void OsArmFault(const OsFaultPlan& plan) {
  g_plan = plan;
  g_calls = 0;
  g_fired = 0;
  g_armed = true;
}

void OsDisarmFault() {
  g_armed = false;
  g_plan = OsFaultPlan();
}

long OsFaultCallCount() { return g_calls; }

int OsFaultFired() { return g_fired; }

int OsFaultOf(OsIOKind kind) {
  if (!g_armed || (g_plan.kinds & kind) == 0) return 0;
  long call = ++g_calls;
  if (g_plan.nth <= 0 || call < g_plan.nth) return 0;
  // With nth 3 and sticky off, call 3 alone fails; calls 1, 2 and 4 pass.
  if (call > g_plan.nth && !g_plan.sticky) return 0;
  g_fired = 1;
  return g_plan.error;
}

uint64_t OsFaultFreeBytes() { return g_armed ? g_plan.free_bytes : 0; }
