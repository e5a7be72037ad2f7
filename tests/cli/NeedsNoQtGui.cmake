# cmake -DPROGRAM=path/to/karvello-report -P NeedsNoQtGui.cmake
#
# Fails when the program, or any shared library the loader brings in with it at start,
# needs Qt's GUI or widget library, naming what needs it. A single call from the
# program's own code into either (a QImage in a document class, say) is enough to make
# every command of the program load it.
if(NOT PROGRAM OR NOT EXISTS "${PROGRAM}")
    message(FATAL_ERROR "PROGRAM=${PROGRAM}: no such file")
endif()
find_program(READELF readelf REQUIRED)
find_program(LDD ldd REQUIRED)

# Every library loaded at start, as the loader resolves them.
execute_process(COMMAND "${LDD}" "${PROGRAM}" OUTPUT_VARIABLE ldd_out RESULT_VARIABLE ldd_rc)
if(NOT ldd_rc EQUAL 0)
    message(FATAL_ERROR "ldd ${PROGRAM} failed (${ldd_rc})")
endif()
string(REGEX MATCHALL "=> (/[^ ]+)" loaded "${ldd_out}")
list(TRANSFORM loaded REPLACE "^=> " "")

set(faults "")
foreach(file "${PROGRAM}" ${loaded})
    execute_process(COMMAND "${READELF}" -d -W "${file}" OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "readelf -d ${file} failed (${rc})")
    endif()
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${dyn}")
    foreach(entry IN LISTS needed)
        string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" lib "${entry}")
        if(lib MATCHES "^libQt6(Gui|Widgets)\\.so")
            list(APPEND faults "${file} needs ${lib}")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "The program must start with Qt Core alone:\n  ${text}")
endif()
list(LENGTH loaded count)
message(STATUS "${PROGRAM} and the ${count} libraries it loads at start need neither libQt6Gui nor libQt6Widgets")
