corvane_add_test(test_readers SOURCES
  domain/headers/readers_fixtures.cpp domain/headers/test_fits_reader.cpp domain/headers/test_fits_cards.cpp domain/headers/test_plate_solution.cpp domain/headers/test_xisf_reader.cpp domain/headers/test_wbpp.cpp domain/headers/test_sky_offsets.cpp
  domain/headers/test_reader_corpus.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
target_compile_definitions(test_readers PRIVATE
  CORVANE_READER_FINDINGS="${CMAKE_CURRENT_SOURCE_DIR}/domain/headers/findings")

# cfitsio is kept out of the FITS header reader: its object files must not call the library.
add_test(NAME fits_reader_without_cfitsio
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=${pkgcfg_lib_CFITSIO_cfitsio}
    "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:corvane_domain>,|>"
    "-DCONTROL=$<FILTER:$<TARGET_OBJECTS:corvane_test_fixtures>,INCLUDE,readers_fixtures>"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/domain/headers/check_reader_symbols.cmake)
set_tests_properties(fits_reader_without_cfitsio PROPERTIES LABELS unit)
