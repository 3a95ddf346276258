<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ProjectNights</name>
    <message>
        <source>No capture times</source>
        <translation>Keine Aufnahmezeiten</translation>
    </message>
    <message>
        <source>%1–%2 local time</source>
        <translation>%1–%2 Ortszeit</translation>
    </message>
    <message>
        <source>%1–%2 UTC</source>
        <translation>%1–%2 UTC</translation>
    </message>
</context>
</TS>
