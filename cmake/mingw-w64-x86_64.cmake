# Cross-building for 64-bit Windows with Debian's mingw-w64 compilers, the
# posix thread model (std::thread, std::mutex and std::condition_variable
# need it). GOURDFRAY_WINDOWS_LIBS is the folder that tools/windows/libs.sh
# installed SDL2, libpng and zlib in.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${triple}-strip CACHE FILEPATH "")

set(GOURDFRAY_WINDOWS_LIBS "$ENV{GOURDFRAY_WINDOWS_LIBS}" CACHE PATH
    "Where SDL2, libpng and zlib for Windows are installed")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GOURDFRAY_WINDOWS_LIBS)
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${GOURDFRAY_WINDOWS_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No time stamp in the exe's header, so one commit builds the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
