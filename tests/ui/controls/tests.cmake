# The look-and-feel's screenshots go into the build folder.
target_compile_definitions(ui_controls_lookandfeel_gui_test PRIVATE
    "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\"")
target_compile_definitions(ui_controls_buttons_gui_test PRIVATE
    "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\"")
