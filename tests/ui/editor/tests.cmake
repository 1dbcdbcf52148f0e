# The editor's gui tests read the screen, the windows and the clipboard
# back through Xlib, and leave screenshots in the build folder.
find_package(X11 REQUIRED)
foreach(_test ui_editor_editor_gui_test ui_editor_editor_old_opengl_gui_test ui_editor_main_page_gui_test ui_editor_curves_gui_test ui_editor_control_page_gui_test ui_editor_preset_bar_gui_test ui_editor_first_look_gui_test ui_editor_editor_repaint_gui_test)
    if(TARGET ${_test})
        target_sources(${_test} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/ui/XScreen.cpp")
        target_link_libraries(${_test} PRIVATE X11::X11)
        target_compile_definitions(${_test} PRIVATE "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\"")
    endif()
endforeach()
