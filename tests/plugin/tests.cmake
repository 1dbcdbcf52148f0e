# The plug-in tests load the built bundles, so they are built after them and
# told where they are.
foreach(_test plugin_zestrel_hosting_plugin_test plugin_zestrel_state_fuzz_plugin_test)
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
