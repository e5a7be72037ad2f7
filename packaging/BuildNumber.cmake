# The version's last part, the build number: the number of commits up to the one built
# (git rev-list --count HEAD), so that every build of another commit has a version of its
# own and a later commit a higher one. A tree without git history (a tarball, a shallow
# clone) takes -DKARVELLO_BUILD_NUMBER=N, or 0, below every counted build.
#
# Sets KARVELLO_BUILD_NUMBER and KARVELLO_BUILD_DATE (the commit's date, YYYY-MM-DD; empty
# without git), and configures again when a commit or a checkout changes them.

set(KARVELLO_BUILD_NUMBER "" CACHE STRING "The version's last part; empty: the number of commits")
set(KARVELLO_BUILD_DATE "")

# The tree is read where it lies, also when somebody else owns it (root building a
# clerk's clone), which git would otherwise refuse as a dubious owner.
function(karvello_git OUT)
    execute_process(COMMAND git -c "safe.directory=${CMAKE_CURRENT_SOURCE_DIR}" -C "${CMAKE_CURRENT_SOURCE_DIR}" ${ARGN}
                    OUTPUT_VARIABLE output ERROR_QUIET RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(rc EQUAL 0)
        set(${OUT} "${output}" PARENT_SCOPE)
    else()
        set(${OUT} "" PARENT_SCOPE)
    endif()
endfunction()

# Only this tree's own history counts, not that of a repository it was unpacked into.
karvello_git(karvello_git_top rev-parse --show-toplevel)
set(karvello_git_count "")
if(karvello_git_top)
    file(REAL_PATH "${karvello_git_top}" karvello_git_top)
    file(REAL_PATH "${CMAKE_CURRENT_SOURCE_DIR}" karvello_source_dir)
    if(karvello_git_top STREQUAL karvello_source_dir)
        karvello_git(karvello_git_shallow rev-parse --is-shallow-repository)
        karvello_git(karvello_git_count rev-list --count HEAD)
        karvello_git(KARVELLO_BUILD_DATE log -1 --format=%cs HEAD)
        if(karvello_git_shallow STREQUAL "true")
            # A shallow clone counts only the commits it holds.
            message(WARNING "A shallow clone cannot count its commits: the build number is 0 unless "
                            "-DKARVELLO_BUILD_NUMBER=N is given (or git fetch --unshallow)")
            set(karvello_git_count "")
        endif()
        # A commit or a checkout moves HEAD's log and the branch it names.
        foreach(karvello_ref HEAD logs/HEAD packed-refs)
            karvello_git(karvello_ref_path rev-parse --path-format=absolute --git-path ${karvello_ref})
            if(karvello_ref_path AND EXISTS "${karvello_ref_path}")
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${karvello_ref_path}")
            endif()
        endforeach()
        karvello_git(karvello_branch symbolic-ref -q HEAD)
        if(karvello_branch)
            karvello_git(karvello_ref_path rev-parse --path-format=absolute --git-path ${karvello_branch})
            if(karvello_ref_path AND EXISTS "${karvello_ref_path}")
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${karvello_ref_path}")
            endif()
        endif()
    endif()
endif()

if(NOT KARVELLO_BUILD_NUMBER STREQUAL "")
    if(NOT KARVELLO_BUILD_NUMBER MATCHES "^[0-9]+$")
        message(FATAL_ERROR "KARVELLO_BUILD_NUMBER must be a number, not '${KARVELLO_BUILD_NUMBER}'")
    endif()
    set(KARVELLO_BUILD_NUMBER ${KARVELLO_BUILD_NUMBER})
elseif(karvello_git_count MATCHES "^[0-9]+$")
    set(KARVELLO_BUILD_NUMBER ${karvello_git_count})
else()
    message(STATUS "No whole git history to count the commits of: build number 0 "
                   "(-DKARVELLO_BUILD_NUMBER=N sets one)")
    set(KARVELLO_BUILD_NUMBER 0)
endif()
