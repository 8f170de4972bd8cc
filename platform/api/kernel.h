// Kernel services: module handle, processor information, debugger output, the
// processor identification instruction, the millisecond timer and the performance
// counter, and where the program finds its files (its pictures' folder, the hint for a
// missing one, the executable's own folder).
#pragma once

#include <string>

#include "platform/api/types.h"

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

// The calling thread's last error: why the last call that sets it failed, or
// ERROR_SUCCESS. LoadImage sets it on every call.
DWORD GetLastError();
void SetLastError(DWORD error);

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_BAD_FORMAT = 11;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Executes CPUID with EAX = leaf and stores EAX, EBX, ECX, EDX in registers. Returns
// FALSE, storing nothing, where the instruction does not exist (it would fault).
BOOL ExecuteCpuid(DWORD leaf, DWORD registers[4]);

// Milliseconds from a monotonic clock, wrapping at 2^32.
DWORD timeGetTime();

// The high-resolution counter of the same clock, and its ticks per second. Both always
// succeed here.
struct LARGE_INTEGER {
  LONGLONG QuadPart;
};
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

namespace platform {

// The program's current folder, where LoadImage reads a file named without a folder: the
// process's own current folder unless the process entry names another (its --pictures).
// A folder named need not exist; no file is found in it then.
void SetFilesFolder(const std::string& folder);
// As an absolute path; empty when the process's current folder cannot be told.
std::string FilesFolder();

// Where LoadImage looks for a file that is not in the program's current folder: the
// folder of the program's own files as installed, named by the process entry. A file read
// from there is named once on standard error, with the folder. Empty (the default): none.
void SetInstalledFilesFolder(const std::string& folder);
const std::string& InstalledFilesFolder();

// A line for the program to add when a file it needs is not found: where its own files
// are, as the process entry knows it. Empty unless the entry set one.
void SetMissingFileHint(const std::string& hint);
const std::string& MissingFileHint();

// The folder of the running executable (under valgrind too, which answers for the
// program), empty when it cannot be told.
std::string ExecutableFolder();

}  // namespace platform

// The program's entry, called by the platform's start-up code.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine, int showCommand);
