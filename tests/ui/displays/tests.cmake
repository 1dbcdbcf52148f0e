# The sliders' screenshots go into the build folder.
target_compile_definitions(ui_displays_sliders_gui_test PRIVATE
    "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\"")
# The meters' gui test reads the screen back through Xlib and leaves its
# screenshots there too.
if(TARGET ui_displays_meters_gui_test)
    corvell_test_reads_the_screen(ui_displays_meters_gui_test)
endif()
