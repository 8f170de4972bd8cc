// The benchmark run, when the run settings ask for one: every method of the method table in
// turn for the same time, with vertical sync off, then the window's closing. It presses the
// keys a user would, in the window that has the focus, and reads how long the running method
// has drawn from the method costs.
#pragma once

// Starts the run if the run settings ask for one: vertical sync off, F6's colour key and
// the first method's key posted.
void StartBenchmark();
// At the start of a loop turn: once the method running has had its time, the next one's
// key, or after the last the window's closing.
void StepBenchmark();
