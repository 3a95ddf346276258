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
</context>
</TS>
