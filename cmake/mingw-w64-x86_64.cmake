# Cross-compiling for 64-bit Windows with Debian's MinGW-w64, posix thread model (std::thread).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_PREFIX_PATH=DEPS ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LUMBO_MINGW_HOST x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${LUMBO_MINGW_HOST}-gcc-posix ${LUMBO_MINGW_HOST}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${LUMBO_MINGW_HOST}-g++-posix ${LUMBO_MINGW_HOST}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${LUMBO_MINGW_HOST}-windres REQUIRED)

# Headers and libraries come from the MinGW sysroot and the prefixes given on the command
# line (CMAKE_PREFIX_PATH), never from the build machine's own /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${LUMBO_MINGW_HOST} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each executable is linked whole: the C++ and GCC runtimes, winpthreads and the libraries
# (built static by scripts/build-windows.sh), so one C++ runtime serves the show and
# libopenmpt and the programs need no DLL beside them. No link time stamp, so that the same
# sources link to the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

# pkg-config looks only at the cross prefixes.
set(ENV{PKG_CONFIG_LIBDIR} "")
foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
  set(ENV{PKG_CONFIG_LIBDIR} "$ENV{PKG_CONFIG_LIBDIR}:${prefix}/lib/pkgconfig")
endforeach()
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Build steps that run a tool just built (the data files) run it under Wine; WINEPATH must
# name the folders of the DLLs it needs (scripts/build-windows.sh sets it).
find_program(LUMBO_WINE NAMES wine wine64)
if(LUMBO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${LUMBO_WINE})
endif()
