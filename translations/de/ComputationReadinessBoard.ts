<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ComputationReadinessBoard</name>
    <message>
        <source>%1 of %2 ready</source>
        <translation>%1 von %2 bereit</translation>
    </message>
    <message>
        <source>Computation parameters</source>
        <translation>Rechengrundlagen</translation>
    </message>
    <message>
        <source>Every parameter is entered.</source>
        <translation>Alle Angaben sind vorhanden.</translation>
    </message>
    <message>
        <source>Incomplete</source>
        <translation>Unvollständig</translation>
    </message>
    <message>
        <source>Missing: %1</source>
        <translation>Es fehlt: %1</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Which entered parameters each computation of this project rests on. A missing one is the reason a figure below is absent.</source>
        <translation>Auf welchen Angaben jede Berechnung dieses Projekts beruht. Fehlt eine, fehlt deshalb auch eine Zahl weiter unten.</translation>
    </message>
    <message>
        <source>Calibration matching</source>
        <translation>Kalibrierzuordnung</translation>
    </message>
    <message>
        <source>Describe filters</source>
        <translation>Filter beschreiben</translation>
    </message>
    <message>
        <source>Field preview</source>
        <translation>Feldvorschau</translation>
    </message>
    <message>
        <source>Open sites</source>
        <translation>Standorte öffnen</translation>
    </message>
    <message>
        <source>Open target and field</source>
        <translation>Ziel und Feld öffnen</translation>
    </message>
    <message>
        <source>Planning the next night</source>
        <translation>Planung der nächsten Nacht</translation>
    </message>
    <message>
        <source>Set goals</source>
        <translation>Ziele festlegen</translation>
    </message>
    <message>
        <source>Window assessment</source>
        <translation>Fensterbewertung</translation>
    </message>
    <message>
        <source>a filter per goal</source>
        <translation>ein Filter je Ziel</translation>
    </message>
    <message>
        <source>acquisition goals</source>
        <translation>Aufnahmeziele</translation>
    </message>
    <message>
        <source>camera settings</source>
        <translation>Kameraeinstellungen</translation>
    </message>
    <message>
        <source>confirmed</source>
        <translation>bestätigt</translation>
    </message>
    <message>
        <source>exposure time</source>
        <translation>Belichtungszeit</translation>
    </message>
    <message>
        <source>field centre</source>
        <translation>Feldmitte</translation>
    </message>
    <message>
        <source>filter description</source>
        <translation>Filterbeschreibung</translation>
    </message>
    <message>
        <source>focal length</source>
        <translation>Brennweite</translation>
    </message>
    <message>
        <source>from the Bortle class</source>
        <translation>aus der Bortle-Klasse</translation>
    </message>
    <message>
        <source>from the frames</source>
        <translation>aus den Aufnahmen</translation>
    </message>
    <message>
        <source>measured</source>
        <translation>gemessen</translation>
    </message>
    <message>
        <source>observing site</source>
        <translation>Beobachtungsort</translation>
    </message>
    <message>
        <source>pixel size</source>
        <translation>Pixelgröße</translation>
    </message>
    <message>
        <source>sensor dimensions</source>
        <translation>Sensorabmessungen</translation>
    </message>
    <message>
        <source>sky brightness</source>
        <translation>Himmelshelligkeit</translation>
    </message>
    <message>
        <source>target position</source>
        <translation>Zielposition</translation>
    </message>
</context>
</TS>
