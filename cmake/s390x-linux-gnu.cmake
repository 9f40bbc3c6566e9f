# Cross build for 64-bit IBM Z, a big-endian CPU (Debian's g++-s390x-linux-gnu);
# tests run under qemu-user.
set(RIVLOK_CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-s390x)
