# The editor's gui tests read the screen, the windows and the clipboard
# back through Xlib, and leave screenshots in the build folder.
foreach(_test ui_editor_editor_gui_test ui_editor_editor_old_opengl_gui_test ui_editor_main_page_gui_test ui_editor_curves_gui_test ui_editor_control_page_gui_test ui_editor_preset_bar_gui_test ui_editor_first_look_gui_test ui_editor_editor_repaint_gui_test)
    if(TARGET ${_test})
        corvell_test_reads_the_screen(${_test})
    endif()
endforeach()
