# The phase-sum kernels are only fast when vectorised, which GCC does at -O3.
# Debug builds keep their own flags. Never -ffast-math here: the kernels and
# the checks of the callers rely on strict IEEE arithmetic.
set_source_files_properties(${CMAKE_SOURCE_DIR}/diffraction/StructureFactorKernel.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
