# The safety overview over small catalogues with injected file facts, the default stamp on real
# files and the mounted identity on a private mount; the presenter's texts in English and German.
corvane_add_test(test_safety SOURCES domain/backup/test_safety.cpp LIBS corvane_domain)
corvane_add_test(test_safety_presenter UI SOURCES ui/test_safety_presenter.cpp LIBS corvane_ui LABELS ui)
