# Tests of the factory content read what the build staged.
foreach(_test factory_factory_staging_test factory_factory_presets_test)
    if(TARGET ${_test})
        target_compile_definitions(${_test} PRIVATE
            "ZESTREL_FACTORY_STAGING=\"${ZESTREL_FACTORY_STAGING}\""
            "ZESTREL_FACTORY_PAYLOAD_VERSION=\"${ZESTREL_FACTORY_PAYLOAD_VERSION}\"")
        add_dependencies(${_test} zestrel_factory_staging)
    endif()
endforeach()
