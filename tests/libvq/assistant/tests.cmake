# The digest tests compare with a canonical writer of their own in Python.
if(TARGET libvq_assistant_canonical_schema_test)
    target_compile_definitions(libvq_assistant_canonical_schema_test PRIVATE
        "VQ_TEST_CANONICAL_SCHEMA_SCRIPT=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/assistant/canonical_schema.py\"")
endif()

# The sign-in tests share the libvq tests' fixtures, which name the session
# tool.
if(TARGET libvq_assistant_assistant_signin_service_test)
    target_compile_definitions(libvq_assistant_assistant_signin_service_test PRIVATE
        "VQ_TEST_SESSION_TOOL=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/session_file_tool.py\"")
endif()

# The chat and history pages' window tests read the screen and the
# clipboard back from their own X server, click through it and save
# screenshots in the build folder.
foreach(_test IN ITEMS chat_page history_page)
    if(TARGET libvq_assistant_${_test}_gui_test)
        find_package(X11 REQUIRED)
        target_sources(libvq_assistant_${_test}_gui_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/ui/XScreen.cpp")
        target_link_libraries(libvq_assistant_${_test}_gui_test PRIVATE X11::X11)
        target_compile_definitions(libvq_assistant_${_test}_gui_test PRIVATE
            "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\""
            "VQ_TEST_SESSION_TOOL=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/session_file_tool.py\"")
    endif()
endforeach()
if(TARGET libvq_assistant_round_views_service_test)
    target_compile_definitions(libvq_assistant_round_views_service_test PRIVATE
        "VQ_TEST_SESSION_TOOL=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/session_file_tool.py\"")
endif()

# The window tests look at the X server's windows, as another program would.
if(TARGET libvq_assistant_assistant_window_gui_test)
    find_package(X11 REQUIRED)
    target_sources(libvq_assistant_assistant_window_gui_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/ui/XScreen.cpp")
    target_link_libraries(libvq_assistant_assistant_window_gui_test PRIVATE X11::X11)
    target_compile_definitions(libvq_assistant_assistant_window_gui_test PRIVATE "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\"")
endif()

# So do the engine's tests against the fake service.
foreach(_test IN ITEMS client_round posting conversations settings_exchange dataset_host)
    if(TARGET libvq_assistant_${_test}_service_test)
        target_compile_definitions(libvq_assistant_${_test}_service_test PRIVATE
            "VQ_TEST_SESSION_TOOL=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/session_file_tool.py\"")
    endif()
endforeach()

# The dataset pages in a real window: the screen and the clipboard read back
# through X, the screenshots kept in the build folder.
if(TARGET libvq_assistant_dataset_pages_gui_test)
    find_package(X11 REQUIRED)
    target_sources(libvq_assistant_dataset_pages_gui_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/ui/XScreen.cpp")
    target_link_libraries(libvq_assistant_dataset_pages_gui_test PRIVATE X11::X11)
    target_compile_definitions(libvq_assistant_dataset_pages_gui_test PRIVATE
        "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\""
        "VQ_TEST_SESSION_TOOL=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/session_file_tool.py\"")
endif()

# The window's pages on a private X server: its own X connection reads the
# windows' hints, the screenshots stay in the build folder.
if(TARGET libvq_assistant_assistant_window_pages_gui_test)
    find_package(X11 REQUIRED)
    target_sources(libvq_assistant_assistant_window_pages_gui_test PRIVATE
        "${CMAKE_CURRENT_SOURCE_DIR}/ui/XScreen.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/libvq/assistant/XWindowState.cpp")
    target_link_libraries(libvq_assistant_assistant_window_pages_gui_test PRIVATE X11::X11)
    target_compile_definitions(libvq_assistant_assistant_window_pages_gui_test PRIVATE
        "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\""
        "VQ_TEST_BROWSER_STANDIN=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/browser_standin.py\""
        "VQ_TEST_SESSION_TOOL=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/session_file_tool.py\"")
endif()

# The product's editor (the built VST3) and the assistant's window (the built
# libvq) in one host process.
if(TARGET libvq_assistant_assistant_beside_editor_gui_test AND TARGET Zestrel_VST3)
    find_package(X11 REQUIRED)
    add_dependencies(libvq_assistant_assistant_beside_editor_gui_test Zestrel_VST3)
    corvell_test_loads_built_binaries(libvq_assistant_assistant_beside_editor_gui_test)
    target_sources(libvq_assistant_assistant_beside_editor_gui_test PRIVATE
        "${CMAKE_CURRENT_SOURCE_DIR}/ui/XScreen.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/libvq/assistant/XWindowState.cpp")
    target_link_libraries(libvq_assistant_assistant_beside_editor_gui_test PRIVATE X11::X11)
    target_compile_definitions(libvq_assistant_assistant_beside_editor_gui_test PRIVATE
        "ZESTREL_VST3_BINARY_DIR=\"$<TARGET_FILE_DIR:Zestrel_VST3>\""
        "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\"")
endif()

# The window as a person reads it: its name read back through X, snapshots
# of every page in the build folder.
if(TARGET libvq_assistant_assistant_window_reading_gui_test)
    find_package(X11 REQUIRED)
    target_sources(libvq_assistant_assistant_window_reading_gui_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/ui/XScreen.cpp")
    target_link_libraries(libvq_assistant_assistant_window_reading_gui_test PRIVATE X11::X11)
    target_compile_definitions(libvq_assistant_assistant_window_reading_gui_test PRIVATE
        "CORVELL_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\""
        "VQ_TEST_SESSION_TOOL=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/session_file_tool.py\"")
endif()

# The hidden window's test signs in through the shared fixtures.
if(TARGET libvq_assistant_hidden_window_idle_gui_test)
    target_compile_definitions(libvq_assistant_hidden_window_idle_gui_test PRIVATE
        "VQ_TEST_SESSION_TOOL=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/session_file_tool.py\"")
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
        find_package(X11 REQUIRED)
        target_sources(libvq_assistant_${_test}_gui_test PRIVATE
            "${CMAKE_CURRENT_SOURCE_DIR}/ui/XScreen.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/libvq/assistant/XWindowState.cpp")
        target_link_libraries(libvq_assistant_${_test}_gui_test PRIVATE X11::X11)
        target_compile_definitions(libvq_assistant_${_test}_gui_test PRIVATE
            "VQ_TEST_OTHER_WINDOW_SCRIPT=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/assistant/other_window.py\"")
    endif()
endforeach()
