<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ProjectsSection</name>
    <message>
        <source>Reading projects…</source>
        <translation>Projekte werden gelesen…</translation>
    </message>
    <message>
        <source>The project list failed</source>
        <translation>Die Projektliste ist fehlgeschlagen</translation>
    </message>
</context>
</TS>
