# The plug-in tests load the built bundles, so they are built after them and
# told where they are.
foreach(_test plugin_zestrel_hosting_plugin_test plugin_zestrel_state_fuzz_plugin_test)
    if(TARGET ${_test} AND TARGET Zestrel_VST3 AND TARGET Zestrel_LV2)
        add_dependencies(${_test} Zestrel_VST3 Zestrel_LV2)
        target_compile_definitions(${_test} PRIVATE
            "ZESTREL_VST3_BINARY_DIR=\"$<TARGET_FILE_DIR:Zestrel_VST3>\""
            "ZESTREL_LV2_BUNDLE_DIR=\"$<TARGET_FILE_DIR:Zestrel_LV2>\"")
    endif()
endforeach()
