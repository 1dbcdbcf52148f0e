# The plug-in tests load the built bundles, so they are built after them and
# told where they are.
foreach(_test plugin_zestrel_hosting_plugin_test plugin_zestrel_state_fuzz_plugin_test plugin_zestrel_repeatable_render_plugin_test)
    if(TARGET ${_test} AND TARGET Zestrel_VST3 AND TARGET Zestrel_LV2)
        add_dependencies(${_test} Zestrel_VST3 Zestrel_LV2)
        corvell_test_loads_built_binaries(${_test})
        target_compile_definitions(${_test} PRIVATE
            "ZESTREL_VST3_BINARY_DIR=\"$<TARGET_FILE_DIR:Zestrel_VST3>\""
            "ZESTREL_LV2_BUNDLE_DIR=\"$<TARGET_FILE_DIR:Zestrel_LV2>\"")
    endif()
endforeach()

# Showing the editor: the VST3 in JUCE's hosting and the Standalone program,
# read back from the screen through Xlib.
if(TARGET plugin_editor_hosting_gui_test AND TARGET Zestrel_VST3 AND TARGET Zestrel_Standalone)
    add_dependencies(plugin_editor_hosting_gui_test Zestrel_VST3 Zestrel_Standalone)
    corvell_test_loads_built_binaries(plugin_editor_hosting_gui_test)
    corvell_test_reads_the_screen(plugin_editor_hosting_gui_test)
    target_compile_definitions(plugin_editor_hosting_gui_test PRIVATE
        "ZESTREL_VST3_BINARY_DIR=\"$<TARGET_FILE_DIR:Zestrel_VST3>\""
        "ZESTREL_STANDALONE_BINARY=\"$<TARGET_FILE:Zestrel_Standalone>\"")
endif()

# The Standalone program without a display, by hand and as ./run.sh's last
# step (which installs the built artefacts first, into the test's home and
# a private root).
if(TARGET plugin_standalone_without_display_plugin_test AND TARGET Zestrel_Standalone)
    add_dependencies(plugin_standalone_without_display_plugin_test Zestrel_Standalone Zestrel_VST3 Zestrel_LV2 vq zestrel_factory_staging)
    corvell_test_loads_built_binaries(plugin_standalone_without_display_plugin_test)
    target_compile_definitions(plugin_standalone_without_display_plugin_test PRIVATE
        "ZESTREL_STANDALONE_BINARY=\"$<TARGET_FILE:Zestrel_Standalone>\""
        "ZESTREL_BUILD_DIR=\"${CMAKE_BINARY_DIR}\""
        "ZESTREL_SOURCE_DIR=\"${PROJECT_SOURCE_DIR}\"")
endif()

# jalv, the reference LV2 host, runs the built bundle on a dummy JACK
# server of the test's own.
if(TARGET plugin_jalv_parameter_values_gui_test AND TARGET Zestrel_LV2)
    add_dependencies(plugin_jalv_parameter_values_gui_test Zestrel_LV2)
    corvell_test_loads_built_binaries(plugin_jalv_parameter_values_gui_test)
    target_compile_definitions(plugin_jalv_parameter_values_gui_test PRIVATE
        "ZESTREL_LV2_BUNDLE_DIR=\"$<TARGET_FILE_DIR:Zestrel_LV2>\"")
endif()

# A host that opens no editor, run as a program of its own by the headless
# hosting test (under strace, with and without a display). It is not a test
# program: it keeps DISPLAY as it finds it, and runs inside the test's own
# isolation from the machine.
if(TARGET plugin_headless_hosting_gui_test AND TARGET Zestrel_VST3 AND TARGET Zestrel_LV2)
    add_executable(zestrel_headless_host "${CMAKE_CURRENT_SOURCE_DIR}/plugin/headless/HeadlessHost.cpp")
    target_include_directories(zestrel_headless_host PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/plugin")
    target_link_libraries(zestrel_headless_host PRIVATE corvell_juce GTest::gtest ${CMAKE_DL_LIBS} corvell_warnings corvell_test_optimisation)
    target_link_options(zestrel_headless_host PRIVATE ${CORVELL_TEST_LINK_OPTIONS})
    target_compile_definitions(zestrel_headless_host PRIVATE
        "ZESTREL_VST3_BINARY_DIR=\"$<TARGET_FILE_DIR:Zestrel_VST3>\""
        "ZESTREL_LV2_BUNDLE_DIR=\"$<TARGET_FILE_DIR:Zestrel_LV2>\"")
    add_dependencies(zestrel_headless_host Zestrel_VST3 Zestrel_LV2)
    add_dependencies(plugin_headless_hosting_gui_test zestrel_headless_host)
    corvell_test_loads_built_binaries(plugin_headless_hosting_gui_test)
    target_compile_definitions(plugin_headless_hosting_gui_test PRIVATE
        "ZESTREL_HEADLESS_HOST=\"$<TARGET_FILE:zestrel_headless_host>\"")
endif()

# The LV2 description as Debian's lilv reads it. JUCE's library carries its
# own copy of lilv (for its LV2 hosting), which would take the system's
# place in a program linking both, so these link no JUCE and none of the
# shared test support: they only load the built bundle. They live in a
# folder of their own, outside the one-program-per-file loop above.
pkg_check_modules(CORVELL_LILV REQUIRED IMPORTED_TARGET lilv-0)
if(TARGET Zestrel_LV2)
    file(GLOB _lilv_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/plugin/lilv/*_test.cpp")
    foreach(_test IN LISTS _lilv_tests)
        get_filename_component(_stem "${_test}" NAME_WE)
        set(_target plugin_${_stem})
        add_executable(${_target} "${_test}")
        add_dependencies(${_target} Zestrel_LV2)
        target_include_directories(${_target} PRIVATE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${_target} PRIVATE PkgConfig::CORVELL_LILV GTest::gtest_main corvell_warnings corvell_test_optimisation)
        target_link_options(${_target} PRIVATE ${CORVELL_TEST_LINK_OPTIONS})
        target_compile_definitions(${_target} PRIVATE "ZESTREL_LV2_BUNDLE_DIR=\"$<TARGET_FILE_DIR:Zestrel_LV2>\"")
        gtest_discover_tests(${_target} PROPERTIES LABELS plugin ${_sanitizer_environment} DISCOVERY_TIMEOUT 60)
    endforeach()
endif()
