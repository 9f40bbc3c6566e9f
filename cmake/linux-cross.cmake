# Shared part of the Linux cross builds for other CPUs (included by the
# toolchain files that set RIVLOK_CROSS_TRIPLE and CMAKE_SYSTEM_PROCESSOR):
# Debian's cross compilers <triple>-g++ with their default flags, programs
# linked statically so that qemu-user runs them without a target root.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${RIVLOK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${RIVLOK_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${RIVLOK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
