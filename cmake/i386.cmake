# The 32-bit PC (Debian i386): its programs run on an amd64 kernel as they are.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DEBIAN_TRIPLET i686-linux-gnu)
set(DEBIAN_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
