# The distance search is only fast when vectorised, which GCC does at -O3
# (Debug builds keep their own flags). It exists in one copy per vector unit
# (KESTRIX_KERNEL_COPY); contracting its products into fused multiply-adds
# there would make the distances depend on the processor, so products stay
# rounded as written. A build of one copy compiles it for its vector unit.
set(kestrix_search_options -ffp-contract=off ${KESTRIX_KERNEL_COPY_FLAGS} "$<$<NOT:$<CONFIG:Debug>>:-O3>")
set_source_files_properties(${CMAKE_SOURCE_DIR}/structure/CrystalDistances.cpp
  PROPERTIES COMPILE_OPTIONS "${kestrix_search_options}")
