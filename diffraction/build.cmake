# The kernels of the phase sums, the profile sums and the R factors are only
# fast when vectorised, which GCC does at -O3 (Debug builds keep their own
# flags). Never -ffast-math here: the kernels and the checks of the callers
# rely on strict IEEE arithmetic. Products are never fused into
# multiply-adds, so that every copy of a kernel (KESTRIX_KERNEL_COPY) gives
# the same bits; a build of one copy compiles these files for its vector unit.
# The eight-lane vectors of the R-factor sums never cross a call (all
# inlined), so the note on the calling convention of such vectors is moot.
set(kestrix_kernel_options -ffp-contract=off ${KESTRIX_KERNEL_COPY_FLAGS} "$<$<NOT:$<CONFIG:Debug>>:-O3>")
set_source_files_properties(${CMAKE_SOURCE_DIR}/diffraction/StructureFactorKernel.cpp
  PROPERTIES COMPILE_OPTIONS "${kestrix_kernel_options}")
set_source_files_properties(${CMAKE_SOURCE_DIR}/diffraction/RFactorSums.cpp
  PROPERTIES COMPILE_OPTIONS "${kestrix_kernel_options};-Wno-psabi")
# Only its profile sum is a kernel, but contraction would reach every loop of
# the file: none is fused, which costs nothing measurable outside the sum.
set(kestrix_profile_options -ffp-contract=off ${KESTRIX_KERNEL_COPY_FLAGS})
set_source_files_properties(${CMAKE_SOURCE_DIR}/diffraction/PowderPatternDiffraction.cpp
  PROPERTIES COMPILE_OPTIONS "${kestrix_profile_options}")
