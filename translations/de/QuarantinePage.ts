<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>QuarantinePage</name>
    <message>
        <source>Pot</source>
        <translation>Topf</translation>
    </message>
    <message>
        <source>Subframes</source>
        <translation>Einzelbilder</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Belichtung</translation>
    </message>
    <message>
        <source>In quarantine</source>
        <translation>In Quarantäne</translation>
    </message>
    <message>
        <source>(no filter name in the header)</source>
        <translation>(kein Filtername im Header)</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Ziel</translation>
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
        <source>Every line usable</source>
        <translation>Jede Linie brauchbar</translation>
    </message>
    <message>
        <source>Some lines usable</source>
        <translation>Einige Linien brauchbar</translation>
    </message>
    <message>
        <source>No line usable</source>
        <translation>Keine Linie brauchbar</translation>
    </message>
    <message>
        <source>Not assessed</source>
        <translation>Nicht bewertet</translation>
    </message>
    <message>
        <source>Nothing to do.</source>
        <translation>Nichts zu tun.</translation>
    </message>
    <message>
        <source>Blocked: %1 have to be copied to another drive and only %2 are free there.</source>
        <translation>Blockiert: %1 müssen auf ein anderes Laufwerk kopiert werden, und dort sind nur %2 frei.</translation>
    </message>
    <message>
        <source>The free space at the destination could not be read; every copy is still verified.</source>
        <translation>Der freie Platz am Ziel konnte nicht gelesen werden; jede Kopie wird trotzdem geprüft.</translation>
    </message>
    <message>
        <source>%1 hard linked.</source>
        <translation>%1 fest verlinkt.</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarantäne</translation>
    </message>
    <message>
        <source>Separate usable, partial and rejected subframes, then plan reversible file operations. Nothing is deleted.</source>
        <translation>Brauchbare, teilweise brauchbare und verworfene Einzelbilder trennen und dann umkehrbare Dateioperationen planen. Nichts wird gelöscht.</translation>
    </message>
    <message>
        <source>Safe file operations</source>
        <translation>Sichere Dateioperationen</translation>
    </message>
    <message>
        <source>Working sets</source>
        <translation>Arbeitssätze</translation>
    </message>
    <message>
        <source>Quarantined</source>
        <translation>In Quarantäne</translation>
    </message>
    <message>
        <source>Working sets, one per filter line</source>
        <translation>Arbeitssätze, einer je Filterlinie</translation>
    </message>
    <message>
        <source>No working sets.</source>
        <translation>Keine Arbeitssätze.</translation>
    </message>
    <message>
        <source>Include subframes whose other line failed (recommended)</source>
        <translation>Einzelbilder einbeziehen, deren andere Linie durchfiel (empfohlen)</translation>
    </message>
    <message>
        <source>Leaving this off discards the good H-alpha of every subframe whose O III was flooded - the loss the three pot split exists to prevent.</source>
        <translation>Ohne dies geht das gute H-alpha jedes Einzelbilds verloren, dessen O III überflutet war - genau der Verlust, den die Aufteilung in drei Töpfe verhindern soll.</translation>
    </message>
    <message>
        <source>Assessment pots</source>
        <translation>Bewertungstöpfe</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>Next safe file operation</source>
        <translation>Nächste sichere Dateioperation</translation>
    </message>
    <message>
        <source>Nothing planned yet.</source>
        <translation>Noch nichts geplant.</translation>
    </message>
    <message>
        <source>Plan quarantine…</source>
        <translation>Quarantäne planen…</translation>
    </message>
    <message>
        <source>Plan return…</source>
        <translation>Rückholung planen…</translation>
    </message>
    <message>
        <source>Carry it out</source>
        <translation>Ausführen</translation>
    </message>
    <message>
        <source>Planning changes nothing. Carrying out a plan moves files, records every move and can be undone. Files are never deleted.</source>
        <translation>Planen ändert nichts. Das Ausführen eines Plans verschiebt Dateien, zeichnet jede Verschiebung auf und lässt sich rückgängig machen. Dateien werden nie gelöscht.</translation>
    </message>
    <message>
        <source>File operation</source>
        <translation>Dateioperation</translation>
    </message>
    <message>
        <source>History and export</source>
        <translation>Verlauf und Export</translation>
    </message>
    <message>
        <source>Undo last run</source>
        <translation>Letzten Lauf rückgängig machen</translation>
    </message>
    <message>
        <source>Export working sets…</source>
        <translation>Arbeitssätze exportieren…</translation>
    </message>
    <message>
        <source>Check unfinished runs in the data assistant before undoing more files.</source>
        <translation>Prüfen Sie unfertige Läufe im Datenassistenten, bevor Sie weitere Dateien zurückholen.</translation>
    </message>
    <message>
        <source>Working set</source>
        <translation>Arbeitssatz</translation>
    </message>
    <message>
        <source>Bandwidth</source>
        <translation>Bandbreite</translation>
    </message>
    <message>
        <source>Archive root</source>
        <translation>Archivordner</translation>
    </message>
    <message>
        <source>The plan could not be created: %1</source>
        <translation>Der Plan konnte nicht erstellt werden: %1</translation>
    </message>
    <message>
        <source>Move files</source>
        <translation>Dateien verschieben</translation>
    </message>
    <message>
        <source>Moving quarantine files…</source>
        <translation>Quarantänedateien werden verschoben…</translation>
    </message>
    <message>
        <source>The run failed.</source>
        <translation>Der Lauf ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The run failed</source>
        <translation>Der Lauf ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>Where the working sets go</source>
        <translation>Wohin die Arbeitssätze kommen</translation>
    </message>
    <message>
        <source>Exported</source>
        <translation>Exportiert</translation>
    </message>
    <message>
        <source>The working sets were not exported: %1</source>
        <translation>Die Arbeitssätze wurden nicht exportiert: %1</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>%1 put back, %2 could not be.</source>
        <translation>%1 zurückgelegt, %2 nicht möglich.</translation>
    </message>
    <message>
        <source>%1 names each one and why.</source>
        <translation>%1 nennt jede einzelne und den Grund.</translation>
    </message>
    <message numerus="yes">
        <source>move out: %n subframes, %1.</source>
        <translation>
            <numerusform>auslagern: %n Einzelbild, %1.</numerusform>
            <numerusform>auslagern: %n Einzelbilder, %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>bring back: %n subframes, %1.</source>
        <translation>
            <numerusform>zurückholen: %n Einzelbild, %1.</numerusform>
            <numerusform>zurückholen: %n Einzelbilder, %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n left alone (%1).</source>
        <translation>
            <numerusform>%n bleibt unberührt (%1).</numerusform>
            <numerusform>%n bleiben unberührt (%1).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n working sets,</source>
        <translation>
            <numerusform>%n Arbeitssatz,</numerusform>
            <numerusform>%n Arbeitssätze,</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n subframes,</source>
        <translation>
            <numerusform>%n Einzelbild,</numerusform>
            <numerusform>%n Einzelbilder,</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n could not be linked and are listed only - a hard link needs the same volume.</source>
        <translation>
            <numerusform>%n konnte nicht verlinkt werden und ist nur aufgelistet - ein fester Link braucht denselben Datenträger.</numerusform>
            <numerusform>%n konnten nicht verlinkt werden und sind nur aufgelistet - ein fester Link braucht denselben Datenträger.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files were not found on disk.</source>
        <translation>
            <numerusform>%n Datei wurde auf dem Datenträger nicht gefunden.</numerusform>
            <numerusform>%n Dateien wurden auf dem Datenträger nicht gefunden.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files will be moved. Nothing is deleted, and the run can be undone. Continue?</source>
        <translation>
            <numerusform>%n Datei wird verschoben. Nichts wird gelöscht, und der Lauf kann rückgängig gemacht werden. Fortfahren?</numerusform>
            <numerusform>%n Dateien werden verschoben. Nichts wird gelöscht, und der Lauf kann rückgängig gemacht werden. Fortfahren?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Put back the %n files of %1 that are not back yet?</source>
        <translation>
            <numerusform>Die %n Datei aus %1 zurücklegen, die noch nicht zurück ist?</numerusform>
            <numerusform>Die %n Dateien aus %1 zurücklegen, die noch nicht zurück sind?</numerusform>
        </translation>
    </message>
    <message>
        <source>Select a working set to see its details.</source>
        <translation>Wählen Sie einen Arbeitssatz, um die Details zu sehen.</translation>
    </message>
</context>
</TS>
