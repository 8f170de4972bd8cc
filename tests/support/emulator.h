// The user-mode emulator the tests run under (qemu-user, in a cross build for ARM), or
// null when they run on the processor they were built for. Under it a test program cannot
// start itself afresh (the kernel runs no program of another architecture by itself), and
// the emulator does not pass an address-space limit on (it would bound the emulator).
#pragma once

namespace testing_support {

#ifdef TESTS_EMULATOR
inline constexpr const char* kEmulator = TESTS_EMULATOR;
#else
inline constexpr const char* kEmulator = nullptr;
#endif

}  // namespace testing_support
