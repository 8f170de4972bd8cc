# 32-bit ARM with hardware floating point (Debian armhf, ARMv7; NEON is optional there):
# its programs run here under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(DEBIAN_TRIPLET arm-linux-gnueabihf)
set(DEBIAN_MULTIARCH arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
