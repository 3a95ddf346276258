<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>FixedAnalysisProfileSelector</name>
    <message>
        <source>Balanced</source>
        <translation>Ausgewogen</translation>
    </message>
    <message>
        <source>Strict</source>
        <translation>Streng</translation>
    </message>
    <message>
        <source>Ha focus</source>
        <translation>Ha-Fokus</translation>
    </message>
    <message>
        <source>O3 focus</source>
        <translation>O3-Fokus</translation>
    </message>
    <message>
        <source>S2 focus</source>
        <translation>S2-Fokus</translation>
    </message>
    <message>
        <source>Analysis profile</source>
        <translation>Analyseprofil</translation>
    </message>
    <message>
        <source>Apply to</source>
        <translation>Anwenden auf</translation>
    </message>
    <message>
        <source>This night</source>
        <translation>Diese Nacht</translation>
    </message>
    <message>
        <source>Entire project</source>
        <translation>Ganzes Projekt</translation>
    </message>
</context>
</TS>
