# The sliders' screenshots go into the build folder.
target_compile_definitions(ui_displays_sliders_gui_test PRIVATE
    "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\"")
