<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ColorButton</name>
    <message>
        <source>Choose colour</source>
        <translation>Farbe wählen</translation>
    </message>
</context>
</TS>
