<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>TargetDialog</name>
    <message>
        <source>{label} - {separation}′ from centre, {type}</source>
        <translation>{label} – {separation}′ von der Mitte, {type}</translation>
    </message>
    <message>
        <source>Target of {night}</source>
        <translation>Ziel von {night}</translation>
    </message>
    <message>
        <source>{lights}, no target in the header.</source>
        <translation>{lights}, kein Ziel im Header.</translation>
    </message>
    <message>
        <source>No catalogue object near this position.</source>
        <translation>Kein Katalogobjekt nahe dieser Position.</translation>
    </message>
    <message>
        <source>or type a name</source>
        <translation>oder einen Namen eingeben</translation>
    </message>
</context>
</TS>
