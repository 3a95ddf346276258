<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>DestinationPicker</name>
    <message>
        <source>Select backup destination</source>
        <translation>Sicherungsziel auswählen</translation>
    </message>
    <message>
        <source>Storage is measured separately for each backup destination.</source>
        <translation>Der Speicher wird für jedes Sicherungsziel einzeln gemessen.</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Sicherungsziel</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
</TS>
