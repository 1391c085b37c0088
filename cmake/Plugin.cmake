# A filter plug-in: a shared library whose only exported symbol is Init, laid out
# with its plugin.config in Plugins/<folder>/ of the runnable tree (or in a folder
# of the caller's choice for test plug-ins).
function(qv_add_plugin target)
    cmake_parse_arguments(ARG "" "FOLDER;OUTPUT_DIR;CONFIG;FILE_NAME" "SOURCES;LIBS" ${ARGN})
    add_library(${target} SHARED ${ARG_SOURCES})
    if(NOT ARG_OUTPUT_DIR)
        set(ARG_OUTPUT_DIR ${QV_PLUGINS_DIR}/${ARG_FOLDER})
    endif()
    if(NOT ARG_FILE_NAME)
        set(ARG_FILE_NAME ${target})
    endif()
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${ARG_FILE_NAME}
        LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        BUILD_RPATH "$ORIGIN"
        INSTALL_RPATH "$ORIGIN")
    target_link_options(${target} PRIVATE
        -Wl,--no-undefined
        -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/plugin.map)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/plugin.map)
    target_link_libraries(${target} PRIVATE qv_interfaces ${ARG_LIBS})
    if(ARG_CONFIG)
        # Copied at configure time; CMake re-runs itself when the source config changes.
        configure_file(${ARG_CONFIG} ${ARG_OUTPUT_DIR}/plugin.config COPYONLY)
    endif()
endfunction()
