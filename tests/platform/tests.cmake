# The waiting loop's gui test reads the screen back and clicks through XTEST.
if(TARGET platform_run_loop_waiter_gui_test)
    corvell_test_reads_the_screen(platform_run_loop_waiter_gui_test)
endif()

# Reads JUCE's X connection through JUCE's headers with their X
# declarations, which the shared precompiled header leaves out.
if(TARGET platform_run_loop_waiter_round_trip_gui_test)
    set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/platform/run_loop_waiter_round_trip_gui_test.cpp" PROPERTIES
        SKIP_PRECOMPILE_HEADERS ON)
    corvell_test_reads_the_screen(platform_run_loop_waiter_round_trip_gui_test)
endif()
