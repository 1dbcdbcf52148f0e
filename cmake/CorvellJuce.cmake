# JUCE's modules compiled once into one static library. Every target of the
# project (plug-in formats, libvq, tests, benchmarks) links this library and
# never a juce::juce_* module target directly: the module sources would be
# compiled a second time into that target and collide.

pkg_check_modules(CORVELL_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(CORVELL_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(CORVELL_JPEG REQUIRED IMPORTED_TARGET libjpeg)

add_library(corvell_juce STATIC)

target_link_libraries(corvell_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_cryptography
        juce::juce_opengl
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::CORVELL_CURL
        PkgConfig::CORVELL_PNG
        PkgConfig::CORVELL_JPEG)

target_compile_definitions(corvell_juce
    PUBLIC
        JUCE_USE_CURL=1
        JUCE_WEB_BROWSER=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
    INTERFACE
        $<TARGET_PROPERTY:corvell_juce,COMPILE_DEFINITIONS>)

target_include_directories(corvell_juce
    INTERFACE
        $<TARGET_PROPERTY:corvell_juce,INCLUDE_DIRECTORIES>)

# JUCE 7.0.5's OpenGL context on X11 leaks the visual it asks GLX for at
# every attach, its timer thread wakes every 100 ms with no timer to run,
# a hidden X11 window keeps its refresh-rate timer, the desktop's mouse
# poll and the top-level focus check running, nothing tells a waiting
# loop when another thread has read X events in for it, and a child
# process allocates between fork and exec (the reasons are at the top of
# the patches). The library compiles copies of Debian's juce_core,
# juce_opengl, juce_events and juce_gui_basics modules, made here at
# configure time with a small patch applied to each copy, instead of the
# originals.
find_program(CORVELL_PATCH patch REQUIRED)

# Copies `original` to `destination` with `patch_file` applied, at configure
# time. Patched in a scratch copy first, and the destination replaced only
# when it differs, so a new configure does not rebuild what compiles it for
# nothing.
function(corvell_patched_copy original patch_file destination)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}" "${original}")
    get_filename_component(_folder "${destination}" DIRECTORY)
    set(_scratch "${_folder}/scratch.patched")
    configure_file("${original}" "${_scratch}" COPYONLY)
    execute_process(COMMAND "${CORVELL_PATCH}" --batch --forward --silent --no-backup-if-mismatch
                            "${_scratch}" "${patch_file}"
                    RESULT_VARIABLE _result
                    OUTPUT_VARIABLE _output
                    ERROR_VARIABLE _output)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "${patch_file} does not apply to ${original}:\n${_output}")
    endif()
    file(COPY_FILE "${_scratch}" "${destination}" ONLY_IF_DIFFERENT)
    file(REMOVE "${_scratch}")
endfunction()

# Makes the JUCE library compile a copy of Debian's `module` in which each
# file named in the arguments (a path inside the module followed by its
# patch in this folder, pair after pair) has its patch applied. The rest of
# the module is copied with its timestamps, so a new configure does not
# rebuild it either.
function(corvell_patch_juce_module module)
    get_target_property(_modules juce::${module} INTERFACE_JUCE_MODULE_PATH)
    set(_original "${_modules}/${module}")
    string(REPLACE "juce_" "" _short "${module}")
    set(_copy "${CMAKE_BINARY_DIR}/juce-${_short}-patched/${module}")

    set(_pairs ${ARGN})
    set(_excluded)

    while(_pairs)
        list(POP_FRONT _pairs _relative_file _patch_file)
        get_filename_component(_file_name "${_relative_file}" NAME)
        list(APPEND _excluded PATTERN "${_file_name}" EXCLUDE)
        list(APPEND _patched "${_relative_file}" "${_patch_file}")
    endwhile()

    file(COPY "${_original}/" DESTINATION "${_copy}" ${_excluded})

    while(_patched)
        list(POP_FRONT _patched _relative_file _patch_file)
        corvell_patched_copy("${_original}/${_relative_file}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${_patch_file}" "${_copy}/${_relative_file}")
    endwhile()

    get_target_property(_sources ${module} INTERFACE_SOURCES)
    list(TRANSFORM _sources REPLACE "^${_original}/" "${_copy}/")
    set_target_properties(${module} PROPERTIES INTERFACE_SOURCES "${_sources}")
endfunction()

corvell_patch_juce_module(juce_core native/juce_posix_SharedCode.h juce-child-process-fork.patch)
corvell_patch_juce_module(juce_opengl native/juce_OpenGL_linux_X11.h juce-opengl-x11-visual-leak.patch)
corvell_patch_juce_module(juce_events timers/juce_Timer.cpp juce-timer-thread-idle.patch)
corvell_patch_juce_module(juce_gui_basics
    native/juce_linux_Windowing.cpp juce-x11-hidden-window-vblank.patch
    desktop/juce_Desktop.cpp juce-desktop-hidden-mouse-poll.patch
    windows/juce_TopLevelWindow.cpp juce-top-level-window-hidden-focus-check.patch
    native/x11/juce_linux_XWindowSystem.cpp juce-x11-unlock-listener.patch)

# GCC 12 reports -Wdangling-pointer false positives inside JUCE's headers;
# silence them for JUCE's own sources only.
target_compile_options(corvell_juce PRIVATE -w)

# Warnings for the project's own code.
add_library(corvell_warnings INTERFACE)
target_compile_options(corvell_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

# Adds a static library made of every .cpp file in the calling folder. The
# folders are small and self-contained, so a glob keeps their lists in one
# place: the folder itself.
function(corvell_add_folder_library name)
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC corvell_juce PRIVATE corvell_warnings ${ARGN})
    corvell_use_pch(${name} corvell_pch_library)
    corvell_unity_build(${name})
endfunction()
