# Refuses an include that runs up tessel's layers. Each row names a folder and the folders whose
# headers its files may include; an include of any other folder of the table fails.
#   cmake -DFLASH_DIR=<folder holding the layers> [-DSTAMP=<file touched on success>]
#         -P check_layers.cmake
cmake_minimum_required(VERSION 3.21)

set(LAYERS
    "facts:facts"
    "base:base"
    "pal:pal"
    "adapters:adapters,pal,base,facts"
    "images:images,adapters,pal,base,facts"
    "frontend:frontend,images,adapters,pal,base,facts"
    # Beside the layers: the controller emulator implements the platform's system-call seam.
    "emulator:emulator,pal,facts")
# Tests may also drive the emulator, which stands in for the kernel.
set(TESTS_MAY_USE emulator)

get_filename_component(FLASH_DIR "${FLASH_DIR}" ABSOLUTE)
set(layered "")
foreach(row IN LISTS LAYERS)
    string(REPLACE ":" ";" parts "${row}")
    list(GET parts 0 folder)
    list(GET parts 1 allowed)
    string(REPLACE "," ";" allowed "${allowed}")
    set(MAY_USE_${folder} ${allowed})
    list(APPEND layered ${folder})
endforeach()

set(refused "")
foreach(folder IN LISTS layered)
    file(GLOB_RECURSE files "${FLASH_DIR}/${folder}/*.h" "${FLASH_DIR}/${folder}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" includes REGEX "^#include \"flash/[a-z_]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"flash/([a-z_]+)/.*$" "\\1" used "${line}")
            if(NOT used IN_LIST layered OR used IN_LIST MAY_USE_${folder})
                continue()
            endif()
            if(used IN_LIST TESTS_MAY_USE AND file MATCHES "(_test\\.cpp|/testing/[^/]+)$")
                continue()
            endif()
            file(RELATIVE_PATH shown "${FLASH_DIR}" "${file}")
            string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" header "${line}")
            string(APPEND refused "\n  ${shown} includes ${header}: ${folder}/ may use only "
                   "${MAY_USE_${folder}}")
        endforeach()
    endforeach()
endforeach()

if(refused)
    string(REPLACE ";" ", " refused "${refused}")
    message(FATAL_ERROR "Include against the layers of flash/:${refused}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
