# Precompiled headers: Qt's headers are most of what each source parses, so
# they are compiled once per kind and reused by every target of that kind.
# A holder defines only the QT_*_LIB macros every target of its kind defines
# (the compiler refuses a precompiled header built with a macro the target
# lacks); a header that does not match is simply parsed again, never
# miscompiled.
# On by default with GCC (the build and CI compiler); clang refuses a header
# precompiled with other macros instead of parsing it again, and the
# sanitizer and fuzz builds use clang, so they go without.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(_vantorelle_pch_default ON)
else()
    set(_vantorelle_pch_default OFF)
endif()
option(VANTORELLE_PCH "Reuse precompiled Qt headers across targets" ${_vantorelle_pch_default})

# Core kind: Qt Core, Sql and Network (the core never sees Gui or Widgets).
# Widgets kind: Core, Gui and Widgets, with the same Sql and Network headers.
if(VANTORELLE_PCH)
    add_library(vantorelle_pch_core STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/pch_holder.cpp)
    target_link_libraries(vantorelle_pch_core PRIVATE Qt6::Core vantorelle_warnings)
    # Sql's and Network's headers without their QT_*_LIB macros: a target
    # that does not link them must find the same macros as the holder.
    target_include_directories(vantorelle_pch_core SYSTEM PRIVATE
        $<TARGET_PROPERTY:Qt6::Sql,INTERFACE_INCLUDE_DIRECTORIES>
        $<TARGET_PROPERTY:Qt6::Network,INTERFACE_INCLUDE_DIRECTORIES>)
    target_precompile_headers(vantorelle_pch_core PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/core_headers.h)
    set_target_properties(vantorelle_pch_core PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)

    add_library(vantorelle_pch_widgets STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/pch_holder.cpp)
    target_link_libraries(vantorelle_pch_widgets PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets vantorelle_warnings)
    target_include_directories(vantorelle_pch_widgets SYSTEM PRIVATE
        $<TARGET_PROPERTY:Qt6::Sql,INTERFACE_INCLUDE_DIRECTORIES>
        $<TARGET_PROPERTY:Qt6::Network,INTERFACE_INCLUDE_DIRECTORIES>)
    target_precompile_headers(vantorelle_pch_widgets PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/widgets_headers.h)
    set_target_properties(vantorelle_pch_widgets PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
endif()

# vantorelle_use_pch(TARGET core|widgets)
function(vantorelle_use_pch target kind)
    if(NOT VANTORELLE_PCH)
        return()
    endif()
    target_precompile_headers(${target} REUSE_FROM vantorelle_pch_${kind})
endfunction()
