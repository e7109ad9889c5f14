# Refuses an include that runs up a tree's layers. The tree's table (LAYERS_TABLE, a CMake file)
# sets LAYERS, one "folder:folders its files may include" row each, and optionally
# TESTS_MAY_USE, folders that test files (*_test.cpp, testing/) may include besides.
#   cmake -DTREE=<name in the include paths> -DTREE_DIR=<folder holding the layers>
#         -DLAYERS_TABLE=<table> [-DSTAMP=<file touched on success>] -P check_layers.cmake
cmake_minimum_required(VERSION 3.21)

set(TESTS_MAY_USE "")
include("${LAYERS_TABLE}")

get_filename_component(TREE_DIR "${TREE_DIR}" ABSOLUTE)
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
    file(GLOB_RECURSE files "${TREE_DIR}/${folder}/*.h" "${TREE_DIR}/${folder}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" includes REGEX "^#include \"${TREE}/[a-z_]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"${TREE}/([a-z_]+)/.*$" "\\1" used "${line}")
            if(NOT used IN_LIST layered OR used IN_LIST MAY_USE_${folder})
                continue()
            endif()
            if(used IN_LIST TESTS_MAY_USE AND file MATCHES "(_test\\.cpp|/testing/[^/]+)$")
                continue()
            endif()
            file(RELATIVE_PATH shown "${TREE_DIR}" "${file}")
            string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" header "${line}")
            string(APPEND refused "\n  ${shown} includes ${header}: ${folder}/ may use only "
                   "${MAY_USE_${folder}}")
        endforeach()
    endforeach()
endforeach()

if(refused)
    string(REPLACE ";" ", " refused "${refused}")
    message(FATAL_ERROR "Include against the layers of ${TREE}/:${refused}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
