# SPDX-License-Identifier: MIT
# 32-bit Linux build: the host g++ with -m32, so records keep their ILP32 layouts.
# The presets' toolchain, and the one libbmp-dev ships for host projects on
# amd64 (gcc-multilib, g++-multilib):
#   cmake -DCMAKE_TOOLCHAIN_FILE=/usr/lib/i386-linux-gnu/cmake/bmp/toolchain-linux-i386.cmake
# with which find_package(bmp) finds the i386 package.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
