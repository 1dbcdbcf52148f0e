# The factory sync tests start a second process that syncs, or holds the
# sync lock, as another host would.
add_executable(presets_factory_sync_helper "${CMAKE_CURRENT_SOURCE_DIR}/presets/factory_sync_helper.cpp")
target_include_directories(presets_factory_sync_helper PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/presets")
target_link_libraries(presets_factory_sync_helper PRIVATE zestrel_presets corvell_warnings)

if(TARGET presets_factory_sync_test)
    add_dependencies(presets_factory_sync_test presets_factory_sync_helper)
    target_compile_definitions(presets_factory_sync_test PRIVATE
        FACTORY_SYNC_HELPER="$<TARGET_FILE:presets_factory_sync_helper>")
endif()
