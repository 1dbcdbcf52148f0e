# The browser's screenshots go into the build folder.
target_compile_definitions(ui_presets_preset_browser_gui_test PRIVATE
    "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\"")
