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
        juce::juce_dsp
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
endfunction()
