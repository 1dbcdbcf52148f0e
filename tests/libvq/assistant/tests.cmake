# The digest tests compare with a canonical writer of their own in Python.
if(TARGET libvq_assistant_canonical_schema_test)
    target_compile_definitions(libvq_assistant_canonical_schema_test PRIVATE
        "VQ_TEST_CANONICAL_SCHEMA_SCRIPT=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/assistant/canonical_schema.py\"")
endif()

# The assistant's tests share the libvq tests' sign-in fixtures, which name
# the session tool.
get_property(_assistant_targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
foreach(_test IN LISTS _assistant_targets)
    if(_test MATCHES "^libvq_assistant_.*_test$")
        target_compile_definitions(${_test} PRIVATE
            "VQ_TEST_SESSION_TOOL=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/session_file_tool.py\"")
    endif()
endforeach()

# The window tests read the screen, the windows and the clipboard back from
# their own X server, as another program would, click through it and save
# screenshots in the build folder.
foreach(_test IN ITEMS chat_page history_page assistant_window dataset_pages assistant_window_reading)
    if(TARGET libvq_assistant_${_test}_gui_test)
        corvell_test_reads_the_screen(libvq_assistant_${_test}_gui_test)
    endif()
endforeach()

# The window's pages on a private X server: its own X connection reads the
# windows' hints, the screenshots stay in the build folder.
if(TARGET libvq_assistant_assistant_window_pages_gui_test)
    corvell_test_reads_the_screen(libvq_assistant_assistant_window_pages_gui_test)
    target_sources(libvq_assistant_assistant_window_pages_gui_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/libvq/assistant/XWindowState.cpp")
    target_compile_definitions(libvq_assistant_assistant_window_pages_gui_test PRIVATE
        "VQ_TEST_BROWSER_STANDIN=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/browser_standin.py\"")
endif()

# The product's editor (the built VST3) and the assistant's window (the built
# libvq) in one host process.
if(TARGET libvq_assistant_assistant_beside_editor_gui_test AND TARGET Zestrel_VST3)
    add_dependencies(libvq_assistant_assistant_beside_editor_gui_test Zestrel_VST3)
    corvell_test_loads_built_binaries(libvq_assistant_assistant_beside_editor_gui_test)
    corvell_test_reads_the_screen(libvq_assistant_assistant_beside_editor_gui_test)
    target_sources(libvq_assistant_assistant_beside_editor_gui_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/libvq/assistant/XWindowState.cpp")
    target_compile_definitions(libvq_assistant_assistant_beside_editor_gui_test PRIVATE
        "ZESTREL_VST3_BINARY_DIR=\"$<TARGET_FILE_DIR:Zestrel_VST3>\"")
endif()

# The unload test runs a host of its own in a child process: a program with
# no JUCE, only the built library's C functions.
if(TARGET libvq_assistant_assistant_unload_gui_test)
    find_package(Threads REQUIRED)
    add_executable(libvq_unload_host "${CMAKE_CURRENT_SOURCE_DIR}/libvq/assistant/unload_host.cpp")
    target_include_directories(libvq_unload_host PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(libvq_unload_host PRIVATE ${CMAKE_DL_LIBS} Threads::Threads corvell_warnings)
    add_dependencies(libvq_assistant_assistant_unload_gui_test libvq_unload_host vq)
    target_compile_definitions(libvq_assistant_assistant_unload_gui_test PRIVATE
        "VQ_TEST_UNLOAD_HOST=\"$<TARGET_FILE:libvq_unload_host>\""
        "VQ_LIBRARY_FILE=\"$<TARGET_FILE:vq>\"")
endif()

# The window under a window manager of the test's own (openbox) and on a
# bare X server: the windows' hints read through X, another application's
# window from a script, the library also loaded as a host loads it.
# XWindowState.cpp reads JUCE's X connection through JUCE's headers with
# their X declarations, which the shared precompiled header leaves out.
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/libvq/assistant/XWindowState.cpp" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
foreach(_test IN ITEMS assistant_window_focus bare_x_server)
    if(TARGET libvq_assistant_${_test}_gui_test)
        corvell_test_reads_the_screen(libvq_assistant_${_test}_gui_test)
        target_sources(libvq_assistant_${_test}_gui_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/libvq/assistant/XWindowState.cpp")
        target_compile_definitions(libvq_assistant_${_test}_gui_test PRIVATE
            "VQ_TEST_OTHER_WINDOW_SCRIPT=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/assistant/other_window.py\"")
    endif()
endforeach()

# The sign-in panel through the built library under openbox, signing in
# through the stand-in browser.
if(TARGET libvq_assistant_signin_panel_screen_gui_test)
    corvell_test_reads_the_screen(libvq_assistant_signin_panel_screen_gui_test)
    target_sources(libvq_assistant_signin_panel_screen_gui_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/libvq/assistant/XWindowState.cpp")
    target_compile_definitions(libvq_assistant_signin_panel_screen_gui_test PRIVATE
        "VQ_TEST_BROWSER_STANDIN=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/browser_standin.py\"")
endif()
