<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ProjectNightCard</name>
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
        <source>%1 · %2 kept · %3 excluded</source>
        <translation>%1 · %2 behalten · %3 ausgeschlossen</translation>
    </message>
    <message>
        <source>%1 usable / %2 captured</source>
        <translation>%1 nutzbar / %2 aufgenommen</translation>
    </message>
    <message>
        <source>Not configured</source>
        <translation>Nicht eingerichtet</translation>
    </message>
    <message>
        <source>Choose analysis profile</source>
        <translation>Analyseprofil wählen</translation>
    </message>
</context>
</TS>
