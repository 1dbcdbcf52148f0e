# The ABI test loads the built shared library through the plug-in's own
# loader, so it compiles the loader in and is built after the library.
if(TARGET libvq_vq_library_abi_test)
    target_sources(libvq_vq_library_abi_test PRIVATE "${PROJECT_SOURCE_DIR}/processor/VqLibraryBinding.cpp")
    target_link_libraries(libvq_vq_library_abi_test PRIVATE ${CMAKE_DL_LIBS})
    target_compile_definitions(libvq_vq_library_abi_test PRIVATE
        "VQ_LIBRARY_FOLDER=\"$<TARGET_FILE_DIR:vq>\""
        "VQ_LIBRARY_FILE=\"$<TARGET_FILE:vq>\"")
    add_dependencies(libvq_vq_library_abi_test vq)
endif()

# The API tests compare the built-in settings with the build's.
if(TARGET libvq_vq_api_test)
    target_compile_definitions(libvq_vq_api_test PRIVATE
        "VQ_TEST_DEFAULT_ACCOUNT_URL=\"${VQ_ACCOUNT_API_BASE_URL}\""
        "VQ_TEST_DEFAULT_ASSISTANT_URL=\"${VQ_ASSISTANT_API_BASE_URL}\"")
endif()

# The session tests play other programs with a Python script; the shared
# sign-in fixtures can reach it from every libvq test.
get_property(_libvq_targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
foreach(_test IN LISTS _libvq_targets)
    if(_test MATCHES "^libvq_.*_test$")
        target_compile_definitions(${_test} PRIVATE
            "VQ_TEST_SESSION_TOOL=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/session_file_tool.py\"")
    endif()
endforeach()

# The browser sign-in tests open the login page with a stand-in browser.
if(TARGET libvq_browser_signin_service_test)
    target_compile_definitions(libvq_browser_signin_service_test PRIVATE
        "VQ_TEST_BROWSER_STANDIN=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/browser_standin.py\"")
endif()

# The sign-in panel's own tests: the stand-in browser, and a folder for the
# screenshots of the library's look.
if(TARGET libvq_vq_login_panel_service_test)
    target_compile_definitions(libvq_vq_login_panel_service_test PRIVATE
        "VQ_TEST_BROWSER_STANDIN=\"${CMAKE_CURRENT_SOURCE_DIR}/libvq/browser_standin.py\"")
endif()
if(TARGET libvq_vq_ui_gui_test)
    corvell_test_reads_the_screen(libvq_vq_ui_gui_test)
endif()
