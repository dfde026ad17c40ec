# Cross build of the Windows flavour with Debian's mingw-w64 (the posix-threads
# flavour, for std::thread and friends): 64-bit Windows 10, wide-character API,
# static C++ runtime so the executable needs only the system's own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(quarn_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${quarn_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${quarn_mingw_triple}-g++-posix)
set(CMAKE_ASM_COMPILER ${quarn_mingw_triple}-gcc-posix)
set(CMAKE_RC_COMPILER ${quarn_mingw_triple}-windres)
set(CMAKE_AR ${quarn_mingw_triple}-gcc-ar-posix)
set(CMAKE_RANLIB ${quarn_mingw_triple}-gcc-ranlib-posix)

# Libraries built for the target (scripts/windows/build-deps.sh) live under
# QUARN_WINDOWS_DEPS; nothing of the build machine's /usr/include is used.
set(CMAKE_FIND_ROOT_PATH /usr/${quarn_mingw_triple} ${QUARN_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Try-compiles see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUARN_WINDOWS_DEPS)

add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00 NTDDI_VERSION=0x0A000000)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
