<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>StackingPlanPanel</name>
    <message>
        <source>Night</source>
        <translation>Nacht</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Linie</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Integration</source>
        <translation>Integration</translation>
    </message>
    <message>
        <source>Excluded</source>
        <translation>Ausgeschlossen</translation>
    </message>
    <message>
        <source>Not assessed</source>
        <translation>Nicht bewertet</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>Prepare stacking</source>
        <translation>Stacking vorbereiten</translation>
    </message>
    <message>
        <source>Combine the assessed subframes from several observing nights into one reproducible selection.</source>
        <translation>Die bewerteten Einzelbilder mehrerer Beobachtungsnächte zu einer reproduzierbaren Auswahl zusammenführen.</translation>
    </message>
    <message>
        <source>Stacking plan</source>
        <translation>Stacking-Plan</translation>
    </message>
    <message>
        <source>A plan, not a file operation</source>
        <translation>Ein Plan, keine Dateioperation</translation>
    </message>
    <message>
        <source>CORVANE stores the exact catalogue IDs in this selection. No raw file is copied, moved, renamed or deleted here.</source>
        <translation>CORVANE speichert in dieser Auswahl die genauen Katalog-IDs. Hier wird keine Rohdatei kopiert, verschoben, umbenannt oder gelöscht.</translation>
    </message>
    <message>
        <source>Saved plan</source>
        <translation>Gespeicherter Plan</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>e.g. Ha and OIII — final selection</source>
        <translation>z. B. Ha und OIII — endgültige Auswahl</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Save plan</source>
        <translation>Plan speichern</translation>
    </message>
    <message>
        <source>Nights and filter lines</source>
        <translation>Nächte und Filterlinien</translation>
    </message>
    <message>
        <source>Uncheck a whole night or only one signal line. A dual-band subframe can belong to both lines without becoming two raw files.</source>
        <translation>Eine ganze Nacht oder nur eine Signallinie abwählen. Ein Dualband-Einzelbild kann zu beiden Linien gehören, ohne zu zwei Rohdateien zu werden.</translation>
    </message>
    <message>
        <source>Filter / line</source>
        <translation>Filter / Linie</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Offen</translation>
    </message>
    <message>
        <source>Current selection</source>
        <translation>Aktuelle Auswahl</translation>
    </message>
    <message>
        <source>Selection by signal line</source>
        <translation>Auswahl nach Signallinie</translation>
    </message>
    <message>
        <source>Select at least one night and filter line.</source>
        <translation>Mindestens eine Nacht und Filterlinie auswählen.</translation>
    </message>
    <message>
        <source>Open this tab to prepare a stacking selection.</source>
        <translation>Diesen Reiter öffnen, um eine Stacking-Auswahl vorzubereiten.</translation>
    </message>
    <message>
        <source>Unsaved selection</source>
        <translation>Ungespeicherte Auswahl</translation>
    </message>
    <message>
        <source>Unknown night</source>
        <translation>Unbekannte Nacht</translation>
    </message>
    <message>
        <source>This line is inactive in the night's analysis configuration.</source>
        <translation>Diese Linie ist in der Analysekonfiguration der Nacht inaktiv.</translation>
    </message>
    <message>
        <source>Nights</source>
        <translation>Nächte</translation>
    </message>
    <message>
        <source>Raw subframes</source>
        <translation>Roh-Einzelbilder</translation>
    </message>
    <message>
        <source>Signal lines</source>
        <translation>Signallinien</translation>
    </message>
    <message>
        <source>No project selection is available.</source>
        <translation>Für dieses Projekt ist keine Auswahl verfügbar.</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>This selection has not been saved yet.</source>
        <translation>Diese Auswahl wurde noch nicht gespeichert.</translation>
    </message>
    <message>
        <source>The saved snapshot still matches the current analysis.</source>
        <translation>Der gespeicherte Stand entspricht noch der aktuellen Analyse.</translation>
    </message>
    <message>
        <source>The selection or its analysis has changed since this snapshot was saved.</source>
        <translation>Die Auswahl oder ihre Analyse hat sich seit dem Speichern dieses Stands geändert.</translation>
    </message>
    <message>
        <source>No stacking-ready subframe is selected.</source>
        <translation>Kein stackingbereites Einzelbild ist ausgewählt.</translation>
    </message>
    <message numerus="yes">
        <source>%n assessed subframes are excluded.</source>
        <translation>
            <numerusform>%n bewertetes Einzelbild ist ausgeschlossen.</numerusform>
            <numerusform>%n bewertete Einzelbilder sind ausgeschlossen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n subframes have not been assessed.</source>
        <translation>
            <numerusform>%n Einzelbild wurde nicht bewertet.</numerusform>
            <numerusform>%n Einzelbilder wurden nicht bewertet.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n selected subframes were kept by hand.</source>
        <translation>
            <numerusform>%n ausgewähltes Einzelbild wurde von Hand behalten.</numerusform>
            <numerusform>%n ausgewählte Einzelbilder wurden von Hand behalten.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n selected raw files are not currently reachable.</source>
        <translation>
            <numerusform>%n ausgewählte Rohdatei ist derzeit nicht erreichbar.</numerusform>
            <numerusform>%n ausgewählte Rohdateien sind derzeit nicht erreichbar.</numerusform>
        </translation>
    </message>
    <message>
        <source>All selected catalogue files are currently reachable.</source>
        <translation>Alle ausgewählten Katalogdateien sind derzeit erreichbar.</translation>
    </message>
    <message>
        <source>Update plan</source>
        <translation>Plan aktualisieren</translation>
    </message>
    <message>
        <source>Plan name already used</source>
        <translation>Planname bereits vergeben</translation>
    </message>
    <message>
        <source>Choose another name for this project's stacking plan.</source>
        <translation>Einen anderen Namen für den Stacking-Plan dieses Projekts wählen.</translation>
    </message>
    <message>
        <source>Cannot save plan</source>
        <translation>Plan kann nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Delete stacking plan?</source>
        <translation>Stacking-Plan löschen?</translation>
    </message>
    <message>
        <source>Delete “{name}”? No raw file or assessment will be changed.</source>
        <translation>„{name}“ löschen? Keine Rohdatei und keine Bewertung wird geändert.</translation>
    </message>
    <message>
        <source>created and verified in this run</source>
        <translation>in diesem Lauf erstellt und geprüft</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Content</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>Bias</source>
        <translation>Bias</translation>
    </message>
    <message>
        <source>Flat</source>
        <translation>Flat</translation>
    </message>
    <message>
        <source>Dark flat</source>
        <translation>Dark-Flat</translation>
    </message>
    <message>
        <source>Ready to create</source>
        <translation>Bereit zum Erstellen</translation>
    </message>
    <message>
        <source>Already present · verified</source>
        <translation>Bereits vorhanden · geprüft</translation>
    </message>
    <message>
        <source>Target conflict</source>
        <translation>Zielkonflikt</translation>
    </message>
    <message>
        <source>Different volume</source>
        <translation>Anderer Datenträger</translation>
    </message>
    <message>
        <source>Target not allowed</source>
        <translation>Ziel nicht erlaubt</translation>
    </message>
    <message>
        <source>Raw file unreachable</source>
        <translation>Rohdatei nicht erreichbar</translation>
    </message>
    <message>
        <source>Calibration file unreachable</source>
        <translation>Kalibrierdatei nicht erreichbar</translation>
    </message>
    <message>
        <source>the catalogue frame no longer exists</source>
        <translation>das Katalogbild existiert nicht mehr</translation>
    </message>
    <message>
        <source>the raw file is not currently reachable</source>
        <translation>die Rohdatei ist derzeit nicht erreichbar</translation>
    </message>
    <message>
        <source>the calibration file is not currently reachable</source>
        <translation>die Kalibrierdatei ist derzeit nicht erreichbar</translation>
    </message>
    <message>
        <source>two selected records resolve to the same target</source>
        <translation>zwei ausgewählte Einträge ergeben dasselbe Ziel</translation>
    </message>
    <message>
        <source>a hard link cannot cross storage volumes</source>
        <translation>ein harter Link kann nicht über Datenträger hinweg reichen</translation>
    </message>
    <message>
        <source>an identical verified file is already present</source>
        <translation>eine identische geprüfte Datei ist bereits vorhanden</translation>
    </message>
    <message>
        <source>a different file already exists at the target</source>
        <translation>am Ziel liegt bereits eine andere Datei</translation>
    </message>
    <message>
        <source>Stacking output</source>
        <translation>Stacking-Ausgabe</translation>
    </message>
    <message>
        <source>File output</source>
        <translation>Dateiausgabe</translation>
    </message>
    <message>
        <source>A file output always uses the exact saved snapshot. Copy and verify is the safest default; hard links use no second copy but require the same storage volume. Matching calibration data can be included as a separate, fully reviewed part of the output.</source>
        <translation>Eine Dateiausgabe verwendet immer genau den gespeicherten Stand. Kopieren und prüfen ist die sicherste Voreinstellung; harte Links brauchen keine zweite Kopie, aber denselben Datenträger. Passende Kalibrierdaten können als eigener, vollständig geprüfter Teil der Ausgabe hinzukommen.</translation>
    </message>
    <message>
        <source>Destination</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Folder outside the scanned capture folders</source>
        <translation>Ordner außerhalb der gescannten Aufnahmeordner</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>Durchsuchen…</translation>
    </message>
    <message>
        <source>Structure</source>
        <translation>Struktur</translation>
    </message>
    <message>
        <source>Signal line → night</source>
        <translation>Signallinie → Nacht</translation>
    </message>
    <message>
        <source>Night → signal line</source>
        <translation>Nacht → Signallinie</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>Methode</translation>
    </message>
    <message>
        <source>Copy and verify (recommended)</source>
        <translation>Kopieren und prüfen (empfohlen)</translation>
    </message>
    <message>
        <source>Hard links (same volume only)</source>
        <translation>Harte Links (nur gleicher Datenträger)</translation>
    </message>
    <message>
        <source>Include matching calibration data</source>
        <translation>Passende Kalibrierdaten einschließen</translation>
    </message>
    <message>
        <source>Check output</source>
        <translation>Ausgabe prüfen</translation>
    </message>
    <message>
        <source>Create file output</source>
        <translation>Dateiausgabe erstellen</translation>
    </message>
    <message>
        <source>Save a plan and check its file output first.</source>
        <translation>Zuerst einen Plan speichern und seine Dateiausgabe prüfen.</translation>
    </message>
    <message>
        <source>Created outputs</source>
        <translation>Erstellte Ausgaben</translation>
    </message>
    <message>
        <source>CORVANE can remove a recorded working output later. Every generated file is verified again first, and so is the raw file it came from: a changed file or a raw file that cannot be confirmed blocks the entire removal, and raw sources are never touched.</source>
        <translation>CORVANE kann eine aufgezeichnete Arbeitsausgabe später entfernen. Jede erzeugte Datei wird vorher erneut geprüft, ebenso die Rohdatei, aus der sie stammt: Eine geänderte Datei oder eine nicht bestätigte Rohdatei blockiert die gesamte Entfernung, und Rohdaten werden nie angetastet.</translation>
    </message>
    <message>
        <source>Output history</source>
        <translation>Ausgabeverlauf</translation>
    </message>
    <message>
        <source>Check removal</source>
        <translation>Entfernen prüfen</translation>
    </message>
    <message>
        <source>Remove verified output…</source>
        <translation>Geprüfte Ausgabe entfernen…</translation>
    </message>
    <message>
        <source>Stacking output destination</source>
        <translation>Ziel der Stacking-Ausgabe</translation>
    </message>
    <message>
        <source>Outputs</source>
        <translation>Ausgaben</translation>
    </message>
    <message>
        <source>Already there</source>
        <translation>Schon vorhanden</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>Required space</source>
        <translation>Benötigter Platz</translation>
    </message>
    <message>
        <source>Save a stacking plan before preparing its file output.</source>
        <translation>Einen Stacking-Plan speichern, bevor seine Dateiausgabe vorbereitet wird.</translation>
    </message>
    <message>
        <source>Choose a destination and check the output before creating files.</source>
        <translation>Ein Ziel wählen und die Ausgabe prüfen, bevor Dateien erstellt werden.</translation>
    </message>
    <message>
        <source>Blocked: the destination is inside a scanned capture folder. Choose a separate processing destination so copied raw files are not imported again.</source>
        <translation>Blockiert: Das Ziel liegt in einem gescannten Aufnahmeordner. Ein eigenes Verarbeitungsziel wählen, damit kopierte Rohdateien nicht erneut importiert werden.</translation>
    </message>
    <message>
        <source>Blocked: {reason}.</source>
        <translation>Blockiert: {reason}.</translation>
    </message>
    <message numerus="yes">
        <source>%n targets not allowed</source>
        <translation>
            <numerusform>%n Ziel nicht erlaubt</numerusform>
            <numerusform>%n Ziele nicht erlaubt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n target conflicts</source>
        <translation>
            <numerusform>%n Zielkonflikt</numerusform>
            <numerusform>%n Zielkonflikte</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n unreachable source files</source>
        <translation>
            <numerusform>%n nicht erreichbare Quelldatei</numerusform>
            <numerusform>%n nicht erreichbare Quelldateien</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n links across volumes</source>
        <translation>
            <numerusform>%n Link über Datenträger hinweg</numerusform>
            <numerusform>%n Links über Datenträger hinweg</numerusform>
        </translation>
    </message>
    <message>
        <source>Blocked: {issues}.</source>
        <translation>Blockiert: {issues}.</translation>
    </message>
    <message>
        <source>Blocked: the destination does not have enough free space.</source>
        <translation>Blockiert: Am Ziel ist nicht genug Platz frei.</translation>
    </message>
    <message>
        <source>All planned outputs are already present and verified.</source>
        <translation>Alle geplanten Ausgaben sind bereits vorhanden und geprüft.</translation>
    </message>
    <message>
        <source>The target paths are clear, but free space could not be read. CORVANE will still verify every copy.</source>
        <translation>Die Zielpfade sind frei, aber der freie Platz konnte nicht gelesen werden. CORVANE prüft trotzdem jede Kopie.</translation>
    </message>
    <message numerus="yes">
        <source>Dry run complete: %n new outputs, {size} required, {free} free.</source>
        <translation>
            <numerusform>Probelauf abgeschlossen: %n neue Ausgabe, {size} benötigt, {free} frei.</numerusform>
            <numerusform>Probelauf abgeschlossen: %n neue Ausgaben, {size} benötigt, {free} frei.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Calibration warning: %n required sets are missing; CORVANE does not substitute them.</source>
        <translation>
            <numerusform>Kalibrierwarnung: %n benötigter Satz fehlt; CORVANE ersetzt ihn nicht.</numerusform>
            <numerusform>Kalibrierwarnung: %n benötigte Sätze fehlen; CORVANE ersetzt sie nicht.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Calibration warning: %n included sets contain fewer frames than recommended.</source>
        <translation>
            <numerusform>Kalibrierwarnung: %n eingeschlossener Satz enthält weniger Bilder als empfohlen.</numerusform>
            <numerusform>Kalibrierwarnung: %n eingeschlossene Sätze enthalten weniger Bilder als empfohlen.</numerusform>
        </translation>
    </message>
    <message>
        <source>All matching calibration sets are present.</source>
        <translation>Alle passenden Kalibriersätze sind vorhanden.</translation>
    </message>
    <message>
        <source>Save or open a stacking plan first.</source>
        <translation>Zuerst einen Stacking-Plan speichern oder öffnen.</translation>
    </message>
    <message>
        <source>Cannot check output</source>
        <translation>Ausgabe kann nicht geprüft werden</translation>
    </message>
    <message numerus="yes">
        <source>Create %n verified copies below</source>
        <translation>
            <numerusform>%n geprüfte Kopie erstellen unter</numerusform>
            <numerusform>%n geprüfte Kopien erstellen unter</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Create %n hard links below</source>
        <translation>
            <numerusform>%n harten Link erstellen unter</numerusform>
            <numerusform>%n harte Links erstellen unter</numerusform>
        </translation>
    </message>
    <message>
        <source>Existing files are never overwritten. The astronomical raw files remain unchanged.</source>
        <translation>Vorhandene Dateien werden nie überschrieben. Die astronomischen Rohdateien bleiben unverändert.</translation>
    </message>
    <message numerus="yes">
        <source>The reviewed output includes %n matching calibration files.</source>
        <translation>
            <numerusform>Die geprüfte Ausgabe enthält %n passende Kalibrierdatei.</numerusform>
            <numerusform>Die geprüfte Ausgabe enthält %n passende Kalibrierdateien.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Warning: %n required calibration sets are missing and will not be substituted.</source>
        <translation>
            <numerusform>Warnung: %n benötigter Kalibriersatz fehlt und wird nicht ersetzt.</numerusform>
            <numerusform>Warnung: %n benötigte Kalibriersätze fehlen und werden nicht ersetzt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Warning: %n calibration sets contain fewer frames than recommended.</source>
        <translation>
            <numerusform>Warnung: %n Kalibriersatz enthält weniger Bilder als empfohlen.</numerusform>
            <numerusform>Warnung: %n Kalibriersätze enthalten weniger Bilder als empfohlen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Create stacking output?</source>
        <translation>Stacking-Ausgabe erstellen?</translation>
    </message>
    <message>
        <source>Creating and verifying stacking output…</source>
        <translation>Stacking-Ausgabe wird erstellt und geprüft…</translation>
    </message>
    <message>
        <source>Creating {current} of {total}: {name}</source>
        <translation>Erstelle {current} von {total}: {name}</translation>
    </message>
    <message numerus="yes">
        <source>Output finished with %n failures. The manifest {manifest} records every completed and failed file.</source>
        <translation>
            <numerusform>Ausgabe mit %n Fehler beendet. Das Protokoll {manifest} verzeichnet jede fertige und jede fehlgeschlagene Datei.</numerusform>
            <numerusform>Ausgabe mit %n Fehlern beendet. Das Protokoll {manifest} verzeichnet jede fertige und jede fehlgeschlagene Datei.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Output complete. %n files were created and verified; {manifest} records the run.</source>
        <translation>
            <numerusform>Ausgabe abgeschlossen. %n Datei wurde erstellt und geprüft; {manifest} verzeichnet den Lauf.</numerusform>
            <numerusform>Ausgabe abgeschlossen. %n Dateien wurden erstellt und geprüft; {manifest} verzeichnet den Lauf.</numerusform>
        </translation>
    </message>
    <message>
        <source>The file output could not start: {detail}</source>
        <translation>Die Dateiausgabe konnte nicht beginnen: {detail}</translation>
    </message>
    <message>
        <source>Choose a recorded output</source>
        <translation>Aufgezeichnete Ausgabe wählen</translation>
    </message>
    <message>
        <source>Check this output before removal.</source>
        <translation>Diese Ausgabe vor dem Entfernen prüfen.</translation>
    </message>
    <message>
        <source>No recorded output exists for this project yet.</source>
        <translation>Für dieses Projekt gibt es noch keine aufgezeichnete Ausgabe.</translation>
    </message>
    <message>
        <source>Choose an output and check it before removal.</source>
        <translation>Eine Ausgabe wählen und vor dem Entfernen prüfen.</translation>
    </message>
    <message>
        <source>Cannot check removal</source>
        <translation>Entfernen kann nicht geprüft werden</translation>
    </message>
    <message numerus="yes">
        <source>Removal check complete: %n unchanged output files ({size}) can be removed; {absent} are already absent.</source>
        <translation>
            <numerusform>Prüfung abgeschlossen: %n unveränderte Ausgabedatei ({size}) kann entfernt werden; {absent} sind bereits entfernt.</numerusform>
            <numerusform>Prüfung abgeschlossen: %n unveränderte Ausgabedateien ({size}) können entfernt werden; {absent} sind bereits entfernt.</numerusform>
        </translation>
    </message>
    <message>
        <source>Every file recorded by this output is already absent.</source>
        <translation>Jede von dieser Ausgabe aufgezeichnete Datei ist bereits entfernt.</translation>
    </message>
    <message numerus="yes">
        <source>%n changed files</source>
        <translation>
            <numerusform>%n geänderte Datei</numerusform>
            <numerusform>%n geänderte Dateien</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files whose raw file is missing</source>
        <translation>
            <numerusform>%n Datei, deren Rohdatei fehlt</numerusform>
            <numerusform>%n Dateien, deren Rohdatei fehlt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files whose raw file now holds different data</source>
        <translation>
            <numerusform>%n Datei, deren Rohdatei jetzt andere Daten enthält</numerusform>
            <numerusform>%n Dateien, deren Rohdatei jetzt andere Daten enthält</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files whose raw file could not be checked</source>
        <translation>
            <numerusform>%n Datei, deren Rohdatei nicht geprüft werden konnte</numerusform>
            <numerusform>%n Dateien, deren Rohdatei nicht geprüft werden konnte</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files whose folder now points to another location</source>
        <translation>
            <numerusform>%n Datei, deren Ordner jetzt auf einen anderen Ort zeigt</numerusform>
            <numerusform>%n Dateien, deren Ordner jetzt auf einen anderen Ort zeigt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n unverifiable paths</source>
        <translation>
            <numerusform>%n nicht prüfbarer Pfad</numerusform>
            <numerusform>%n nicht prüfbare Pfade</numerusform>
        </translation>
    </message>
    <message>
        <source>Removal blocked: {details}. CORVANE removes nothing until every recorded output is safe.</source>
        <translation>Entfernen blockiert: {details}. CORVANE entfernt nichts, bis jede aufgezeichnete Ausgabe sicher ist.</translation>
    </message>
    <message>
        <source>Removing these files could delete the last copy of the images. Restore the raw files, for example from the trash or a backup, or reconnect their drive, then check again. To keep a file as your copy instead, move it out of the output folder; the rest can then be removed. First affected file: {path}</source>
        <translation>Das Entfernen dieser Dateien könnte die letzte Kopie der Bilder löschen. Die Rohdateien wiederherstellen, etwa aus dem Papierkorb oder einer Sicherung, oder ihr Laufwerk wieder anschließen und erneut prüfen. Um eine Datei stattdessen als eigene Kopie zu behalten, sie aus dem Ausgabeordner verschieben; der Rest kann dann entfernt werden. Erste betroffene Datei: {path}</translation>
    </message>
    <message>
        <source>CORVANE does not remove files through links or junctions. Restore the original folder and check again; if you moved the output on purpose, remove it there yourself. First affected file: {path}</source>
        <translation>CORVANE entfernt keine Dateien über Links oder Verzeichnisverbindungen. Den ursprünglichen Ordner wiederherstellen und erneut prüfen; wurde die Ausgabe absichtlich verschoben, sie dort selbst entfernen. Erste betroffene Datei: {path}</translation>
    </message>
    <message numerus="yes">
        <source>Remove %n verified generated files below</source>
        <translation>
            <numerusform>%n geprüfte erzeugte Datei entfernen unter</numerusform>
            <numerusform>%n geprüfte erzeugte Dateien entfernen unter</numerusform>
        </translation>
    </message>
    <message>
        <source>Only files recorded by this output are removed, and only while their raw files are still confirmed intact. Changed files block the operation, and the astronomical raw sources remain unchanged.</source>
        <translation>Entfernt werden nur von dieser Ausgabe aufgezeichnete Dateien, und nur solange ihre Rohdateien noch als unversehrt bestätigt sind. Geänderte Dateien blockieren den Vorgang, und die astronomischen Rohdaten bleiben unverändert.</translation>
    </message>
    <message>
        <source>Remove generated output?</source>
        <translation>Erzeugte Ausgabe entfernen?</translation>
    </message>
    <message>
        <source>Verifying and removing generated output…</source>
        <translation>Erzeugte Ausgabe wird geprüft und entfernt…</translation>
    </message>
    <message>
        <source>Removing {current} of {total}: {name}</source>
        <translation>Entferne {current} von {total}: {name}</translation>
    </message>
    <message>
        <source>Removal finished: {removed} and {kept}, because they no longer passed the check right before deletion or could not be deleted. The removal report lists both.</source>
        <translation>Entfernen beendet: {removed} und {kept}, weil sie die Prüfung direkt vor dem Löschen nicht mehr bestanden oder nicht gelöscht werden konnten. Der Entfernungsbericht führt beide auf.</translation>
    </message>
    <message numerus="yes">
        <source>%n verified files were removed</source>
        <translation>
            <numerusform>%n geprüfte Datei wurde entfernt</numerusform>
            <numerusform>%n geprüfte Dateien wurden entfernt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n were kept</source>
        <translation>
            <numerusform>%n blieb erhalten</numerusform>
            <numerusform>%n blieben erhalten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Output removed: %n generated files were deleted. Raw sources remain unchanged, and the removal manifest records the operation.</source>
        <translation>
            <numerusform>Ausgabe entfernt: %n erzeugte Datei wurde gelöscht. Die Rohdaten bleiben unverändert, und das Entfernungsprotokoll verzeichnet den Vorgang.</numerusform>
            <numerusform>Ausgabe entfernt: %n erzeugte Dateien wurden gelöscht. Die Rohdaten bleiben unverändert, und das Entfernungsprotokoll verzeichnet den Vorgang.</numerusform>
        </translation>
    </message>
    <message>
        <source>Nothing was removed: the output no longer passed the check when the removal started.</source>
        <translation>Nichts wurde entfernt: Die Ausgabe bestand die Prüfung zu Beginn des Entfernens nicht mehr.</translation>
    </message>
    <message>
        <source>The output removal could not start: {detail}</source>
        <translation>Das Entfernen der Ausgabe konnte nicht beginnen: {detail}</translation>
    </message>
    <message>
        <source>written</source>
        <translation>geschrieben</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>unterbrochen</translation>
    </message>
    <message>
        <source>removed</source>
        <translation>entfernt</translation>
    </message>
    <message>
        <source>Blocked: files cannot be written in the folder {folder} ({reason}). Choose a folder you may write to.</source>
        <translation>Blockiert: Im Ordner {folder} können keine Dateien geschrieben werden ({reason}). Einen Ordner wählen, in den geschrieben werden darf.</translation>
    </message>
    <message>
        <source>First failure: {cause}</source>
        <translation>Erster Fehler: {cause}</translation>
    </message>
    <message numerus="yes">
        <source>Output stopped: %n files were created and verified; {manifest} records them.</source>
        <translation>
            <numerusform>Ausgabe angehalten: %n Datei wurde erstellt und geprüft; {manifest} verzeichnet sie.</numerusform>
            <numerusform>Ausgabe angehalten: %n Dateien wurden erstellt und geprüft; {manifest} verzeichnet sie.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files were not written; check the output again to write them.</source>
        <translation>
            <numerusform>%n Datei wurde nicht geschrieben; prüfen Sie die Ausgabe erneut, um sie zu schreiben.</numerusform>
            <numerusform>%n Dateien wurden nicht geschrieben; prüfen Sie die Ausgabe erneut, um sie zu schreiben.</numerusform>
        </translation>
    </message>
    <message>
        <source>{files} ({names})</source>
        <translation>{files} ({names})</translation>
    </message>
    <message numerus="yes">
        <source>{names} and %n more files</source>
        <translation>
            <numerusform>{names} und %n weitere Datei</numerusform>
            <numerusform>{names} und %n weitere Dateien</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files that are no longer this output&apos;s were left in place; the removal manifest names them.</source>
        <translation>
            <numerusform>%n Datei, die nicht mehr zu dieser Ausgabe gehört, blieb an ihrem Platz; das Entfernungsprotokoll nennt sie.</numerusform>
            <numerusform>%n Dateien, die nicht mehr zu dieser Ausgabe gehören, blieben an ihrem Platz; das Entfernungsprotokoll nennt sie.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files are no longer this output&apos;s: a later output counts them as its own or another file took their place. They stay.</source>
        <translation>
            <numerusform>%n Datei gehört nicht mehr zu dieser Ausgabe: Eine spätere Ausgabe zählt sie zu ihren eigenen oder eine andere Datei hat ihren Platz eingenommen. Sie bleibt.</numerusform>
            <numerusform>%n Dateien gehören nicht mehr zu dieser Ausgabe: Eine spätere Ausgabe zählt sie zu ihren eigenen oder andere Dateien haben ihren Platz eingenommen. Sie bleiben.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Nothing to remove: %n files are no longer this output&apos;s and stay; the others are already absent.</source>
        <translation>
            <numerusform>Nichts zu entfernen: %n Datei gehört nicht mehr zu dieser Ausgabe und bleibt; die übrigen fehlen bereits.</numerusform>
            <numerusform>Nichts zu entfernen: %n Dateien gehören nicht mehr zu dieser Ausgabe und bleiben; die übrigen fehlen bereits.</numerusform>
        </translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Stopping after the file being written…</source>
        <translation>Wird nach der gerade geschriebenen Datei angehalten …</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>angehalten</translation>
    </message>
</context>
</TS>
