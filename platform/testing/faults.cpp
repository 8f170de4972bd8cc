// Fault injection into DirectDraw operations and into allocations: call counts and the
// faults armed against them; and window creation made to fail.
#include "platform/testing/faults.h"

#include <array>
#include <vector>

#include "platform/api/directdraw.h"

namespace platform {
namespace {

// Counts the operations through the last enumerator, so one added after GetSurfaceDesc must take
// its place here or its calls would index past the array.
constexpr std::size_t kOperationCount = static_cast<std::size_t>(DDOperation::GetSurfaceDesc) + 1;

struct Fault {
  DDOperation operation;
  unsigned nth;
  HRESULT result;
  unsigned remaining;
};

struct AllocationFault {
  unsigned nth;
  unsigned remaining;
};

struct FaultState {
  std::array<unsigned, kOperationCount> calls{};
  std::vector<Fault> faults;
  bool windowCreationFails = false;
  unsigned allocations = 0;
  std::vector<AllocationFault> allocationFaults;
};

FaultState& State() {
  static FaultState state;
  return state;
}

// Lives outside FaultState, so ClearFaults leaves it as it is.
long rowPadding = 0;

}  // namespace

void InjectFault(DDOperation operation, unsigned nth, HRESULT result, unsigned times) {
  // With nth 3 and times 2, calls 3 and 4 get the result, unless a fault armed earlier answers
  // them first. An nth of 0 is taken as 1.
  State().faults.push_back(Fault{operation, nth == 0 ? 1 : nth, result, times});
}

void FailWindowCreation() {
  State().windowCreationFails = true;
}

bool WindowCreationFails() {
  return State().windowCreationFails;
}

void InjectAllocationFailure(unsigned nth, unsigned times) {
  State().allocationFaults.push_back(AllocationFault{nth == 0 ? 1 : nth, times});
}

void ClearFaults() {
  State() = FaultState{};
}

unsigned CallCount(DDOperation operation) {
  return State().calls[static_cast<std::size_t>(operation)];
}

unsigned AllocationCount() {
  return State().allocations;
}

bool BeginAllocation() {
  FaultState& state = State();
  // Counted before the faults are checked, so refused allocations count too.
  ++state.allocations;
  for (AllocationFault& fault : state.allocationFaults) {
    if (fault.remaining == 0 || state.allocations < fault.nth) continue;
    // One refusal uses up one fault only: two faults armed with nth 2 and times 1 fail allocations
    // 2 and 3.
    --fault.remaining;
    return false;
  }
  return true;
}

void CountCall(DDOperation operation) {
  ++State().calls[static_cast<std::size_t>(operation)];
}

// The first armed fault that has reached its call and still has answers left.
HRESULT TakeFault(DDOperation operation) {
  FaultState& state = State();
  const unsigned call = state.calls[static_cast<std::size_t>(operation)];
  for (Fault& fault : state.faults) {
    if (fault.operation != operation || fault.remaining == 0 || call < fault.nth) continue;
    // Each question spends an answer without advancing the call count, so a Lock that keeps
    // retrying one call uses up `times` and then gets DD_OK.
    --fault.remaining;
    return fault.result;
  }
  return DD_OK;
}

void PadSurfaceRows(long bytes) {
  rowPadding = bytes;
}

long SurfaceRowPadding() {
  return rowPadding;
}

}  // namespace platform
