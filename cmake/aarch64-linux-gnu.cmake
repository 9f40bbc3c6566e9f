# Cross build for 64-bit Arm (Debian's g++-aarch64-linux-gnu); tests run under
# qemu-user.
set(RIVLOK_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64)
