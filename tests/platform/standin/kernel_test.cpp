// Kernel services: debugger output, the module handle, processor information and CPUID.
#include "platform/api/kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(KernelTest, DebuggerOutputIsWrittenAsItIs) {
  ::testing::internal::CaptureStderr();
  // The first text ends in a newline and the second does not, so the exact comparison below shows
  // that nothing is added, dropped or put between two calls.
  OutputDebugString("handle is null\n");
  OutputDebugString("no newline");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "handle is null\nno newline");
}

TEST(KernelTest, ModuleHandleIsTheProgramsOwn) {
  HMODULE module = GetModuleHandle(nullptr);
  EXPECT_NE(module, nullptr);
  // Asking again with null must give the same handle, while a name that isn't loaded gives null
  // rather than falling back to the program's own module.
  EXPECT_EQ(GetModuleHandle(nullptr), module);
  EXPECT_EQ(GetModuleHandle("other.dll"), nullptr);
}

TEST(KernelTest, ProcessorInformationAndIdentification) {
  SYSTEM_INFO info = {};
  GetSystemInfo(&info);
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
  DWORD registers[4] = {0, 0, 0, 0};
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(info.dwProcessorType, sizeof(void*) == 8 ? PROCESSOR_AMD_X8664 : PROCESSOR_INTEL_PENTIUM);
  ASSERT_TRUE(ExecuteCpuid(0, registers));
  EXPECT_GE(registers[0], 1u) << "leaf 1 exists on every processor that has the instruction";
  // The vendor name is twelve printable characters in EBX, EDX, ECX.
  char vendor[13] = {};
  // The array holds EAX, EBX, ECX and EDX in that order, so the name is read from indexes 1, 3 and
  // 2. The thirteenth byte stays zero and ends the string for the failure text.
  std::memcpy(vendor, &registers[1], 4);
  std::memcpy(vendor + 4, &registers[3], 4);
  std::memcpy(vendor + 8, &registers[2], 4);
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(vendor[i] >= 0x20 && vendor[i] < 0x7F) << vendor;
#else
  EXPECT_EQ(info.dwProcessorType, PROCESSOR_UNKNOWN);
  EXPECT_FALSE(ExecuteCpuid(1, registers));
  EXPECT_EQ(registers[3], 0u) << "nothing stored";
#endif
}

}  // namespace
