# cmake -DNM=... -DDLLTOOL=... -DPROCESSOR=x86_64|i686 -DIMPORTS=libX.a -DDLL=X.dll
#       -DOUTPUT=.../libX.a -P delaylib.cmake
#
# Makes the delay-load import library OUTPUT of DLL with every entry of the import library
# IMPORTS (see delayload.cmake), and OUTPUT.rsp, the linker options that keep its entries' thunks
# (empty but for i686). The entries are read from IMPORTS' symbols: each "__imp_" symbol
# is an entry, a function when a thunk of the same name comes with it and data otherwise. In a
# 32-bit library the names carry the leading underscore of C and, for stdcall, the "@" and size
# suffix; the suffix stays in the definition (the linker resolves the program's references by
# it) and dlltool drops it from the names that the program asks the library for, as the
# library exports them.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} ${IMPORTS} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" symbols "${symbols}")
if(PROCESSOR STREQUAL "i686")
    set(underscore "_")
    set(kill_at --kill-at)
else()
    set(underscore "")
    set(kill_at)
endif()

set(thunks)
set(entries)
foreach(line IN LISTS symbols)
    if(line MATCHES " T ${underscore}(.+)$")
        list(APPEND thunks "${CMAKE_MATCH_1}")
    elseif(line MATCHES " I __imp_${underscore}(.+)$")
        list(APPEND entries "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(REMOVE_DUPLICATES entries)
list(SORT entries)
if(NOT entries)
    message(FATAL_ERROR "no entries in ${IMPORTS}")
endif()

set(definition "LIBRARY \"${DLL}\"\nEXPORTS\n")
set(keep "")
foreach(entry IN LISTS entries)
    if(entry IN_LIST thunks)
        string(APPEND definition "${entry}\n")
        # The i686 linker drops the thunk of an import that the program reaches only through its
        # __imp_ pointer (a call of a function declared for import), as it may for an ordinary
        # import. A delay-load pointer starts out pointing at that thunk, though: dropped, it
        # would be null, and the first call would jump to address 0. Each thunk named as an
        # undefined symbol is kept (and its entry linked, whether the program calls it or not).
        if(PROCESSOR STREQUAL "i686")
            string(APPEND keep "-u ${underscore}${entry}\n")
        endif()
    else()
        string(APPEND definition "${entry} DATA\n")
    endif()
endforeach()
file(WRITE ${OUTPUT}.def "${definition}")
file(WRITE ${OUTPUT}.rsp "${keep}")

# Made in its own folder under its bare name, of which dlltool makes the names of its symbols.
file(REMOVE ${OUTPUT})
get_filename_component(folder ${OUTPUT} DIRECTORY)
get_filename_component(name ${OUTPUT} NAME)
execute_process(COMMAND ${DLLTOOL} ${kill_at} --input-def ${name}.def --dllname ${DLL}
                        --output-delaylib ${name}
                WORKING_DIRECTORY ${folder}
                COMMAND_ERROR_IS_FATAL ANY)
