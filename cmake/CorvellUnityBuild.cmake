# Every translation unit that takes JUCE's precompiled header pays about a
# second on top of its own code: GCC instantiates, at the end of each unit,
# the templates that the inline functions of JUCE's headers ask for, and a
# precompiled header does not keep those instantiations. The product's
# libraries are mostly small files, so most of their build was that second.
# Compiled in batches (CMake's unity build), a library pays it once per
# batch. Each library's files are written to compile together: no two of
# them define the same internal name.
#
# -DZESTREL_UNITY=OFF compiles every file on its own again, which is what
# one wants while changing a single file of a large library.

option(ZESTREL_UNITY "Compile the product's libraries in batches of files" ON)

# corvell_unity_build(<target>): the target's files compile in batches.
function(corvell_unity_build target)
    if(NOT ZESTREL_UNITY)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
endfunction()
