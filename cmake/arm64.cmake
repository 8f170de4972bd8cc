# 64-bit ARM (Debian arm64): its programs run here under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DEBIAN_TRIPLET aarch64-linux-gnu)
set(DEBIAN_MULTIARCH aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
