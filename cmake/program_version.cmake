# A program's version is written once, where the program prints it from. The build reads it from
# there for the program's Windows version resource and lists it in <build>/versions.txt for the
# release packages.

# kit_program_version(TARGET [HEADER FILE CONSTANTS NAME...] [VERSION a.b.c.d]
#                     [DESCRIPTION TEXT] [PRODUCT TEXT]): the version is one string constant ("1.30.00.01") or
#                     integer constants joined with dots, read from HEADER, or VERSION as given
#                     (for a program that reads its own resource).
function(kit_program_version target)
    cmake_parse_arguments(V "" "HEADER;VERSION;DESCRIPTION;PRODUCT" "CONSTANTS" ${ARGN})
    set(version "${V_VERSION}")
    if(V_HEADER)
        file(READ "${V_HEADER}" text)
        set(parts "")
        foreach(name IN LISTS V_CONSTANTS)
            if(NOT text MATCHES "${name} = \"?([0-9.]+)\"?;")
                message(FATAL_ERROR "${V_HEADER} holds no version constant ${name}")
            endif()
            list(APPEND parts ${CMAKE_MATCH_1})
        endforeach()
        list(JOIN parts "." version)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${V_HEADER}")
    endif()
    set_property(GLOBAL APPEND PROPERTY KIT_PROGRAM_VERSIONS "${target} ${version}")
    if(NOT WIN32)
        return()
    endif()

    # Four numbers for the fixed part; "00" and "01" must not reach the resource compiler as
    # octal.
    string(REPLACE "." ";" numbers "${version}")
    set(fixed "")
    foreach(index RANGE 3)
        list(LENGTH numbers count)
        set(number 0)
        if(index LESS count)
            list(GET numbers ${index} number)
            math(EXPR number "${number}")
        endif()
        list(APPEND fixed ${number})
    endforeach()
    list(JOIN fixed "," KIT_RC_FIXED)
    set(KIT_RC_VERSION "${version}")
    set(KIT_RC_DESCRIPTION "${V_DESCRIPTION}")
    set(KIT_RC_PRODUCT "${V_PRODUCT}")
    set(KIT_RC_NAME "${target}")
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/version.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
endfunction()

# Lists every program's version, one "name version" line each, for scripts/release.sh.
function(kit_write_program_versions)
    get_property(rows GLOBAL PROPERTY KIT_PROGRAM_VERSIONS)
    list(JOIN rows "\n" text)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/versions.txt" CONTENT "${text}\n")
endfunction()
