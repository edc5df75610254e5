# The distance search is only fast when vectorised, which GCC does at -O3
# (Debug builds keep their own flags). It has copies for wider vector units;
# contracting its products into fused multiply-adds there would make the
# distances depend on the processor, so products stay rounded as written.
set_source_files_properties(${CMAKE_SOURCE_DIR}/structure/CrystalDistances.cpp
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off;$<$<NOT:$<CONFIG:Debug>>:-O3>")
