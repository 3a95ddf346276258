<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CaptureGoalRow</name>
    <message>
        <source>%1 / %2</source>
        <translation>%1 / %2</translation>
    </message>
    <message>
        <source>%1 remaining</source>
        <translation>noch %1</translation>
    </message>
    <message>
        <source>%1/%2 frames</source>
        <translation>%1/%2 Aufnahmen</translation>
    </message>
    <message>
        <source>Filter goal</source>
        <translation>Filterziel</translation>
    </message>
    <message>
        <source>Goal reached</source>
        <translation>Ziel erreicht</translation>
    </message>
    <message>
        <source>Signal goal</source>
        <translation>Signalziel</translation>
    </message>
</context>
</TS>
