<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>TaskStatusButton</name>
    <message>
        <source>Task management</source>
        <translation>Aufgabenverwaltung</translation>
    </message>
    <message>
        <source>Open Settings → Task management</source>
        <translation>Einstellungen → Aufgabenverwaltung öffnen</translation>
    </message>
    <message>
        <source>{running} running · {waiting} waiting</source>
        <translation>{running} laufen · {waiting} warten</translation>
    </message>
    <message>
        <source> · Needs attention</source>
        <translation> · Braucht Aufmerksamkeit</translation>
    </message>
</context>
</TS>
