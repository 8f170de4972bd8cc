// What each method costs to draw, counted on the performance counter.
#include "app/method_costs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "platform/api/host_settings.h"
#include "platform/api/kernel.h"

// The index in turn refers to this vector, so rows are only ever appended here and never reordered
// or removed.
MethodCosts methodCosts;

namespace {

LONGLONG Now() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

LONGLONG TicksPerSecond() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

// Finds the row by method and vertical-sync setting, or appends an empty one. It returns an index
// because a later push_back may move the rows in memory.
int RowOf(const BlendMethod* method, bool verticalSync) {
  std::vector<MethodCost>& rows = methodCosts.rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].method == method && rows[i].verticalSync == verticalSync) return static_cast<int>(i);
  }
  rows.push_back(MethodCost{method, verticalSync, 0, 0, 0});
  return static_cast<int>(rows.size()) - 1;
}

// Adds the time since turnStart to the running row. With no turn running it adds nothing, so
// ending a turn twice is harmless.
void EndTurn(LONGLONG now) {
  if (methodCosts.turn >= 0) methodCosts.rows[methodCosts.turn].ticks += now - methodCosts.turnStart;
  methodCosts.turn = -1;
}

}  // namespace

bool HasRunFor(const BlendMethod* method, int seconds) {
  LONGLONG ticks = 0;  // with vertical sync on too, should a user have turned it on
  for (const MethodCost& row : methodCosts.rows) {
    if (row.method == method) ticks += row.ticks;
  }
  // Only ended turns are in the sum. Multiplying keeps it in whole ticks: at 10,000,000 ticks a
  // second, 2 seconds need 20,000,000.
  return ticks >= seconds * TicksPerSecond();
}

void CountTurnStart() {
  // One reading both closes the old turn and opens the new one, so no time falls between them.
  const LONGLONG now = Now();
  EndTurn(now);
  const BlendMethod* method = MethodOf(blendMode);
  if (!method) return;
  methodCosts.turn = RowOf(method, platform::VerticalSync());
  methodCosts.turnStart = now;
}

void CountFrameDrawn() {
  // No turn runs when blendMode has no method, and such a frame is not counted.
  if (methodCosts.turn < 0) return;
  MethodCost& row = methodCosts.rows[methodCosts.turn];
  row.drawnTicks += Now() - methodCosts.turnStart;
  ++row.frames;
}

void CountTurnEnd() {
  EndTurn(Now());
}

void WriteMethodCosts() {
  if (methodCosts.rows.empty()) return;
  // Sorting a copy leaves the index in turn valid.
  std::vector<MethodCost> rows = methodCosts.rows;
  // In the order of the methods' numbers (the table's), vertical sync on before off.
  std::sort(rows.begin(), rows.end(), [](const MethodCost& a, const MethodCost& b) {
    return a.method != b.method ? a.method->Number() < b.method->Number() : a.verticalSync > b.verticalSync;
  });
  // The length of the heading "method", the least width of that column.
  int nameWidth = 6;
  for (const MethodCost& row : rows)
    nameWidth = std::max(nameWidth, static_cast<int>(std::strlen(row.method->text())));
  const double perSecond = static_cast<double>(TicksPerSecond());
  std::printf("key  %-*s  vsync  seconds    frames  frames/s  us/frame drawn\n", nameWidth, "method");
  for (const MethodCost& row : rows) {
    std::printf("F%-3d %-*s  %-5s", row.method->Number(), nameWidth, row.method->text(),
                row.verticalSync ? "on" : "off");
    const double seconds = static_cast<double>(row.ticks) / perSecond;
    // Turns whose frames never reached CountFrameDrawn leave ticks but no frames; this branch also
    // keeps the division below from a zero count.
    if (row.frames == 0) {
      std::printf("  not available\n");
    } else {
      std::printf("  %7.2f  %8u  %8.1f  %14.1f\n", seconds, static_cast<unsigned>(row.frames),
                  seconds > 0 ? row.frames / seconds : 0.0,
                  static_cast<double>(row.drawnTicks) / perSecond * 1e6 / row.frames);
    }
  }
  std::fflush(stdout);
}
