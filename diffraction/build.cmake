# The phase-sum kernels are only fast when vectorised, which GCC does at -O3.
# Debug builds keep their own flags. Never -ffast-math here: the kernels and
# the checks of the callers rely on strict IEEE arithmetic.
set_source_files_properties(${CMAKE_SOURCE_DIR}/diffraction/StructureFactorKernel.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
# The sums of the R factors and scale fits: vectorised at -O3, with copies for
# wider vector units whose products must not be fused, so that every copy
# gives the same sums. Their eight-lane vectors never cross a call (all
# inlined), so the note on the calling convention of such vectors is moot.
set_source_files_properties(${CMAKE_SOURCE_DIR}/diffraction/RFactorSums.cpp
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off;-Wno-psabi;$<$<NOT:$<CONFIG:Debug>>:-O3>")
