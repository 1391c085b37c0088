# Imported targets for wxWidgets 3.2 from wx-config, one per set of libraries:
#   wx::base  wxBase and wxXML (what the engine may use: strings, files, XML, dynamic libraries)
#   wx::core  wxCore with wxBase and wxXML: images and windows, but no grid, aui or html
#   wx::html  wxHTML with wxCore (the help viewer): no grid or aui either
#   wx::gui   the GUI libraries the programs and controls use
find_program(WX_CONFIG wx-config REQUIRED)

function(qv_wx_target name libs)
    execute_process(COMMAND ${WX_CONFIG} --cxxflags ${libs}
                    OUTPUT_VARIABLE cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${WX_CONFIG} --libs ${libs}
                    OUTPUT_VARIABLE ldflags OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(cxxflags UNIX_COMMAND "${cxxflags}")
    separate_arguments(ldflags UNIX_COMMAND "${ldflags}")
    set(includes "")
    set(defines "")
    set(other "")
    foreach(flag IN LISTS cxxflags)
        if(flag MATCHES "^-I(.*)")
            list(APPEND includes ${CMAKE_MATCH_1})
        elseif(flag MATCHES "^-D(.*)")
            list(APPEND defines ${CMAKE_MATCH_1})
        else()
            list(APPEND other ${flag})
        endif()
    endforeach()
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    target_include_directories(${name} SYSTEM INTERFACE ${includes})
    target_compile_definitions(${name} INTERFACE ${defines})
    target_compile_options(${name} INTERFACE ${other})
    target_link_libraries(${name} INTERFACE ${ldflags})
endfunction()

qv_wx_target(wx::base "base,xml")
qv_wx_target(wx::core "core,base,xml")
qv_wx_target(wx::html "html,core,base,xml")
qv_wx_target(wx::gui "std,aui,propgrid,html,xml")
