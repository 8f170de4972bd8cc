// Kernel services: the program's module, processor information, debugger output, the
// processor identification instruction, the millisecond timer and the performance
// counter, and where the program finds its files.
#include "platform/api/kernel.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/host/host.h"

// Answers the program's system calls from POSIX and the C++ library, and remembers the folders and
// hint used to find its files. Both the millisecond timer and the performance counter read one
// microsecond clock, so their readings agree. That clock is the installed host's, or the monotonic
// one while there is no host. The folder settings are plain globals, while the last error is held
// per thread.
struct Module {};

namespace {

Module programModule;
thread_local DWORD lastError = ERROR_SUCCESS;
std::string filesFolder;  // absolute; empty: the process's current folder
std::string missingFileHint;
std::string installedFilesFolder;

}  // namespace

namespace platform {

void SetFilesFolder(const std::string& folder) {
  std::error_code unknown;
  // Making the path absolute pins it, so a later change of the current folder does not move it.
  // From /game, "data/../maps" becomes /game/maps. If that fails, the next line keeps the folder
  // as given.
  filesFolder = folder.empty() ? "" : std::filesystem::absolute(folder, unknown).lexically_normal().string();
  if (unknown) filesFolder = folder;
}

std::string FilesFolder() {
  if (!filesFolder.empty()) return filesFolder;
  std::error_code unknown;
  // Read afresh on each call, so with no folder set the answer follows the process's current
  // folder.
  const std::string current = std::filesystem::current_path(unknown).string();
  return unknown ? "" : current;
}

void SetInstalledFilesFolder(const std::string& folder) {
  installedFilesFolder = folder;
}

const std::string& InstalledFilesFolder() {
  return installedFilesFolder;
}

void SetMissingFileHint(const std::string& hint) {
  missingFileHint = hint;
}

const std::string& MissingFileHint() {
  return missingFileHint;
}

std::string ExecutableFolder() {
  char executable[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length. Cutting at
  // the last slash turns /opt/game/run into /opt/game.
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length <= 0) return "";
  const std::string path(executable, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/'));
}

}  // namespace platform

HMODULE GetModuleHandle(const char* name) {
  return name ? nullptr : &programModule;
}

void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  const unsigned processors = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown; callers then see 1.
  info->dwNumberOfProcessors = processors == 0 ? 1 : processors;
#if defined(__x86_64__)
  info->dwProcessorType = PROCESSOR_AMD_X8664;
#elif defined(__i386__)
  info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
#else
  info->dwProcessorType = PROCESSOR_UNKNOWN;
#endif
}

void OutputDebugString(const char* text) {
  if (text) std::fputs(text, stderr);
}

DWORD GetLastError() {
  return lastError;
}

void SetLastError(DWORD error) {
  lastError = error;
}

BOOL ExecuteCpuid(DWORD leaf, DWORD registers[4]) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  // Fails when the processor does not support the leaf, and registers is then left untouched.
  if (!__get_cpuid(leaf, &a, &b, &c, &d)) return FALSE;
  registers[0] = a;
  registers[1] = b;
  registers[2] = c;
  registers[3] = d;
  return TRUE;
#else
  (void)leaf;
  (void)registers;
  return FALSE;
#endif
}

namespace {

constexpr LONGLONG kCounterFrequency = 1'000'000;  // the counter counts microseconds

// The host's clock, or the monotonic clock before any host is installed.
std::uint64_t Microseconds() {
  if (platform::Host* host = platform::CurrentHost()) return host->Microseconds();
  return platform::MonotonicMicroseconds();
}

}  // namespace

DWORD timeGetTime() {
  // Divides the full 64-bit value before narrowing it: 1,234,567 microseconds give 1234.
  return static_cast<DWORD>(Microseconds() / 1000);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = static_cast<LONGLONG>(Microseconds());
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  // Must match the unit of QueryPerformanceCounter: a difference of 1,500,000 counts divided by
  // this is 1.5 seconds.
  frequency->QuadPart = kCounterFrequency;
  return TRUE;
}
