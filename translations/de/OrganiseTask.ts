<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>OrganiseTask</name>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Left where it is, because</source>
        <translation>Bleibt, wo sie ist, weil</translation>
    </message>
    <message>
        <source>(no folder)</source>
        <translation>(kein Ordner)</translation>
    </message>
    <message>
        <source>The rule cannot be read: %1</source>
        <translation>Die Regel ist nicht lesbar: %1</translation>
    </message>
    <message>
        <source>Calibration pool: %1</source>
        <translation>Kalibrierungspool: %1</translation>
    </message>
    <message>
        <source>Lights: %1</source>
        <translation>Lights: %1</translation>
    </message>
    <message>
        <source>Tidy the archive</source>
        <translation>Archiv aufräumen</translation>
    </message>
    <message>
        <source>Move frames out of the folders they were captured into and file them by target, night and filter.</source>
        <translation>Bilder aus ihren Aufnahmeordnern holen und nach Ziel, Nacht und Filter ablegen.</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archiv</translation>
    </message>
    <message>
        <source>Where the tidy archive lives</source>
        <translation>Wo das aufgeräumte Archiv liegt</translation>
    </message>
    <message>
        <source>Folder rules</source>
        <translation>Ordnerregeln</translation>
    </message>
    <message>
        <source>How the tree is shaped</source>
        <translation>Wie der Baum aussieht</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>Prüfung</translation>
    </message>
    <message>
        <source>Every move, before any of them</source>
        <translation>Jede Verschiebung, vor der ersten</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Verschieben</translation>
    </message>
    <message>
        <source>Carry it out and record it</source>
        <translation>Ausführen und protokollieren</translation>
    </message>
    <message>
        <source>Where should the tidy archive live?</source>
        <translation>Wo soll das aufgeräumte Archiv liegen?</translation>
    </message>
    <message>
        <source>Within one drive a move is a rename and takes no time. Across drives every file is copied, compared by hash and only then removed, so nothing can be lost halfway.</source>
        <translation>Auf einem Laufwerk ist Verschieben ein Umbenennen und dauert keine Zeit. Zwischen Laufwerken wird jede Datei kopiert, per Prüfsumme verglichen und erst dann entfernt, sodass unterwegs nichts verloren gehen kann.</translation>
    </message>
    <message>
        <source>Archive root</source>
        <translation>Archivordner</translation>
    </message>
    <message>
        <source>Where the tidy archive should live</source>
        <translation>Wo das aufgeräumte Archiv liegen soll</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>Durchsuchen …</translation>
    </message>
    <message>
        <source>What the folders will look like</source>
        <translation>So werden die Ordner aussehen</translation>
    </message>
    <message>
        <source>One real frame, filed by the current rules. Darks and bias belong to no project and go into a shared calibration pool instead.</source>
        <translation>Ein echtes Bild, abgelegt nach den aktuellen Regeln. Darks und Bias gehören zu keinem Projekt und kommen stattdessen in einen gemeinsamen Kalibrierungspool.</translation>
    </message>
    <message>
        <source>Only change these if the shape above is not what you want.</source>
        <translation>Ändern Sie diese nur, wenn die Struktur oben nicht Ihren Wünschen entspricht.</translation>
    </message>
    <message>
        <source>Projects</source>
        <translation>Projekte</translation>
    </message>
    <message>
        <source>Calibration pool</source>
        <translation>Kalibrierungspool</translation>
    </message>
    <message>
        <source>Placeholders: target, night, setup, frame_type, filter, camera, telescope, gain, offset, set_temp, exposure, binning. A placeholder with nothing behind it drops out of the path instead of writing the word unknown.</source>
        <translation>Platzhalter: target, night, setup, frame_type, filter, camera, telescope, gain, offset, set_temp, exposure, binning. Ein Platzhalter ohne Wert entfällt aus dem Pfad, statt das Wort unknown zu schreiben.</translation>
    </message>
    <message>
        <source>Camera and telescope names come from Equipment. Confirmed names are used here, so a typo in one header does not name a folder for good.</source>
        <translation>Kamera- und Teleskopnamen kommen aus der Ausrüstung. Hier werden bestätigte Namen verwendet, damit ein Tippfehler in einem Header nicht dauerhaft einen Ordner benennt.</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Umfang</translation>
    </message>
    <message>
        <source>Left in place</source>
        <translation>Bleiben liegen</translation>
    </message>
    <message>
        <source>Target folder</source>
        <translation>Zielordner</translation>
    </message>
    <message>
        <source>Frames</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>No move plan yet</source>
        <translation>Noch kein Verschiebeplan</translation>
    </message>
    <message>
        <source>Planning reads the archive and changes nothing.</source>
        <translation>Die Planung liest das Archiv und ändert nichts.</translation>
    </message>
    <message>
        <source>Files left in place</source>
        <translation>Dateien, die liegen bleiben</translation>
    </message>
    <message>
        <source>No files are skipped</source>
        <translation>Keine Datei wird übersprungen</translation>
    </message>
    <message>
        <source>Every frame in this plan has a destination.</source>
        <translation>Jedes Bild in diesem Plan hat ein Ziel.</translation>
    </message>
    <message>
        <source>Carry out the move</source>
        <translation>Verschiebung ausführen</translation>
    </message>
    <message>
        <source>Every completed move is written to a record as it happens, so a run interrupted by a crash or a pulled cable can still be undone — and so can a finished one.</source>
        <translation>Jede abgeschlossene Verschiebung wird sofort protokolliert, sodass ein durch Absturz oder gezogenes Kabel unterbrochener Lauf rückgängig gemacht werden kann — ebenso wie ein fertiger.</translation>
    </message>
    <message numerus="yes">
        <source>Limited to the %n frames handed over from the file browser.</source>
        <translation>
            <numerusform>Beschränkt auf das %n aus dem Dateibrowser übergebene Bild.</numerusform>
            <numerusform>Beschränkt auf die %n aus dem Dateibrowser übergebenen Bilder.</numerusform>
        </translation>
    </message>
    <message>
        <source>Every catalogued frame that can be placed is considered.</source>
        <translation>Jedes katalogisierte Bild, das sich einordnen lässt, wird berücksichtigt.</translation>
    </message>
    <message>
        <source>%1 (%2) into %3.</source>
        <translation>%1 (%2) nach %3.</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Create the plan</source>
        <translation>Plan erstellen</translation>
    </message>
    <message>
        <source>Moving…</source>
        <translation>Wird verschoben …</translation>
    </message>
    <message>
        <source>Move the files</source>
        <translation>Dateien verschieben</translation>
    </message>
    <message>
        <source>Choose the folder to tidy.</source>
        <translation>Wählen Sie den Ordner zum Aufräumen.</translation>
    </message>
    <message>
        <source>There is nothing to move, or the check found problems. See above.</source>
        <translation>Es gibt nichts zu verschieben, oder die Prüfung hat Probleme gefunden. Siehe oben.</translation>
    </message>
    <message>
        <source>Creating the move plan…</source>
        <translation>Verschiebeplan wird erstellt …</translation>
    </message>
    <message>
        <source>The archive is being checked. No file is changed by this.</source>
        <translation>Das Archiv wird geprüft. Dabei wird keine Datei verändert.</translation>
    </message>
    <message>
        <source>The plan could not be created</source>
        <translation>Der Plan konnte nicht erstellt werden</translation>
    </message>
    <message>
        <source>Check the archive root and the folder rules, then try again.</source>
        <translation>Prüfen Sie Archivordner und Ordnerregeln und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The move plan could not be created.</source>
        <translation>Der Verschiebeplan konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>Archive unavailable</source>
        <translation>Archiv nicht verfügbar</translation>
    </message>
    <message>
        <source>The archive volume %1 is not available. Connect it or choose another archive root.</source>
        <translation>Das Archivlaufwerk %1 ist nicht verfügbar. Schließen Sie es an oder wählen Sie einen anderen Archivordner.</translation>
    </message>
    <message>
        <source>Planning failed</source>
        <translation>Planung fehlgeschlagen</translation>
    </message>
    <message>
        <source>… and %1 more</source>
        <translation>… und %1 weitere</translation>
    </message>
    <message>
        <source>Nothing needs moving</source>
        <translation>Nichts muss verschoben werden</translation>
    </message>
    <message>
        <source>Everything is already in place or is listed below.</source>
        <translation>Alles liegt bereits richtig oder ist unten aufgeführt.</translation>
    </message>
    <message>
        <source>Blocked: %1 have to be copied to another drive and only %2 are free there.</source>
        <translation>Blockiert: %1 müssen auf ein anderes Laufwerk kopiert werden, dort sind nur %2 frei.</translation>
    </message>
    <message>
        <source>The free space at the archive root could not be read. Every copy is still verified, and a full disk stops a copy without losing its original.</source>
        <translation>Der freie Platz im Archivordner konnte nicht gelesen werden. Jede Kopie wird trotzdem geprüft, und ein voller Datenträger stoppt eine Kopie, ohne ihr Original zu verlieren.</translation>
    </message>
    <message>
        <source>%1 will be copied to another drive; %2 are free there.</source>
        <translation>%1 werden auf ein anderes Laufwerk kopiert; dort sind %2 frei.</translation>
    </message>
    <message numerus="yes">
        <source>%n files (%1)</source>
        <translation>
            <numerusform>%n Datei (%1)</numerusform>
            <numerusform>%n Dateien (%1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>into %n folders</source>
        <translation>
            <numerusform>in %n Ordner</numerusform>
            <numerusform>in %n Ordner</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n companion files alongside.</source>
        <translation>
            <numerusform>%n Begleitdatei dazu.</numerusform>
            <numerusform>%n Begleitdateien dazu.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n left where they are.</source>
        <translation>
            <numerusform>%n bleibt, wo es ist.</numerusform>
            <numerusform>%n bleiben, wo sie sind.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 already in place.</source>
        <translation>%1 bereits am richtigen Platz.</translation>
    </message>
    <message numerus="yes">
        <source>%n frames from %1 are waiting for an archive root.</source>
        <translation>
            <numerusform>%n Bild aus %1 wartet auf einen Archivordner.</numerusform>
            <numerusform>%n Bilder aus %1 warten auf einen Archivordner.</numerusform>
        </translation>
    </message>
    <message>
        <source>Moving files…</source>
        <translation>Dateien werden verschoben …</translation>
    </message>
</context>
</TS>
