<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ProjectBrowser</name>
    <message>
        <source>No setup</source>
        <translation>Kein Setup</translation>
    </message>
    <message>
        <source>Projects</source>
        <translation>Projekte</translation>
    </message>
    <message>
        <source>Hide project list</source>
        <translation>Projektliste ausblenden</translation>
    </message>
    <message>
        <source>Reading projects…</source>
        <translation>Projekte werden gelesen…</translation>
    </message>
    <message>
        <source>No date</source>
        <translation>Ohne Datum</translation>
    </message>
    <message>
        <source>The project list could not be read.</source>
        <translation>Die Projektliste konnte nicht gelesen werden.</translation>
    </message>
    <message numerus="yes">
        <source>%1, mosaic of %n panels</source>
        <translation>
            <numerusform>%1, Mosaik aus %n Feld</numerusform>
            <numerusform>%1, Mosaik aus %n Feldern</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n panels · thinnest %1 · %2 in total</source>
        <translation>
            <numerusform>%n Feld · dünnstes %1 · %2 insgesamt</numerusform>
            <numerusform>%n Felder · dünnstes %1 · %2 insgesamt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n panels · %1</source>
        <translation>
            <numerusform>%n Feld · %1</numerusform>
            <numerusform>%n Felder · %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Projects: %1 · grouped by observing year</source>
        <translation>Projekte: %1 · nach Beobachtungsjahr gruppiert</translation>
    </message>
</context>
</TS>
