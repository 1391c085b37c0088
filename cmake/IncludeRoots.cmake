# The .cpp sources of a target as absolute, normalised paths, in out_var.
function(qv_cpp_sources target out_var)
    get_target_property(target_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(result)
    foreach(source IN LISTS sources)
        if(source MATCHES "\\.cpp$")
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_dir} NORMALIZE)
            list(APPEND result ${source})
        endif()
    endforeach()
    set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# Each library states which headers other targets may include. qv_export_headers gives the
# target an include root of its own in the build tree, holding links to those headers (or whole
# folders) under their source-tree paths, so includes keep their spelling ("engine/Foo.h"). A
# target then sees the headers of the libraries it links and no others: an include of a higher
# layer, or of a library not linked, fails to compile.
#
#   qv_export_headers(<target> [PUBLIC|PRIVATE|INTERFACE] [OF_SOURCES] [FOLDERS <dir>...]
#                     [HEADERS <file>...])
#
# OF_SOURCES: the header of each .cpp source of the target that has one; FOLDERS: whole folders;
# HEADERS: further single headers. Paths are relative to the source root. The scope is PUBLIC,
# or INTERFACE for an interface library, unless given.
function(qv_export_headers target)
    cmake_parse_arguments(ARG "PUBLIC;PRIVATE;INTERFACE;OF_SOURCES" "" "FOLDERS;HEADERS" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "qv_export_headers(${target}): unknown ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    get_target_property(type ${target} TYPE)
    if(ARG_PRIVATE)
        set(scope PRIVATE)
    elseif(ARG_INTERFACE OR type STREQUAL "INTERFACE_LIBRARY")
        set(scope INTERFACE)
    else()
        set(scope PUBLIC)
    endif()

    set(paths ${ARG_FOLDERS} ${ARG_HEADERS})
    if(ARG_OF_SOURCES)
        qv_cpp_sources(${target} sources)
        foreach(source IN LISTS sources)
            string(REGEX REPLACE "\\.cpp$" ".h" header ${source})
            if(EXISTS ${header})
                file(RELATIVE_PATH header ${CMAKE_SOURCE_DIR} ${header})
                list(APPEND paths ${header})
            endif()
        endforeach()
    endif()

    # Made afresh at every configure, so a header that moved to another library leaves no link.
    set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
    file(REMOVE_RECURSE ${root})
    foreach(path IN LISTS paths)
        if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
            message(FATAL_ERROR "qv_export_headers(${target}): ${path} does not exist")
        endif()
        cmake_path(GET path PARENT_PATH parent)
        file(MAKE_DIRECTORY ${root}/${parent})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
    endforeach()
    file(MAKE_DIRECTORY ${root})
    target_include_directories(${target} ${scope} ${root})
endfunction()

# Fails the configure unless each .cpp file of the calling folder is a source of exactly one of
# the given targets, and none of them lists a .cpp file of another folder: a folder holds one
# library (and the program over it, where it has one), so where a file lies says where it
# belongs.
#
#   qv_check_folder_sources(<target>...)
function(qv_check_folder_sources)
    set(folder ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH folder_name ${CMAKE_SOURCE_DIR} ${folder})
    set(listed)
    foreach(target IN LISTS ARGN)
        qv_cpp_sources(${target} sources)
        foreach(source IN LISTS sources)
            cmake_path(GET source PARENT_PATH parent)
            if(NOT parent STREQUAL folder)
                file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
                message(FATAL_ERROR "${target} lists ${name}, which lies outside ${folder_name}; "
                                    "a library builds the files of its own folder")
            endif()
            list(APPEND listed ${source})
        endforeach()
    endforeach()
    file(GLOB present CONFIGURE_DEPENDS ${folder}/*.cpp)
    foreach(file IN LISTS present)
        set(count 0)
        foreach(source IN LISTS listed)
            if(source STREQUAL file)
                math(EXPR count "${count} + 1")
            endif()
        endforeach()
        if(NOT count EQUAL 1)
            file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${file})
            message(FATAL_ERROR "${name} is built by ${count} of ${folder_name}'s targets "
                                "(${ARGN}); it must be built by exactly one")
        endif()
    endforeach()
endfunction()
