<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CleanupReview</name>
    <message>
        <source>Backup storage and trash cleanup</source>
        <translation>Sicherungsspeicher und Papierkorb bereinigen</translation>
    </message>
    <message>
        <source>Free up space on this destination</source>
        <translation>Speicher auf diesem Sicherungsziel freigeben</translation>
    </message>
    <message>
        <source>Active versions: {active} · Trash only: {trash} · Retained files: {other}</source>
        <translation>Aktive Versionen: {active} · Nur Papierkorb: {trash} · Übrige Dateien: {other}</translation>
    </message>
    <message>
        <source>Shared with active versions: {shared}. Counted once under active versions.</source>
        <translation>Mit aktiven Versionen geteilt: {shared}. Einmal unter den aktiven Versionen gezählt.</translation>
    </message>
    <message>
        <source>Destination: {total} capacity · {free} free</source>
        <translation>Sicherungsziel: {total} Kapazität · {free} frei</translation>
    </message>
    <message>
        <source>Trash date</source>
        <translation>Im Papierkorb seit</translation>
    </message>
    <message>
        <source>Backup version</source>
        <translation>Sicherungsversion</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Logical data size</source>
        <translation>Logische Datenmenge</translation>
    </message>
    <message>
        <source>Trash versions selected for permanent deletion</source>
        <translation>Zum endgültigen Löschen ausgewählte Versionen im Papierkorb</translation>
    </message>
    <message>
        <source>Select all trash versions</source>
        <translation>Alle Versionen im Papierkorb auswählen</translation>
    </message>
    <message>
        <source>Clear selection</source>
        <translation>Auswahl aufheben</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Vorige Seite</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Nächste Seite</translation>
    </message>
    <message>
        <source>The estimate counts each selected file once. Files used by active or unselected versions stay. Unknown files and cleanup journals stay. Actual free disk space can differ due to filesystem allocation, compression and retained journals.</source>
        <translation>Die Schätzung zählt jede ausgewählte Datei einmal. Dateien, die aktive oder nicht ausgewählte Versionen nutzen, bleiben. Unbekannte Dateien und Bereinigungsprotokolle bleiben. Der tatsächlich frei werdende Speicher kann durch Dateisystem-Belegung, Kompression und aufbewahrte Protokolle abweichen.</translation>
    </message>
    <message>
        <source>Selected versions cannot be restored after permanent deletion.</source>
        <translation>Ausgewählte Versionen lassen sich nach dem endgültigen Löschen nicht wiederherstellen.</translation>
    </message>
    <message>
        <source>Confirm permanent deletion</source>
        <translation>Endgültiges Löschen bestätigen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Delete selected versions permanently</source>
        <translation>Ausgewählte Versionen endgültig löschen</translation>
    </message>
    <message>
        <source>Cleanup interrupted</source>
        <translation>Bereinigung unterbrochen</translation>
    </message>
    <message>
        <source>Recoverable</source>
        <translation>Wiederherstellbar</translation>
    </message>
    <message>
        <source>{count} selected · Estimated space to reclaim: {size}</source>
        <translation>{count} ausgewählt · Geschätzter frei werdender Speicher: {size}</translation>
    </message>
    <message numerus="yes">
        <source>%n versions · Page {page} of {pages}</source>
        <translation>
            <numerusform>%n Version · Seite {page} von {pages}</numerusform>
            <numerusform>%n Versionen · Seite {page} von {pages}</numerusform>
        </translation>
    </message>
</context>
</TS>
