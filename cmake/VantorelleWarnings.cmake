# Warning flags shared by every target of the project.
add_library(vantorelle_warnings INTERFACE)
target_compile_options(vantorelle_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wcast-qual -Wformat=2
    # clang has no -Wshadow=local (the sanitizer and fuzz builds use clang).
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
if(VANTORELLE_WERROR)
    target_compile_options(vantorelle_warnings INTERFACE -Werror)
endif()
# AddressSanitizer + UndefinedBehaviorSanitizer (scripts/sanitize, scripts/fuzz;
# clang or g++). Every finding stops the program.
if(VANTORELLE_SANITIZE)
    target_compile_options(vantorelle_warnings INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(vantorelle_warnings INTERFACE -fsanitize=address,undefined)
endif()

# vantorelle_area_library(TARGET [INCLUDE_REGEX re] [EXCLUDE_REGEX re] [DEPS targets...])
# One static library per source directory (an "area"): every .cpp/.h of the
# directory, or those whose file names match INCLUDE_REGEX and not
# EXCLUDE_REGEX when a directory holds more than one library. A compile error
# in one area never stops the others from building. An area with no code yet
# becomes an interface library carrying its deps.
function(vantorelle_area_library target)
    cmake_parse_arguments(ARG "" "INCLUDE_REGEX;EXCLUDE_REGEX" "DEPS" ${ARGN})
    file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(ARG_INCLUDE_REGEX OR ARG_EXCLUDE_REGEX)
        set(_kept)
        foreach(_file IN LISTS _all)
            get_filename_component(_name ${_file} NAME)
            if(ARG_INCLUDE_REGEX AND NOT _name MATCHES "${ARG_INCLUDE_REGEX}")
                continue()
            endif()
            if(ARG_EXCLUDE_REGEX AND _name MATCHES "${ARG_EXCLUDE_REGEX}")
                continue()
            endif()
            list(APPEND _kept ${_file})
        endforeach()
        set(_all ${_kept})
    endif()
    set(_cpp ${_all})
    list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
    if(NOT _cpp)
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${target} INTERFACE Qt6::Core ${ARG_DEPS})
        return()
    endif()
    add_library(${target} STATIC ${_all})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC Qt6::Core vantorelle_warnings ${ARG_DEPS})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    # A library that names Qt6::Widgets gets the widgets' headers; the
    # others the core's (their macros are a subset of every library's).
    if("Qt6::Widgets" IN_LIST ARG_DEPS)
        vantorelle_use_pch(${target} widgets)
    else()
        vantorelle_use_pch(${target} core)
    endif()
endfunction()

function(vantorelle_core_area name)
    vantorelle_area_library(vantorelle_core_${name} ${ARGN})
endfunction()
