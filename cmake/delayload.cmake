# delay_load(TARGET LIBRARY...)
#
# TARGET takes each platform LIBRARY (an import library of the toolchain, such as version)
# through a delay-load import library instead: the program's file then names no such library
# among its imports, and the platform loads none of them before the program runs. A call into
# one goes through the delay-load helper, which loads the library then; the program's own hook
# (Installer/delayload.cpp) makes that load take the system folder only. The program gets the
# names of the libraries, comma-separated, as DELAY_LOADED_LIBRARIES.
#
# Each delay-load library is made from every entry of the toolchain's import library of that
# name and lies in a folder that TARGET's link searches before the toolchain's own, so every
# `-lLIBRARY` of its link, whichever of its libraries asks for it, takes it.
set(DELAYLOAD_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/delaylib.cmake)

function(delay_load target)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}-delayload)
    set(libraries)
    set(options)
    set(names)
    foreach(library IN LISTS ARGN)
        find_library(imports ${library} NO_CACHE REQUIRED)
        string(TOUPPER ${library} upper)
        set(output ${folder}/lib${library}.a)
        add_custom_command(OUTPUT ${output} ${output}.rsp
            COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
                    -DPROCESSOR=${CMAKE_SYSTEM_PROCESSOR} -DIMPORTS=${imports}
                    -DDLL=${upper}.dll -DOUTPUT=${output} -P ${DELAYLOAD_SCRIPT}
            DEPENDS ${DELAYLOAD_SCRIPT} ${imports}
            WORKING_DIRECTORY ${folder}
            COMMENT "Making the delay-load library of ${upper}.dll"
            VERBATIM)
        list(APPEND libraries ${output})
        # The options that keep the library's thunks where the linker would drop them.
        target_link_options(${target} PRIVATE "LINKER:@${output}.rsp")
        list(APPEND options ${output}.rsp)
        list(APPEND names ${upper}.dll)
        unset(imports)
    endforeach()
    file(MAKE_DIRECTORY ${folder})
    add_custom_target(${target}_delayload DEPENDS ${libraries} ${options})
    add_dependencies(${target} ${target}_delayload)
    target_link_directories(${target} BEFORE PRIVATE ${folder})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${libraries} ${options})
    # The program's own list of them, for loading them all at its start.
    list(JOIN names "," names)
    target_compile_definitions(${target} PRIVATE DELAY_LOADED_LIBRARIES="${names}")
endfunction()
