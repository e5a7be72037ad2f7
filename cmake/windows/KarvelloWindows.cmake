# The Windows build: the same targets as on Linux, with the Windows versions of the
# files that talk to the system in place of the POSIX ones.

# karvello_windows_sources(TARGET REPLACE posix.cpp... WITH win.cpp...): the files
# after REPLACE leave TARGET (their names relative to its folder), those after WITH join it.
function(karvello_windows_sources TARGET)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "REPLACE;WITH")
    get_target_property(arrSources ${TARGET} SOURCES)
    foreach(strFile IN LISTS arg_REPLACE)
        list(REMOVE_ITEM arrSources ${strFile})
    endforeach()
    list(APPEND arrSources ${arg_WITH})
    set_target_properties(${TARGET} PROPERTIES SOURCES "${arrSources}")
endfunction()

# karvello_windows_resources(TARGET DESCRIPTION): the icon (resource 128), the version
# information (string table 041104B0, Japanese in Unicode) and the manifest (no
# elevation, DPI aware, common controls 6) built into the program TARGET.
function(karvello_windows_resources TARGET DESCRIPTION)
    # The version every program carries (KarvelloVersion.h); FILEVERSION takes four
    # numbers, a version with fewer or with other text gives zeros.
    set(KARVELLO_FILE_VERSION "${PROJECT_VERSION}")
    string(REGEX MATCHALL "[0-9]+" arrParts "${KARVELLO_FILE_VERSION}")
    list(LENGTH arrParts nParts)
    while(nParts LESS 4)
        list(APPEND arrParts 0)
        list(LENGTH arrParts nParts)
    endwhile()
    list(SUBLIST arrParts 0 4 arrParts)
    list(JOIN arrParts "," KARVELLO_VERSION_COMMAS)
    list(JOIN arrParts "." KARVELLO_VERSION_DOTTED)
    set(KARVELLO_PROGRAM ${TARGET})
    set(KARVELLO_DESCRIPTION "${DESCRIPTION}")
    set(KARVELLO_ICON "${PROJECT_SOURCE_DIR}/resources/windows/karvello.ico")
    set(strDir "${CMAKE_BINARY_DIR}/windows-resources/${TARGET}")
    set(KARVELLO_MANIFEST "${strDir}/karvello.manifest")
    configure_file("${PROJECT_SOURCE_DIR}/resources/windows/karvello.manifest" "${KARVELLO_MANIFEST}" @ONLY)
    configure_file("${PROJECT_SOURCE_DIR}/resources/windows/karvello.rc.in" "${strDir}/karvello.rc" @ONLY)
    target_sources(${TARGET} PRIVATE "${strDir}/karvello.rc")
    set_property(SOURCE "${strDir}/karvello.rc" APPEND PROPERTY OBJECT_DEPENDS
                 "${KARVELLO_ICON}" "${KARVELLO_MANIFEST}")
endfunction()

# GoogleTest built for Windows from Debian's source (package googletest), with the
# targets the Linux build gets from the installed package.
macro(karvello_windows_googletest)
    set(KARVELLO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source, built for the Windows tests")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    # Its own code is not held to the project's warning flags.
    add_subdirectory(${KARVELLO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    foreach(strTarget gtest gtest_main gmock gmock_main)
        target_compile_options(${strTarget} PRIVATE -Wno-error)
        # GoogleTest 1.12 names its targets GTest::... itself.
        if(NOT TARGET GTest::${strTarget})
            add_library(GTest::${strTarget} ALIAS ${strTarget})
        endif()
    endforeach()
endmacro()
