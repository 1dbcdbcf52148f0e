# The window's tests sign in through the browser, whose listener takes the
# sign-in loopback ports: they never run beside the other tests that listen
# on them.
set(CORVELL_TEST_LOCK_assistant_window_pages_gui_test sign_in_loopback_ports)
set(CORVELL_TEST_LOCK_signin_panel_screen_gui_test sign_in_loopback_ports)
