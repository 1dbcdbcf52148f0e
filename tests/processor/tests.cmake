# Small stand-ins for libvq that the loader's tests copy under libvq's file
# names into a temporary folder and load for real. One source, one library
# per behaviour.
set(_vqtest_source "${CMAKE_CURRENT_SOURCE_DIR}/processor/vq_test_library.cpp")
function(corvell_add_vqtest_library variant)
    add_library(vqtest_${variant} MODULE "${_vqtest_source}")
    target_compile_definitions(vqtest_${variant} PRIVATE ${ARGN})
    target_link_libraries(vqtest_${variant} PRIVATE ${CMAKE_DL_LIBS})
endfunction()

corvell_add_vqtest_library(good           VQTEST_RANGE_MIN=2 VQTEST_RANGE_MAX=4)
corvell_add_vqtest_library(range_5_6      VQTEST_RANGE_MIN=5 VQTEST_RANGE_MAX=6)
corvell_add_vqtest_library(range_0_3      VQTEST_RANGE_MIN=0 VQTEST_RANGE_MAX=3)
corvell_add_vqtest_library(range_negative VQTEST_RANGE_MIN=-1 VQTEST_RANGE_MAX=4)
corvell_add_vqtest_library(no_range       VQTEST_NO_RANGE=1)
corvell_add_vqtest_library(range_throws   VQTEST_RANGE_THROWS=1)
corvell_add_vqtest_library(create_throws  VQTEST_CREATE_THROWS=1)
corvell_add_vqtest_library(release_throws VQTEST_RELEASE_THROWS=1)

set(_vqtest_paths)
set(_vqtest_libraries)
foreach(_variant good range_5_6 range_0_3 range_negative no_range range_throws create_throws release_throws)
    string(TOUPPER "${_variant}" _upper)
    list(APPEND _vqtest_paths "VQTEST_LIB_${_upper}=\"$<TARGET_FILE:vqtest_${_variant}>\"")
    list(APPEND _vqtest_libraries vqtest_${_variant})
endforeach()

if(TARGET processor_vq_library_binding_test)
    target_compile_definitions(processor_vq_library_binding_test PRIVATE ${_vqtest_paths})
    add_dependencies(processor_vq_library_binding_test ${_vqtest_libraries})
endif()

# The block a fresh instance writes, kept as a file beside the tests.
if(TARGET processor_zestrel_default_state_test)
    target_compile_definitions(processor_zestrel_default_state_test PRIVATE
        "ZESTREL_DEFAULT_STATE_FILE=\"${CMAKE_CURRENT_SOURCE_DIR}/processor/data/zestrel-default-state.bin\"")
endif()

# The processor's output for the benchmark signal as it was before the
# kernel was rescheduled for speed.
if(TARGET processor_zestrel_reference_output_test)
    target_compile_definitions(processor_zestrel_reference_output_test PRIVATE
        "ZESTREL_REFERENCE_OUTPUT_FOLDER=\"${CMAKE_CURRENT_SOURCE_DIR}/processor/data\"")
endif()
