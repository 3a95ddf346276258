<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>NightCaptureTimeline</name>
    <message>
        <source>Block {number}</source>
        <translation>Block {number}</translation>
    </message>
    <message>
        <source>No capture times</source>
        <translation>Keine Aufnahmezeiten</translation>
    </message>
    <message>
        <source>{start} – {end} local time</source>
        <translation>{start} – {end} Ortszeit</translation>
    </message>
    <message>
        <source>{start} – {end} UTC</source>
        <translation>{start} – {end} UTC</translation>
    </message>
</context>
</TS>
