<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>Dates</name>
    <message>
        <source>dddd, MMMM d, yyyy</source>
        <comment>long date pattern</comment>
        <translation>dddd, d. MMMM yyyy</translation>
    </message>
    <message>
        <source>MMM d, yyyy</source>
        <comment>short date pattern</comment>
        <translation>dd.MM.yyyy</translation>
    </message>
    <message>
        <source>HH:mm</source>
        <comment>short time pattern</comment>
        <translation>HH:mm</translation>
    </message>
    <message>
        <source>ddd, MMM d, yyyy</source>
        <comment>date pattern with the weekday</comment>
        <translation>ddd, dd.MM.yyyy</translation>
    </message>
    <message>
        <source>en_US</source>
        <comment>locale of the month and weekday names</comment>
        <translation>de_DE</translation>
    </message>
</context>
</TS>
