# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX threads, for std::thread)
# against a prefix of the Windows libraries. KARVELLO_WINDOWS_PREFIX names that prefix;
# scripts/windows-build.sh unpacks or builds it and passes it here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT KARVELLO_WINDOWS_PREFIX AND DEFINED ENV{KARVELLO_WINDOWS_PREFIX})
    set(KARVELLO_WINDOWS_PREFIX "$ENV{KARVELLO_WINDOWS_PREFIX}")
endif()
if(NOT KARVELLO_WINDOWS_PREFIX)
    message(FATAL_ERROR "KARVELLO_WINDOWS_PREFIX names no prefix of the Windows libraries")
endif()
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KARVELLO_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${KARVELLO_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's build tools (moc, rcc, uic) are the host's, of the same Qt version.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# Test programs, and the configure checks that run what they build, run under Wine.
get_filename_component(_karvello_wine_run "${CMAKE_CURRENT_LIST_DIR}/../../scripts/windows/wine-run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR env "KARVELLO_WINDOWS_PREFIX=${KARVELLO_WINDOWS_PREFIX}" "${_karvello_wine_run}")
