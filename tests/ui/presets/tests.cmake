# The browser reads the screen back through Xlib; its screenshots go into
# the build folder.
corvell_test_reads_the_screen(ui_presets_preset_browser_gui_test)
# The page inside the real editor: it links the editor, as the plug-in does.
if(TARGET ui_presets_library_page_gui_test)
    corvell_test_reads_the_screen(ui_presets_library_page_gui_test)
    target_link_libraries(ui_presets_library_page_gui_test PRIVATE corvell_editor)
endif()
# The save page inside the real editor, as the library page's.
if(TARGET ui_presets_save_page_gui_test)
    corvell_test_reads_the_screen(ui_presets_save_page_gui_test)
    target_link_libraries(ui_presets_save_page_gui_test PRIVATE corvell_editor)
endif()
