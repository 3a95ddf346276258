<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CatalogueOwnership</name>
    <message>
        <source>The catalogue is in use. Close the other CORVANE window or wait for the running operation to finish, then try again.</source>
        <translation>Der Katalog wird gerade verwendet. Schließen Sie das andere CORVANE-Fenster oder warten Sie, bis der laufende Vorgang beendet ist, und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>This catalogue has hard-linked file names. Use a separate catalogue copy so that its database and recovery files have one safe location.</source>
        <translation>Dieser Katalog hat fest verknüpfte Dateinamen. Verwenden Sie eine eigene Katalogkopie, damit Datenbank und Wiederherstellungsdateien einen sicheren Ort haben.</translation>
    </message>
</context>
<context>
    <name>CatalogueRecovery</name>
    <message>
        <source>The catalogue could not be safely upgraded. Its original data has been kept. Check the log and free disk space, or choose a compatible catalogue copy.</source>
        <translation>Der Katalog konnte nicht sicher aktualisiert werden. Seine ursprünglichen Daten wurden beibehalten. Prüfen Sie das Protokoll und den freien Speicherplatz oder wählen Sie eine passende Katalogkopie.</translation>
    </message>
    <message>
        <source>A catalogue restore was interrupted. Choose a prepared recovery copy or another compatible catalogue copy. CORVANE has stopped before opening the catalogue.</source>
        <translation>Eine Katalogwiederherstellung wurde unterbrochen. Wählen Sie eine vorbereitete Wiederherstellungskopie oder eine andere passende Katalogkopie. CORVANE hat vor dem Öffnen des Katalogs angehalten.</translation>
    </message>
</context>
<context>
    <name>DatabaseLock</name>
    <message>
        <source>The catalogue is busy: another task, such as a scan, is writing to it right now, so this change was not saved. Wait until that task has finished, then try again.</source>
        <translation>Der Katalog ist beschäftigt: Eine andere Aufgabe, etwa ein Scan, schreibt gerade hinein, daher wurde diese Änderung nicht gespeichert. Warten Sie, bis die Aufgabe beendet ist, und versuchen Sie es dann erneut.</translation>
    </message>
</context>
<context>
    <name>Plurals</name>
    <message>
        <source>{count} file</source>
        <translation>{count} Datei</translation>
    </message>
    <message>
        <source>{count} files</source>
        <translation>{count} Dateien</translation>
    </message>
    <message>
        <source>{count} frame</source>
        <translation>{count} Aufnahme</translation>
    </message>
    <message>
        <source>{count} frames</source>
        <translation>{count} Aufnahmen</translation>
    </message>
    <message>
        <source>{count} light</source>
        <translation>{count} Light</translation>
    </message>
    <message>
        <source>{count} lights</source>
        <translation>{count} Lights</translation>
    </message>
    <message>
        <source>{count} subframe</source>
        <translation>{count} Einzelbild</translation>
    </message>
    <message>
        <source>{count} subframes</source>
        <translation>{count} Einzelbilder</translation>
    </message>
    <message>
        <source>{count} night</source>
        <translation>{count} Nacht</translation>
    </message>
    <message>
        <source>{count} nights</source>
        <translation>{count} Nächte</translation>
    </message>
    <message>
        <source>{count} night</source>
        <comment>after a preposition</comment>
        <translation>{count} Nacht</translation>
    </message>
    <message>
        <source>{count} nights</source>
        <comment>after a preposition</comment>
        <translation>{count} Nächten</translation>
    </message>
    <message>
        <source>{count} project</source>
        <comment>after a preposition</comment>
        <translation>{count} Projekt</translation>
    </message>
    <message>
        <source>{count} projects</source>
        <comment>after a preposition</comment>
        <translation>{count} Projekten</translation>
    </message>
    <message>
        <source>{count} session</source>
        <translation>{count} Sitzung</translation>
    </message>
    <message>
        <source>{count} sessions</source>
        <translation>{count} Sitzungen</translation>
    </message>
    <message>
        <source>{count} observing session</source>
        <translation>{count} Beobachtungssitzung</translation>
    </message>
    <message>
        <source>{count} observing sessions</source>
        <translation>{count} Beobachtungssitzungen</translation>
    </message>
    <message>
        <source>{count} project</source>
        <translation>{count} Projekt</translation>
    </message>
    <message>
        <source>{count} projects</source>
        <translation>{count} Projekte</translation>
    </message>
    <message>
        <source>{count} camera</source>
        <translation>{count} Kamera</translation>
    </message>
    <message>
        <source>{count} cameras</source>
        <translation>{count} Kameras</translation>
    </message>
    <message>
        <source>{count} raw file</source>
        <translation>{count} Rohdatei</translation>
    </message>
    <message>
        <source>{count} raw files</source>
        <translation>{count} Rohdateien</translation>
    </message>
