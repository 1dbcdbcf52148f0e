# The sliders' screenshots go into the build folder.
target_compile_definitions(ui_displays_sliders_gui_test PRIVATE
    "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\"")
# The meters' gui test reads the screen back through Xlib and leaves its
# screenshots there too.
find_package(X11 REQUIRED)
if(TARGET ui_displays_meters_gui_test)
    target_sources(ui_displays_meters_gui_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/ui/XScreen.cpp")
    target_link_libraries(ui_displays_meters_gui_test PRIVATE X11::X11)
    target_compile_definitions(ui_displays_meters_gui_test PRIVATE
        "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\"")
endif()
