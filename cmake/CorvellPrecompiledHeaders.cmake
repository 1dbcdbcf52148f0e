# JUCE's headers are most of what each of our source files parses: the
# modules' headers together take several seconds per file, and there are
# some 550 files. They are compiled once into a precompiled header per set
# of compiler flags, and every target of that set reuses it.
#
# GCC only takes a precompiled header made with the same code-generation
# flags (position-independent code above all): libraries are built with
# -fPIC and executables without (GCC's default, position-independent
# executables), so each kind has its own. An unusable header is an error
# rather than a silent, slow fallback to the text.

option(ZESTREL_PCH "Precompile JUCE's headers once for all targets of the same flags" ON)

set(CORVELL_PCH_JUCE_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_opengl/juce_opengl.h>
    <juce_cryptography/juce_cryptography.h>)

# corvell_pch_owner(<name> POSITION_INDEPENDENT <ON|OFF> [HEADERS ...] [LIBRARIES ...])
# An object library whose only work is the precompiled header: JUCE's
# headers and the given ones, with the project's warnings and the given
# libraries' flags.
function(corvell_pch_owner name)
    cmake_parse_arguments(PARSE_ARGV 1 _pch "" "POSITION_INDEPENDENT" "HEADERS;LIBRARIES")
    if(NOT ZESTREL_PCH)
        return()
    endif()
    add_library(${name} OBJECT "${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaderOwner.cpp")
    target_link_libraries(${name} PRIVATE corvell_juce corvell_warnings ${_pch_LIBRARIES})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ${_pch_POSITION_INDEPENDENT})
    target_precompile_headers(${name} PRIVATE ${CORVELL_PCH_JUCE_HEADERS} ${_pch_HEADERS})
endfunction()

# The library kind, shared by every static library and libvq's objects.
corvell_pch_owner(corvell_pch_library POSITION_INDEPENDENT ON)

# corvell_use_pch(<target> <owner>): the target reuses the owner's header.
function(corvell_use_pch target owner)
    if(NOT ZESTREL_PCH)
        return()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
    get_target_property(_pic ${owner} POSITION_INDEPENDENT_CODE)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ${_pic})
    target_compile_options(${target} PRIVATE -Werror=invalid-pch)
endfunction()
