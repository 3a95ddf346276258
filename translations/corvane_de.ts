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
</TS>
