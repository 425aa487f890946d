// The scan job's phases: the rule every change follows, and the assertion that stops a change
// the rule forbids in a build with assertions (the native tests and the checked Windows build).
#include <gtest/gtest.h>

#include "device/scan_job.h"

namespace {

using namespace hv;

struct PhaseCase {
  int32_t from, to;
  bool prepared, allowed;
};

// The table of docs/ARCHITECTURE.md, with the changes it leaves out.
constexpr PhaseCase kPhaseCases[] = {
    {kJobIdle, kJobPrepared, false, true},               // a prepare
    {kJobPrepared, kJobPrepared, true, true},            // a prepare again
    {kJobPrepared, kJobTransferring, true, true},        // a transfer starts on the prepared job
    {kJobTransferring, kJobTransferring, false, true},   // each further strip
    {kJobTransferring, kJobPrepared, true, true},        // a prepare while a memory transfer runs
    {kJobIdle, kJobIdle, false, true},                   // the end of a transfer, from any phase
    {kJobPrepared, kJobIdle, true, true},
    {kJobTransferring, kJobIdle, false, true},
    {kJobIdle, kJobTransferring, false, false},          // never a transfer without a prepared job
    {kJobPrepared, kJobTransferring, false, false},      // nor once the prepared flag is gone
    {kJobIdle, 3, false, false},                         // no phase beyond the three
    {7, kJobIdle, false, false},
    {-1, kJobPrepared, true, false},
};

TEST(JobPhase, ChangesFollowTheRule) {
  for (const PhaseCase& c : kPhaseCases)
    EXPECT_EQ(JobPhaseChangeAllowed(c.from, c.to, c.prepared), c.allowed)
        << c.from << " -> " << c.to << " prepared " << c.prepared;
}

TEST(JobPhase, AnAllowedChangeIsRecorded) {
  gScanJob = {};
  SetJobPhase(kJobPrepared);
  EXPECT_EQ(gScanJob.phase, kJobPrepared);
  gScanJob.prepared = 1;
  SetJobPhase(kJobTransferring);
  EXPECT_EQ(gScanJob.phase, kJobTransferring);
  SetJobPhase(kJobIdle);
  EXPECT_EQ(gScanJob.phase, kJobIdle);
  gScanJob = {};
}

#ifdef NDEBUG
// The shipped build checks nothing at run time: the change is made as asked.
TEST(JobPhase, TheShippedBuildMakesAForbiddenChangeUnchecked) {
  gScanJob = {};
  SetJobPhase(kJobTransferring);
  EXPECT_EQ(gScanJob.phase, kJobTransferring);
  gScanJob = {};
}
#else
TEST(JobPhaseDeathTest, AForbiddenChangeStopsTheProgram) {
  gScanJob = {};
  EXPECT_DEATH(SetJobPhase(kJobTransferring), "JobPhaseChangeAllowed");
  EXPECT_EQ(gScanJob.phase, kJobIdle);
}
#endif

}  // namespace
