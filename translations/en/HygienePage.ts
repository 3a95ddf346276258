<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>HygienePage</name>
    <message numerus="yes">
        <source>identical to %1 - %n copies on this volume</source>
        <translation>
            <numerusform>identical to %1 - %n copy on this volume</numerusform>
            <numerusform>identical to %1 - %n copies on this volume</numerusform>
        </translation>
    </message>
</context>
</TS>
