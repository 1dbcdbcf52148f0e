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

# The LV2 description as Debian's lilv reads it. JUCE's library carries its
# own copy of lilv (for its LV2 hosting), which would take the system's
# place in a program linking both, so this one links no JUCE and none of
# the shared test support: it only reads the built bundle. It lives in a
# folder of its own, outside the one-program-per-file loop above.
pkg_check_modules(CORVELL_LILV REQUIRED IMPORTED_TARGET lilv-0)
if(TARGET Zestrel_LV2)
    set(_target plugin_lv2_description_plugin_test)
    add_executable(${_target} "${CMAKE_CURRENT_SOURCE_DIR}/plugin/lilv/lv2_description_plugin_test.cpp")
    add_dependencies(${_target} Zestrel_LV2)
    target_link_libraries(${_target} PRIVATE PkgConfig::CORVELL_LILV GTest::gtest_main corvell_warnings corvell_test_optimisation)
    target_link_options(${_target} PRIVATE ${CORVELL_TEST_LINK_OPTIONS})
    target_compile_definitions(${_target} PRIVATE "ZESTREL_LV2_BUNDLE_DIR=\"$<TARGET_FILE_DIR:Zestrel_LV2>\"")
    gtest_discover_tests(${_target} PROPERTIES LABELS plugin ${_sanitizer_environment} DISCOVERY_TIMEOUT 60)
endif()
