<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SafetyCollection</name>
    <message>
        <source>Search projects…</source>
        <translation>Projekte suchen…</translation>
    </message>
    <message>
        <source>Search volumes…</source>
        <translation>Datenträger suchen…</translation>
    </message>
    <message>
        <source>Reading catalogue…</source>
        <translation>Katalog wird gelesen…</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>View details</source>
        <translation>Details anzeigen</translation>
    </message>
    <message>
        <source>No matching entries</source>
        <translation>Keine passenden Einträge</translation>
    </message>
    <message>
        <source>Try another name.</source>
        <translation>Versuchen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>No projects with raw files yet</source>
        <translation>Noch keine Projekte mit Rohdateien</translation>
    </message>
    <message>
        <source>Projects appear here after importing raw files.</source>
        <translation>Projekte erscheinen hier, nachdem Rohdateien importiert wurden.</translation>
    </message>
    <message>
        <source>No storage volumes catalogued yet</source>
        <translation>Noch keine Datenträger katalogisiert</translation>
    </message>
    <message>
        <source>Import a capture folder to get started.</source>
        <translation>Importieren Sie einen Aufnahmeordner, um zu beginnen.</translation>
    </message>
    <message>
        <source>%1–%2 of %3</source>
        <translation>%1–%2 von %3</translation>
    </message>
    <message>
        <source>Needs action first</source>
        <translation>Handlungsbedarf zuerst</translation>
    </message>
    <message>
        <source>Sorted by: %1</source>
        <translation>Sortiert nach: %1</translation>
    </message>
</context>
</TS>
