# The sign-in listener's loopback ports 49152-49161 are one resource: the
# tests that listen on them, or take them to see what the listener does,
# never run at the same time.
set(CORVELL_TEST_LOCK_browser_signin_service_test sign_in_loopback_ports)
set(CORVELL_TEST_LOCK_vq_login_panel_service_test sign_in_loopback_ports)
