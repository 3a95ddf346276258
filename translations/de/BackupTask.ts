<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>BackupTask</name>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Redundancy</source>
        <translation>Redundanz</translation>
    </message>
    <message>
        <source>Copy evidence not checked</source>
        <translation>Kopienachweis nicht geprüft</translation>
    </message>
    <message>
        <source>Volumes</source>
        <translation>Datenträger</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Not in the archive</source>
        <translation>Nicht im Archiv</translation>
    </message>
    <message>
        <source>Fewer than recommended</source>
        <translation>Weniger als empfohlen</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Vollständig</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Satz</translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation>Urteil</translation>
    </message>
    <message>
        <source>Frames</source>
        <translation>Aufnahmen</translation>
    </message>
    <message>
        <source>Needed by</source>
        <translation>Benötigt von</translation>
    </message>
    <message>
        <source>Darks</source>
        <translation>Darks</translation>
    </message>
    <message>
        <source>Bias</source>
        <translation>Bias</translation>
    </message>
    <message>
        <source>Flats</source>
        <translation>Flats</translation>
    </message>
    <message>
        <source>Dark flats</source>
        <translation>Dark-Flats</translation>
    </message>
    <message>
        <source>Copy project data</source>
        <translation>Projektdaten kopieren</translation>
    </message>
    <message>
        <source>Write an ordinary, verified file copy of your raw data. This does not create a versioned Backup Manager backup or a database copy. Nothing in the archive is moved or changed.</source>
        <translation>Schreibt eine gewöhnliche, geprüfte Dateikopie Ihrer Rohdaten. Das erstellt keine versionierte Sicherung der Sicherungsverwaltung und keine Datenbankkopie. Im Archiv wird nichts verschoben oder verändert.</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>Umfang</translation>
    </message>
    <message>
        <source>Everything or a selection</source>
        <translation>Alles oder eine Auswahl</translation>
    </message>
    <message>
        <source>Projects</source>
        <translation>Projekte</translation>
    </message>
    <message>
        <source>What goes into the copy</source>
        <translation>Was in die Kopie kommt</translation>
    </message>
    <message>
        <source>Shape and destination</source>
        <translation>Aufbau und Ziel</translation>
    </message>
    <message>
        <source>Folders, calibration, target</source>
        <translation>Ordner, Kalibrierung, Ziel</translation>
    </message>
    <message>
        <source>Copy preview</source>
        <translation>Vorschau der Kopie</translation>
    </message>
    <message>
        <source>Review, then copy</source>
        <translation>Prüfen, dann kopieren</translation>
    </message>
    <message>
        <source>Open backup manager</source>
        <translation>Sicherungsverwaltung öffnen</translation>
    </message>
    <message>
        <source>Create versioned backups, recover files and set up backup schedules.</source>
        <translation>Versionierte Sicherungen anlegen, Dateien wiederherstellen und Sicherungszeitpläne einrichten.</translation>
    </message>
    <message>
        <source>How much should be copied?</source>
        <translation>Wie viel soll kopiert werden?</translation>
    </message>
    <message>
        <source>Copy all projects, or choose individual projects to take to another computer or process elsewhere. Required calibration files can be included.</source>
        <translation>Alle Projekte kopieren oder einzelne Projekte wählen, um sie auf einen anderen Rechner mitzunehmen oder anderswo zu bearbeiten. Benötigte Kalibrierdateien können mitkopiert werden.</translation>
    </message>
    <message>
        <source>Copy every project</source>
        <translation>Jedes Projekt kopieren</translation>
    </message>
    <message>
        <source>Choose projects</source>
        <translation>Projekte auswählen</translation>
    </message>
    <message>
        <source>Which projects?</source>
        <translation>Welche Projekte?</translation>
    </message>
    <message>
        <source>The size shown is the project's own raw frames. The calibration they need is added on the next step and counted there.</source>
        <translation>Die angezeigte Größe umfasst die eigenen Rohaufnahmen des Projekts. Die benötigte Kalibrierung kommt im nächsten Schritt hinzu und wird dort gezählt.</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>No project holds raw frames yet.</source>
        <translation>Noch kein Projekt enthält Rohaufnahmen.</translation>
    </message>
    <message>
        <source>How should the copy be arranged?</source>
        <translation>Wie soll die Kopie aufgebaut sein?</translation>
    </message>
    <message>
        <source>Both hold the same files. Only the folders differ.</source>
        <translation>Beide enthalten dieselben Dateien. Nur die Ordner unterscheiden sich.</translation>
    </message>
    <message>
        <source>Mirror the archive</source>
        <translation>Archiv spiegeln</translation>
    </message>
    <message>
        <source>Group by project</source>
        <translation>Nach Projekt gruppieren</translation>
    </message>
    <message>
        <source>Calibration frames</source>
        <translation>Kalibrieraufnahmen</translation>
    </message>
    <message>
        <source>Add the calibration frames these projects need</source>
        <translation>Die Kalibrieraufnahmen hinzufügen, die diese Projekte brauchen</translation>
    </message>
    <message>
        <source>Darks and bias belong to no single project, so they are written once into a shared Calibration folder however many projects need them. Which sets those are is worked out from the selected frames, not guessed — a set the archive does not hold is named in the summary rather than silently left out.</source>
        <translation>Darks und Bias gehören zu keinem einzelnen Projekt und werden daher einmal in einen gemeinsamen Kalibrierordner geschrieben, wie viele Projekte sie auch brauchen. Welche Sätze das sind, wird aus den gewählten Aufnahmen ermittelt, nicht geraten — ein Satz, den das Archiv nicht hat, wird in der Übersicht genannt statt stillschweigend weggelassen.</translation>
    </message>
    <message>
        <source>Where should the copy go?</source>
        <translation>Wohin soll die Kopie?</translation>
    </message>
    <message>
        <source>Another disk, ideally one that is not always connected. A folder inside a scanned capture folder is refused.</source>
        <translation>Ein anderer Datenträger, am besten einer, der nicht ständig angeschlossen ist. Ein Ordner in einem durchsuchten Aufnahmeordner wird abgelehnt.</translation>
    </message>
    <message>
        <source>Destination</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Where the copy should live</source>
        <translation>Wo die Kopie liegen soll</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>Durchsuchen…</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Umfang</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>Already there</source>
        <translation>Schon vorhanden</translation>
    </message>
    <message>
        <source>Folder in the copy</source>
        <translation>Ordner in der Kopie</translation>
    </message>
    <message>
        <source>Nothing planned yet</source>
        <translation>Noch nichts geplant</translation>
    </message>
    <message>
        <source>Go back a step and choose a destination.</source>
        <translation>Gehen Sie einen Schritt zurück und wählen Sie ein Ziel.</translation>
    </message>
    <message>
        <source>Calibration sets in this copy</source>
        <translation>Kalibriersätze in dieser Kopie</translation>
    </message>
    <message>
        <source>No calibration set is part of this copy.</source>
        <translation>Kein Kalibriersatz gehört zu dieser Kopie.</translation>
    </message>
    <message>
        <source>Stop safely</source>
        <translation>Sicher anhalten</translation>
    </message>
    <message>
        <source>Waits for the current operation. A file being copied is finished and verified; remaining files are not started. Originals stay unchanged.</source>
        <translation>Wartet auf den laufenden Vorgang. Eine Datei, die gerade kopiert wird, wird fertig kopiert und geprüft; weitere Dateien werden nicht begonnen. Die Originale bleiben unverändert.</translation>
    </message>
    <message>
        <source>Raw frames</source>
        <translation>Rohaufnahmen</translation>
    </message>
    <message>
        <source>Copy evidence has not been checked here. Planning checks current sources and copies in the background.</source>
        <translation>Kopienachweise wurden hier nicht geprüft. Die Planung prüft aktuelle Quellen und Kopien im Hintergrund.</translation>
    </message>
    <message>
        <source>Read in a capture folder first — there is nothing to copy yet.</source>
        <translation>Lesen Sie zuerst einen Aufnahmeordner ein — noch gibt es nichts zu kopieren.</translation>
    </message>
    <message>
        <source>Nothing selected yet.</source>
        <translation>Noch nichts ausgewählt.</translation>
    </message>
    <message>
        <source>No destination chosen yet.</source>
        <translation>Noch kein Ziel gewählt.</translation>
    </message>
    <message>
        <source>The exact size is worked out on the next step.</source>
        <translation>Die genaue Größe wird im nächsten Schritt ermittelt.</translation>
    </message>
    <message>
        <source>Copy destination</source>
        <translation>Ziel der Kopie</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Check the plan</source>
        <translation>Plan prüfen</translation>
    </message>
    <message>
        <source>Writing…</source>
        <translation>Schreibt…</translation>
    </message>
    <message>
        <source>Copy files</source>
        <translation>Dateien kopieren</translation>
    </message>
    <message>
        <source>Nothing has been read in yet. Import a capture folder first.</source>
        <translation>Es wurde noch nichts eingelesen. Importieren Sie zuerst einen Aufnahmeordner.</translation>
    </message>
    <message>
        <source>Select at least one project.</source>
        <translation>Wählen Sie mindestens ein Projekt.</translation>
    </message>
    <message>
        <source>The plan is being worked out…</source>
        <translation>Der Plan wird ermittelt…</translation>
    </message>
    <message>
        <source>Choose a destination folder for the copy.</source>
        <translation>Wählen Sie einen Zielordner für die Kopie.</translation>
    </message>
    <message>
        <source>Resolve the problems named in the summary before copying.</source>
        <translation>Beheben Sie vor dem Kopieren die in der Übersicht genannten Probleme.</translation>
    </message>
    <message>
        <source>Working out what has to be copied…</source>
        <translation>Ermittelt, was kopiert werden muss…</translation>
    </message>
    <message>
        <source>Planning the file copy…</source>
        <translation>Plant die Dateikopie…</translation>
    </message>
    <message>
        <source>Planning stopped. No files were written.</source>
        <translation>Planung angehalten. Es wurden keine Dateien geschrieben.</translation>
    </message>
    <message>
        <source>The file copy could not be planned.</source>
        <translation>Die Dateikopie konnte nicht geplant werden.</translation>
    </message>
    <message>
        <source>File copy</source>
        <translation>Dateikopie</translation>
    </message>
    <message>
        <source>… and %1 more</source>
        <translation>… und %1 weitere</translation>
    </message>
    <message>
        <source>%1 (%2) into %3.</source>
        <translation>%1 (%2) nach %3.</translation>
    </message>
    <message>
        <source>The destination is inside a folder CORVANE scans. Choose one outside it, or the copies would be read back in as new frames.</source>
        <translation>Das Ziel liegt in einem Ordner, den CORVANE durchsucht. Wählen Sie einen außerhalb, sonst würden die Kopien als neue Aufnahmen wieder eingelesen.</translation>
    </message>
    <message>
        <source>%1 are needed and %2 are free at the destination.</source>
        <translation>%1 werden gebraucht und %2 sind am Ziel frei.</translation>
    </message>
    <message>
        <source>The free space at the destination could not be read. Every copy is still verified, and a full disk stops a copy without losing its original.</source>
        <translation>Der freie Platz am Ziel ließ sich nicht lesen. Jede Kopie wird trotzdem geprüft, und ein voller Datenträger hält eine Kopie an, ohne ihr Original zu verlieren.</translation>
    </message>
    <message>
        <source>Everything checked. Nothing in the archive is changed by this.</source>
        <translation>Alles geprüft. Im Archiv wird dadurch nichts verändert.</translation>
    </message>
    <message>
        <source>There is nothing left to write to this destination.</source>
        <translation>Für dieses Ziel ist nichts mehr zu schreiben.</translation>
    </message>
    <message>
        <source>Copying project data…</source>
        <translation>Kopiert Projektdaten…</translation>
    </message>
    <message>
        <source>%1 copied and verified. Recorded in %2.</source>
        <translation>%1 kopiert und geprüft. Aufgezeichnet in %2.</translation>
    </message>
    <message numerus="yes">
        <source>%n could not be written; that file names each one and why.</source>
        <translation>
            <numerusform>%n konnte nicht geschrieben werden; diese Datei nennt sie und den Grund.</numerusform>
            <numerusform>%n konnten nicht geschrieben werden; diese Datei nennt jede und den Grund.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 already present; %2 omitted; %3 not attempted.</source>
        <translation>%1 schon vorhanden; %2 ausgelassen; %3 nicht versucht.</translation>
    </message>
    <message>
        <source>Copy stopped safely.</source>
        <translation>Kopie sicher angehalten.</translation>
    </message>
    <message>
        <source>Copy incomplete</source>
        <translation>Kopie unvollständig</translation>
    </message>
    <message>
        <source>Copy stopped safely. Preview again to copy the remaining files.</source>
        <translation>Kopie sicher angehalten. Erstellen Sie erneut eine Vorschau, um die übrigen Dateien zu kopieren.</translation>
    </message>
    <message>
        <source>The copy is incomplete. Review the recorded failures and omitted files, then plan the remaining work again.</source>
        <translation>Die Kopie ist unvollständig. Prüfen Sie die aufgezeichneten Fehler und ausgelassenen Dateien und planen Sie dann den Rest erneut.</translation>
    </message>
    <message>
        <source>The file copy is complete. Nothing in the archive was changed.</source>
        <translation>Die Dateikopie ist vollständig. Im Archiv wurde nichts verändert.</translation>
    </message>
    <message>
        <source>Stopping after the current operation…</source>
        <translation>Hält nach dem laufenden Vorgang an…</translation>
    </message>
    <message>
        <source>Open the record</source>
        <translation>Aufzeichnung öffnen</translation>
    </message>
    <message>
        <source>Opens the record of the last copy, which names every file copied, failed or left out.</source>
        <translation>Öffnet die Aufzeichnung der letzten Kopie, die jede kopierte, gescheiterte oder ausgelassene Datei nennt.</translation>
    </message>
    <message numerus="yes">
        <source>The lights lack %n calibration sets that are not in the archive: %1.</source>
        <translation>
            <numerusform>Den Lights fehlt %n Kalibriersatz, der nicht im Archiv liegt: %1.</numerusform>
            <numerusform>Den Lights fehlen %n Kalibriersätze, die nicht im Archiv liegen: %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Every file was copied and verified, but the lights lack %n calibration sets that are not in the archive: %1.</source>
        <translation>
            <numerusform>Jede Datei wurde kopiert und geprüft, aber den Lights fehlt %n Kalibriersatz, der nicht im Archiv liegt: %1.</numerusform>
            <numerusform>Jede Datei wurde kopiert und geprüft, aber den Lights fehlen %n Kalibriersätze, die nicht im Archiv liegen: %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 of %2 selected: %3, %4.</source>
        <translation>%1 von %2 ausgewählt: %3, %4.</translation>
    </message>
    <message numerus="yes">
        <source>%n raw frames</source>
        <translation>
            <numerusform>%n Rohaufnahme</numerusform>
            <numerusform>%n Rohaufnahmen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files cannot be written: %1.</source>
        <translation>
            <numerusform>%n Datei kann nicht geschrieben werden: %1.</numerusform>
            <numerusform>%n Dateien können nicht geschrieben werden: %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frames have no place in the copy and stay where they are: %1.</source>
        <translation>
            <numerusform>%n Aufnahme hat keinen Platz in der Kopie und bleibt, wo sie ist: %1.</numerusform>
            <numerusform>%n Aufnahmen haben keinen Platz in der Kopie und bleiben, wo sie sind: %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n calibration sets are not in the archive at all. The lights are copied regardless; the sets are listed below.</source>
        <translation>
            <numerusform>%n Kalibriersatz ist gar nicht im Archiv. Die Lights werden trotzdem kopiert; der Satz steht unten.</numerusform>
            <numerusform>%n Kalibriersätze sind gar nicht im Archiv. Die Lights werden trotzdem kopiert; die Sätze stehen unten.</numerusform>
        </translation>
    </message>
</context>
</TS>
