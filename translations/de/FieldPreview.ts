<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>FieldPreview</name>
    <message>
        <source>{first} and {last}</source>
        <translation>{first} und {last}</translation>
    </message>
    <message>
        <source>No light frame in this project carries a position, so there is no field centre to draw around.</source>
        <translation>Keine Light-Aufnahme dieses Projekts trägt eine Position; es gibt also keine Feldmitte, um die gezeichnet werden könnte.</translation>
    </message>
    <message>
        <source>a focal length</source>
        <translation>eine Brennweite</translation>
    </message>
    <message>
        <source>a pixel size</source>
        <translation>eine Pixelgröße</translation>
    </message>
    <message>
        <source>the sensor dimensions</source>
        <translation>die Sensorabmessungen</translation>
    </message>
    <message>
        <source>The field cannot be drawn without {missing}. Nothing is drawn from an assumed sensor: a rectangle of the wrong size looks exactly like one of the right size.</source>
        <translation>Ohne {missing} lässt sich das Feld nicht zeichnen. Nichts wird nach einem angenommenen Sensor gezeichnet: Ein Rechteck falscher Größe sieht genauso aus wie eines richtiger Größe.</translation>
    </message>
    <message>
        <source>Nothing to draw yet.</source>
        <translation>Noch nichts zu zeichnen.</translation>
    </message>
    <message>
        <source>Loading sky image from Aladin…</source>
        <translation>Himmelsbild wird von Aladin geladen…</translation>
    </message>
    <message>
        <source>Aladin sky image loaded</source>
        <translation>Himmelsbild von Aladin geladen</translation>
    </message>
    <message>
        <source>Aladin sky image unavailable. The field diagram remains available.</source>
        <translation>Himmelsbild von Aladin nicht verfügbar. Das Felddiagramm bleibt verfügbar.</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>E</source>
        <translation>O</translation>
    </message>
</context>
</TS>
