# What every toolchain file here shares: Debian's cross compiler for DEBIAN_TRIPLET
# (i686-linux-gnu-g++ and the like), the foreign architecture's libraries where multiarch
# puts them (/usr/lib/MULTIARCH, installed as libfoo-dev:ARCH), and pkg-config answering
# for that architecture alone. Programs the build runs are found on the build machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${DEBIAN_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DEBIAN_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${DEBIAN_MULTIARCH})
set(PKG_CONFIG_EXECUTABLE ${DEBIAN_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config of the target architecture")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
