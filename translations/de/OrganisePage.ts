<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>OrganisePage</name>
    <message>
        <source>Tidy the archive</source>
        <translation>Archiv aufräumen</translation>
    </message>
    <message>
        <source>Free up space</source>
        <translation>Platz schaffen</translation>
    </message>
    <message>
        <source>Clear out duplicates</source>
        <translation>Duplikate aussortieren</translation>
    </message>
    <message>
        <source>Copy project data</source>
        <translation>Projektdaten kopieren</translation>
    </message>
    <message>
        <source>%1 copied</source>
        <translation>%1 kopiert</translation>
    </message>
    <message>
        <source>%1 omitted from the copy</source>
        <translation>%1 beim Kopieren ausgelassen</translation>
    </message>
    <message numerus="yes">
        <source>%n calibration sets missing</source>
        <translation>
            <numerusform>%n Kalibrierungssatz fehlt</numerusform>
            <numerusform>%n Kalibrierungssätze fehlen</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 not attempted</source>
        <translation>%1 nicht versucht</translation>
    </message>
    <message>
        <source>%1 already present</source>
        <translation>%1 bereits vorhanden</translation>
    </message>
    <message>
        <source>copy incomplete: review the record</source>
        <translation>Kopie unvollständig: Protokoll prüfen</translation>
    </message>
    <message>
        <source>%1 moved</source>
        <translation>%1 verschoben</translation>
    </message>
    <message>
        <source>%1 already put back</source>
        <translation>%1 bereits zurückgelegt</translation>
    </message>
    <message numerus="yes">
        <source>%n return transfers recorded</source>
        <translation>
            <numerusform>%n Rückübertragung protokolliert</numerusform>
            <numerusform>%n Rückübertragungen protokolliert</numerusform>
        </translation>
    </message>
    <message>
        <source>undo unfinished: check the recorded return transfers</source>
        <translation>Rückgängigmachen unvollständig: protokollierte Rückübertragungen prüfen</translation>
    </message>
    <message>
        <source>%1 without all their companion files</source>
        <translation>%1 ohne alle Begleitdateien</translation>
    </message>
    <message>
        <source>%1 could not be</source>
        <translation>%1 nicht möglich</translation>
    </message>
    <message>
        <source>%1 not moved because the run was interrupted</source>
        <translation>%1 nicht verschoben, weil der Lauf unterbrochen wurde</translation>
    </message>
    <message>
        <source>%1 still undecided</source>
        <translation>%1 noch offen</translation>
    </message>
    <message>
        <source>%1, recorded in %2 - %3.</source>
        <translation>%1, protokolliert in %2 - %3.</translation>
    </message>
    <message>
        <source>The undo is unfinished. Check unfinished runs before putting more files back.</source>
        <translation>Das Rückgängigmachen ist unvollständig. Prüfen Sie unvollständige Läufe, bevor Sie weitere Dateien zurücklegen.</translation>
    </message>
    <message>
        <source>… and %1 more are in the record.</source>
        <translation>… und %1 weitere stehen im Protokoll.</translation>
    </message>
    <message>
        <source>Copies the selected projects and their required calibration files to ordinary folders, for example to process them on another computer. Every copied file is verified. This is a one-time file copy; versioned backups, recovery and schedules are in the Backup manager.</source>
        <translation>Kopiert die ausgewählten Projekte und die nötigen Kalibrierungsdateien in gewöhnliche Ordner, etwa um sie auf einem anderen Rechner zu bearbeiten. Jede kopierte Datei wird geprüft. Dies ist eine einmalige Dateikopie; versionierte Sicherungen, Wiederherstellung und Zeitpläne finden Sie in der Sicherungsverwaltung.</translation>
    </message>
    <message>
        <source>Leaves originals unchanged. Creates no backup version and is not added to the Backup manager. You manage the copied folders yourself.</source>
        <translation>Lässt die Originale unverändert. Erzeugt keine Sicherungsversion und wird nicht in die Sicherungsverwaltung aufgenommen. Die kopierten Ordner verwalten Sie selbst.</translation>
    </message>
    <message>
        <source>Turns the date-named capture folders your acquisition software wrote into a documented structure of project, night and filter, taken from the verified headers rather than from folder names. Darks and bias go into a shared calibration pool instead of sitting under every project that needs them. A frame whose target, night or type cannot be told from the header stays exactly where it is and is reported, not guessed.</source>
        <translation>Macht aus den nach Datum benannten Aufnahmeordnern Ihrer Aufnahmesoftware eine dokumentierte Struktur aus Projekt, Nacht und Filter, gewonnen aus den geprüften Headern statt aus Ordnernamen. Darks und Bias kommen in einen gemeinsamen Kalibrierungspool, statt unter jedem Projekt zu liegen, das sie braucht. Ein Bild, dessen Ziel, Nacht oder Typ sich nicht aus dem Header ergibt, bleibt genau, wo es ist, und wird gemeldet, nicht geraten.</translation>
    </message>
    <message>
        <source>Moves files inside the archive. Every run is planned and shown before anything is touched, writes a manifest as it goes, and can be undone.</source>
        <translation>Verschiebt Dateien innerhalb des Archivs. Jeder Lauf wird geplant und gezeigt, bevor etwas angefasst wird, schreibt unterwegs ein Protokoll und lässt sich rückgängig machen.</translation>
    </message>
    <message>
        <source>Finds the stacking runs that are finished but still carry their regenerable working copies - the calibrated and registered subframes the finished master no longer needs - and moves them to a folder you choose. Pick a destination on another volume and the archive volume actually shrinks. Raw frames and masters are never offered, because everything moved here can be produced again from the raw data.</source>
        <translation>Findet abgeschlossene Stacking-Läufe, die noch ihre wiederherstellbaren Arbeitskopien tragen - die kalibrierten und registrierten Einzelbilder, die das fertige Master nicht mehr braucht - und verschiebt sie in einen Ordner Ihrer Wahl. Wählen Sie ein Ziel auf einem anderen Laufwerk, dann schrumpft das Archivlaufwerk tatsächlich. Rohbilder und Master werden nie angeboten, denn alles, was hier verschoben wird, lässt sich aus den Rohdaten neu erzeugen.</translation>
    </message>
    <message>
        <source>Moves processing output off the archive drive; it deletes nothing. The move is recorded and can be undone.</source>
        <translation>Verschiebt Verarbeitungsergebnisse vom Archivlaufwerk; gelöscht wird nichts. Das Verschieben wird protokolliert und lässt sich rückgängig machen.</translation>
    </message>
    <message>
        <source>Finds files the archive holds twice on the same volume - the same frame in two folders is not a backup, it is the same bytes counted twice - and moves every copy beyond the first to a folder you choose. The first copy of each file stays exactly where it is. Pick a destination on another volume and the archive volume actually gets its space back.</source>
        <translation>Findet Dateien, die das Archiv auf demselben Laufwerk doppelt hält - dasselbe Bild in zwei Ordnern ist keine Sicherung, sondern dieselben Bytes zweimal gezählt - und verschiebt jede Kopie nach der ersten in einen Ordner Ihrer Wahl. Die erste Kopie jeder Datei bleibt genau, wo sie ist. Wählen Sie ein Ziel auf einem anderen Laufwerk, dann bekommt das Archivlaufwerk seinen Platz tatsächlich zurück.</translation>
    </message>
    <message>
        <source>Moves surplus copies to a folder you choose - deletes nothing, and the first copy of each file stays where it is. Every run is planned and shown before anything moves, written to a manifest, and can be undone.</source>
        <translation>Verschiebt überzählige Kopien in einen Ordner Ihrer Wahl - löscht nichts, und die erste Kopie jeder Datei bleibt, wo sie ist. Jeder Lauf wird geplant und gezeigt, bevor etwas verschoben wird, protokolliert und lässt sich rückgängig machen.</translation>
    </message>
    <message>
        <source>Assistant</source>
        <translation>Assistent</translation>
    </message>
    <message>
        <source>One task at a time, with everything it is about to do shown before it does any of it.</source>
        <translation>Eine Aufgabe nach der anderen, und alles, was sie tun wird, wird gezeigt, bevor sie etwas davon tut.</translation>
    </message>
    <message>
        <source>Data management</source>
        <translation>Datenverwaltung</translation>
    </message>
    <message>
        <source>Runs</source>
        <translation>Läufe</translation>
    </message>
    <message>
        <source>Every task that moves or copies a file writes a record of what it did.</source>
        <translation>Jede Aufgabe, die eine Datei verschiebt oder kopiert, protokolliert, was sie getan hat.</translation>
    </message>
    <message>
        <source>Nothing has been moved yet.</source>
        <translation>Noch wurde nichts verschoben.</translation>
    </message>
    <message>
        <source>Check unfinished runs</source>
        <translation>Unvollständige Läufe prüfen</translation>
    </message>
    <message>
        <source>Compares what an interrupted run recorded with what is on disk and brings the catalogue in line. It never moves or deletes a file.</source>
        <translation>Vergleicht, was ein unterbrochener Lauf protokolliert hat, mit dem, was auf dem Datenträger liegt, und gleicht den Katalog an. Es verschiebt oder löscht nie eine Datei.</translation>
    </message>
    <message>
        <source>This task only copied files; originals stayed unchanged. No backup version was created. You manage or delete the copied folders in the file manager.</source>
        <translation>Diese Aufgabe hat nur Dateien kopiert; die Originale blieben unverändert. Es wurde keine Sicherungsversion erstellt. Die kopierten Ordner verwalten oder löschen Sie im Dateimanager.</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Put %1 back where they came from?</source>
        <translation>%1 dorthin zurücklegen, woher sie kamen?</translation>
    </message>
    <message numerus="yes">
        <source>%n files restored, %1 could not be.</source>
        <translation>
            <numerusform>%n Datei zurückgelegt, %1 nicht möglich.</numerusform>
            <numerusform>%n Dateien zurückgelegt, %1 nicht möglich.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 names each one and why.</source>
        <translation>%1 nennt jede einzelne und den Grund.</translation>
    </message>
    <message>
        <source>Checking the unfinished runs…</source>
        <translation>Unvollständige Läufe werden geprüft …</translation>
    </message>
    <message>
        <source>Nothing was found that needed settling.</source>
        <translation>Es wurde nichts gefunden, das geklärt werden musste.</translation>
    </message>
    <message>
        <source>The unfinished runs could not be checked: %1</source>
        <translation>Die unvollständigen Läufe konnten nicht geprüft werden: %1</translation>
    </message>
    <message>
        <source>Putting files back…</source>
        <translation>Dateien werden zurückgelegt…</translation>
    </message>
    <message>
        <source>Putting %1 back…</source>
        <translation>%1 werden zurückgelegt…</translation>
    </message>
    <message>
        <source>Every recorded run has been put back; there is nothing left to undo.</source>
        <translation>Jeder aufgezeichnete Lauf wurde zurückgenommen; es gibt nichts mehr rückgängig zu machen.</translation>
    </message>
    <message>
        <source>Open the record</source>
        <translation>Aufzeichnung öffnen</translation>
    </message>
</context>
</TS>