</context>
<context>
    <name>TaskModel</name>
    <message>
        <source>Task</source>
        <translation>Aufgabe</translation>
    </message>
    <message>
        <source>Affected area</source>
        <translation>Betroffener Bereich</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Auslöser</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Elapsed</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Waiting reason</source>
        <translation>Wartegrund</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>Gestartet</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Beendet</translation>
    </message>
</context>
<context>
    <name>TaskText</name>
    <message>
        <source>Create backup</source>
        <translation>Sicherung erstellen</translation>
    </message>
    <message>
        <source>Preview backup</source>
        <translation>Sicherungsvorschau</translation>
    </message>
    <message>
        <source>Check backup</source>
        <translation>Sicherung prüfen</translation>
    </message>
    <message>
        <source>Test recovery</source>
        <translation>Wiederherstellung testen</translation>
    </message>
    <message>
        <source>Recover files</source>
        <translation>Dateien wiederherstellen</translation>
    </message>
    <message>
        <source>Catalogue snapshot</source>
        <translation>Katalogkopie</translation>
    </message>
    <message>
        <source>Import folder</source>
        <translation>Ordner importieren</translation>
    </message>
    <message>
        <source>Compute missing checksums</source>
        <translation>Fehlende Prüfsummen berechnen</translation>
    </message>
    <message>
        <source>Export session report</source>
        <translation>Sitzungsbericht exportieren</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Stopping</source>
        <translation>Wird angehalten</translation>
    </message>
    <message>
        <source>Finishing</source>
        <translation>Wird abgeschlossen</translation>
    </message>
    <message>
        <source>Succeeded</source>
        <translation>Erfolgreich</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Interrupted</source>
        <translation>Unterbrochen</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manuell</translation>
    </message>
    <message>
        <source>Application start</source>
        <translation>Programmstart</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Zeitplan</translation>
    </message>
    <message>
        <source>Windows</source>
        <translation>Windows</translation>
    </message>
    <message>
        <source>Catalogue maintenance</source>
        <translation>Katalogwartung</translation>
    </message>
    <message>
        <source>Catalogue editing</source>
        <translation>Katalogbearbeitung</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Sicherungsziel</translation>
    </message>
    <message>
        <source>Storage device</source>
        <translation>Speichergerät</translation>
    </message>
    <message>
        <source>Source files</source>
        <translation>Quelldateien</translation>
    </message>
    <message>
        <source>Backup scheduler</source>
        <translation>Sicherungsplaner</translation>
    </message>
    <message>
        <source>{resource} is in use by {task}.</source>
        <translation>{resource}: belegt durch {task}.</translation>
    </message>
    <message>
        <source>All execution slots are in use.</source>
        <translation>Alle Ausführungsplätze sind belegt.</translation>
    </message>
    <message>
        <source>CORVANE is closing; new work cannot start.</source>
        <translation>CORVANE wird beendet; neue Arbeit kann nicht beginnen.</translation>
    </message>
    <message>
        <source>Loading execution settings…</source>
        <translation>Ausführungseinstellungen werden geladen…</translation>
    </message>
    <message>
        <source>Resolving task resources…</source>
        <translation>Ressourcen der Aufgabe werden ermittelt…</translation>
    </message>
    <message>
        <source>Waiting until the next scheduled retry.</source>
        <translation>Wartet bis zum nächsten geplanten Wiederholungsversuch.</translation>
    </message>
    <message>
        <source>Waiting for the Windows schedule owner.</source>
        <translation>Wartet auf den Besitzer des Windows-Zeitplans.</translation>
    </message>
    <message>
        <source>Saving the task before execution…</source>
        <translation>Aufgabe wird vor der Ausführung gespeichert…</translation>
    </message>
    <message>
        <source>Saving failed. Retry to continue safely.</source>
        <translation>Speichern fehlgeschlagen. Wiederholen Sie den Vorgang, um sicher fortzufahren.</translation>
    </message>
    <message>
        <source>Storage identity is uncertain; waiting for other file operations.</source>
        <translation>Die Identität des Speichers ist unsicher; es wird auf andere Dateivorgänge gewartet.</translation>
    </message>
    <message>
        <source>The task is currently unavailable.</source>
        <translation>Die Aufgabe ist derzeit nicht verfügbar.</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Aktiv</translation>
    </message>
    <message>
        <source>{phase} · {count}</source>
        <translation>{phase} · {count}</translation>
    </message>
    <message>
        <source>{phase} · {current}/{total} ({percent}%)</source>
        <translation>{phase} · {current}/{total} ({percent} %)</translation>
    </message>
</context>
</TS>
