// What each method costs: for every method that drew, with vertical sync on and off
// apart, the seconds the loop spent on its frames (from each frame's start to the next
// one's, or to the next message), their number, and the time from each frame's start to
// its flip (so the wait for the display's refresh is left out; with vertical sync on that
// time is a frame drawn after sleeping through the wait, its caches cold, and ranks nothing). The table of
// them goes to standard output when the program ends.
#pragma once

#include <vector>

#include "platform/api/types.h"

struct BlendMethod;

struct MethodCost {
  const BlendMethod* method;
  bool verticalSync;
  LONGLONG ticks;       // the loop's turns with this method, in performance-counter ticks
  LONGLONG drawnTicks;  // from each frame's start to its flip
  DWORD frames;         // frames that reached their flip
};

struct MethodCosts {
  std::vector<MethodCost> rows;
  int turn = -1;  // the row of the loop turn running, if any
  LONGLONG turnStart = 0;
};
extern MethodCosts methodCosts;

// A loop turn begins with a frame; a turn still running ends here.
void CountTurnStart();
// The frame of the running turn is drawn and about to be flipped.
void CountFrameDrawn();
// The loop takes a message or waits for one: the running turn ends here.
void CountTurnEnd();
// Whether the loop's turns with the method, vertical sync on and off together, have
// taken at least that many seconds.
bool HasRunFor(const BlendMethod* method, int seconds);
// The table, once the program ends: a header line and a row per method and vertical-sync
// setting that ran; nothing when none ran.
void WriteMethodCosts();
