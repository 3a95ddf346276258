<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>RecoveryDialog</name>
    <message>
        <source>{name} · {start}</source>
        <translation>{name} · {start}</translation>
    </message>
    <message>
        <source>Recover from backup</source>
        <translation>Aus der Sicherung wiederherstellen</translation>
    </message>
    <message>
        <source>Bring your data back</source>
        <translation>Holen Sie Ihre Daten zurück</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>All projects</source>
        <translation>Alle Projekte</translation>
    </message>
    <message>
        <source>Find a file or observing night…</source>
        <translation>Datei oder Beobachtungsnacht suchen…</translation>
    </message>
    <message>
        <source>Select matching files</source>
        <translation>Passende Dateien auswählen</translation>
    </message>
    <message>
        <source>Clear selection</source>
        <translation>Auswahl aufheben</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Files of this version</source>
        <translation>Dateien dieser Version</translation>
    </message>
    <message>
        <source>Choose a recovery folder</source>
        <translation>Wiederherstellungsordner wählen</translation>
    </message>
    <message>
        <source>Recovery destination</source>
        <translation>Wiederherstellungsziel</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Wählen…</translation>
    </message>
    <message>
        <source>Files are recovered into this folder. Import it afterwards to add the recovered files to your catalogue. Different existing files are never overwritten.</source>
        <translation>Die Dateien werden in diesen Ordner wiederhergestellt. Importieren Sie ihn danach, um die wiederhergestellten Dateien in Ihren Katalog aufzunehmen. Abweichende vorhandene Dateien werden nie überschrieben.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Show preview…</source>
        <translation>Vorschau anzeigen…</translation>
    </message>
    <message>
        <source>{selected} selected · {matching} matching · first 500 shown</source>
        <translation>{selected} ausgewählt · {matching} passend · die ersten 500 angezeigt</translation>
    </message>
</context>
</TS>
