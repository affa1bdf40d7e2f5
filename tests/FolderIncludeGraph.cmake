# Keeps the source folders layered: builds the graph of which top-level folder includes which
# (from the sources' #include "folder/file.h" lines) and fails, naming the cycle and the files
# that make it, if a folder reaches itself. Run by ctest:
#   cmake -DSOURCE_DIR=<checkout> -P tests/FolderIncludeGraph.cmake
# Every top-level folder of the checkout counts, except the ones that are not part of the plug-in
# (tests, benchmarks, resources, scripts, build folders, hidden folders); so a new folder is
# checked without being listed here. A file's folder is its top-level folder (formats/aax is
# formats); an include without a folder in its path is one of the file's own folder.

cmake_minimum_required(VERSION 3.22)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "Give the checkout: cmake -DSOURCE_DIR=<path> -P FolderIncludeGraph.cmake")
endif()

set(ignored_folders tests bench resources scripts)

file(GLOB children RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
list(SORT children)
set(folders "")
foreach(child IN LISTS children)
    if(IS_DIRECTORY "${SOURCE_DIR}/${child}"
       AND NOT child MATCHES "^(\\.|build)"
       AND NOT child IN_LIST ignored_folders)
        list(APPEND folders "${child}")
    endif()
endforeach()

# edges_<folder>: the folders it includes; why_<folder>_<target>: one include that makes the edge.
foreach(folder IN LISTS folders)
    set(edges_${folder} "")
    file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
        "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp"
        "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.c" "${SOURCE_DIR}/${folder}/*.mm")
    list(SORT sources)
    foreach(source IN LISTS sources)
        file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/[^\"]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/([^\"]*)\".*$" "\\1" target "${line}")
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
            if(target STREQUAL folder OR NOT target IN_LIST folders)
                continue()
            endif()
            if(NOT target IN_LIST edges_${folder})
                list(APPEND edges_${folder} "${target}")
                set(why_${folder}_${target} "${source} includes ${included}")
            endif()
        endforeach()
    endforeach()
    list(SORT edges_${folder})
endforeach()

set(graph "")
foreach(folder IN LISTS folders)
    string(REPLACE ";" " " targets "${edges_${folder}}")
    string(APPEND graph "  ${folder} -> ${targets}\n")
endforeach()

# For each folder, the shortest way back to itself (breadth-first), if there is one.
set(cycles "")
set(reported "")
foreach(start IN LISTS folders)
    foreach(folder IN LISTS folders)
        unset(parent_${folder})
    endforeach()
    set(queue "")
    foreach(next IN LISTS edges_${start})
        set(parent_${next} "${start}")
        list(APPEND queue "${next}")
    endforeach()
    set(found FALSE)
    while(queue AND NOT found)
        list(POP_FRONT queue node)
        if(node STREQUAL start)
            set(found TRUE)
            break()
        endif()
        foreach(next IN LISTS edges_${node})
            if(NOT DEFINED parent_${next})
                set(parent_${next} "${node}")
                list(APPEND queue "${next}")
            endif()
        endforeach()
    endwhile()
    if(NOT found)
        continue()
    endif()

    # start <- ... <- parent_start: walk the parents back to start.
    set(path "${start}")
    set(node "${parent_${start}}")
    while(NOT node STREQUAL start)
        list(PREPEND path "${node}")
        set(node "${parent_${node}}")
    endwhile()
    list(PREPEND path "${start}")

    # The same cycle found from another of its folders: report it once, from its first folder.
    set(members "${path}")
    list(REMOVE_AT members 0)
    set(sorted "${members}")
    list(SORT sorted)
    list(GET sorted 0 first)
    list(FIND members "${first}" at)
    list(SUBLIST members ${at} -1 key)
    list(SUBLIST members 0 ${at} rest)
    list(APPEND key ${rest})
    string(REPLACE ";" "-" key "${key}")
    if(key IN_LIST reported)
        continue()
    endif()
    list(APPEND reported "${key}")

    string(REPLACE ";" " -> " text "${path}")
    string(APPEND cycles "  ${text}\n")
    list(LENGTH path count)
    math(EXPR last "${count} - 2")
    foreach(i RANGE 0 ${last})
        math(EXPR j "${i} + 1")
        list(GET path ${i} from)
        list(GET path ${j} to)
        string(APPEND cycles "    ${from} -> ${to}: ${why_${from}_${to}}\n")
    endforeach()
endforeach()

if(cycles)
    message(FATAL_ERROR "The source folders include each other in a cycle:\n${cycles}"
        "Folder include graph:\n${graph}")
endif()
message(STATUS "Folder include graph (no cycles):\n${graph}")
