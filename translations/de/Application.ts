<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>Application</name>
    <message>
        <source>Catalogue in use</source>
        <translation>Katalog in Verwendung</translation>
    </message>
    <message>
        <source>Catalogue busy</source>
        <translation>Katalog beschäftigt</translation>
    </message>
    <message>
        <source>Your astrophotography archive, night by night</source>
        <translation>Ihr Astrofoto-Archiv, Nacht für Nacht</translation>
    </message>
    <message>
        <source>Opening archive…</source>
        <translation>Archiv wird geöffnet …</translation>
    </message>
    <message>
        <source>Task records not saved</source>
        <translation>Aufgabenprotokolle nicht gespeichert</translation>
    </message>
    <message>
        <source>CORVANE could not store the final state of some tasks:</source>
        <translation>CORVANE konnte den Endstand einiger Aufgaben nicht speichern:</translation>
    </message>
    <message>
        <source>Retry to store them again, or quit anyway: tasks whose final state was not stored are marked interrupted at the next start.</source>
        <translation>Versuchen Sie erneut, sie zu speichern, oder beenden Sie trotzdem: Aufgaben ohne gespeicherten Endstand werden beim nächsten Start als unterbrochen markiert.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Quit anyway</source>
        <translation>Trotzdem beenden</translation>
    </message>
</context>
</TS>
