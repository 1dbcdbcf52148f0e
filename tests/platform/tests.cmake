# The waiting loop's gui test reads the screen back and clicks through XTEST.
if(TARGET platform_run_loop_waiter_gui_test)
    corvell_test_reads_the_screen(platform_run_loop_waiter_gui_test)
endif()
