# Cross-build for 64-bit ARM Linux with Debian's crossbuild-essential-arm64.
#
# The compiler brings its own C library and libstdc++ (/usr/aarch64-linux-gnu). Everything
# else (Boost, fmt, tinyxml2, GoogleTest) comes from GENTL_ARM64_SYSROOT: a folder into which
# Debian's arm64 packages were unpacked with dpkg -x (scripts/arm64.sh makes it), so the
# host's package state is left alone. That folder also holds the arm64 loader, libc and
# libstdc++, so qemu-aarch64 -L <sysroot> runs the test programs.
#
#   cmake -S . -B build-arm64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
#     -DGENTL_ARM64_SYSROOT=$PWD/build-arm64/sysroot

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT GENTL_ARM64_SYSROOT AND DEFINED ENV{GENTL_ARM64_SYSROOT})
  set(GENTL_ARM64_SYSROOT "$ENV{GENTL_ARM64_SYSROOT}")
endif()
if(NOT GENTL_ARM64_SYSROOT)
  message(FATAL_ERROR "Set GENTL_ARM64_SYSROOT to the unpacked arm64 packages (scripts/arm64.sh prepares it)")
endif()
if(NOT IS_DIRECTORY "${GENTL_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "GENTL_ARM64_SYSROOT=${GENTL_ARM64_SYSROOT} holds no arm64 libraries")
endif()
# try_compile projects read this file again in their own folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GENTL_ARM64_SYSROOT)

# Packages and libraries only from the target trees, programs only from the host.
set(CMAKE_FIND_ROOT_PATH "${GENTL_ARM64_SYSROOT}" /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The libraries' own dependencies (libboost_thread needs libboost_atomic, ...) are found
# in the sysroot at link time.
foreach(_kind EXE SHARED MODULE)
  set(CMAKE_${_kind}_LINKER_FLAGS_INIT
    "-Wl,-rpath-link,${GENTL_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
endforeach()

# pkg-config (tinyxml2) reads the arm64 .pc files and prefixes their paths with the sysroot.
set(ENV{PKG_CONFIG_LIBDIR}
  "${GENTL_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${GENTL_ARM64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${GENTL_ARM64_SYSROOT}")
unset(ENV{PKG_CONFIG_PATH})

# Test programs run under user-mode emulation, with the sysroot as the root for the
# loader and the shared libraries; gtest_discover_tests and CTest use it too.
find_program(GENTL_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(GENTL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${GENTL_QEMU_AARCH64};-L;${GENTL_ARM64_SYSROOT}")
endif()
