// Kernel services: module handle, processor information, debugger output, the
// processor identification instruction, and the millisecond timer.
#pragma once

#include "platform/types.h"

struct SYSTEM_INFO {
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
};

constexpr DWORD PROCESSOR_INTEL_386 = 386;
constexpr DWORD PROCESSOR_INTEL_486 = 486;
constexpr DWORD PROCESSOR_INTEL_PENTIUM = 586;
constexpr DWORD PROCESSOR_AMD_X8664 = 8664;
constexpr DWORD PROCESSOR_UNKNOWN = 0;

HMODULE GetModuleHandle(const char* name);
void GetSystemInfo(SYSTEM_INFO* info);
void OutputDebugString(const char* text);

// Executes CPUID with EAX = leaf and stores EAX, EBX, ECX, EDX in registers. Returns
// FALSE, storing nothing, where the instruction does not exist (it would fault).
BOOL ExecuteCpuid(DWORD leaf, DWORD registers[4]);

// Milliseconds from a monotonic clock, wrapping at 2^32.
DWORD timeGetTime();

// The program's entry, called by the platform's start-up code.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine, int showCommand);
