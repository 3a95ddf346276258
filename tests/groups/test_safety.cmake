# The safety overview over small catalogues with injected file facts, the default stamp on real
# files and the mounted identity on a private mount.
corvane_add_test(test_safety SOURCES domain/backup/test_safety.cpp LIBS corvane_domain)
