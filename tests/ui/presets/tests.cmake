# The browser's screenshots go into the build folder.
target_compile_definitions(ui_presets_preset_browser_gui_test PRIVATE
    "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\"")
# It reads the screen back through Xlib.
find_package(X11 REQUIRED)
target_sources(ui_presets_preset_browser_gui_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/ui/XScreen.cpp")
target_link_libraries(ui_presets_preset_browser_gui_test PRIVATE X11::X11)
# The page inside the real editor: it links the editor, as the plug-in does.
if(TARGET ui_presets_library_page_gui_test)
    target_sources(ui_presets_library_page_gui_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/ui/XScreen.cpp")
    target_link_libraries(ui_presets_library_page_gui_test PRIVATE corvell_editor X11::X11)
    target_compile_definitions(ui_presets_library_page_gui_test PRIVATE
        "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\"")
endif()
# The save page inside the real editor, as the library page's.
if(TARGET ui_presets_save_page_gui_test)
    target_sources(ui_presets_save_page_gui_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/ui/XScreen.cpp")
    target_link_libraries(ui_presets_save_page_gui_test PRIVATE corvell_editor X11::X11)
    target_compile_definitions(ui_presets_save_page_gui_test PRIVATE
        "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\"")
endif()
