<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>TaskDetails</name>
    <message>
        <source>Task details</source>
        <translation>Aufgabendetails</translation>
    </message>
    <message>
        <source>Open affected area</source>
        <translation>Betroffenen Bereich öffnen</translation>
    </message>
    <message>
        <source>Open report</source>
        <translation>Bericht öffnen</translation>
    </message>
    <message>
        <source>Remove from queue</source>
        <translation>Aus der Warteschlange entfernen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Task: {value}</source>
        <translation>Aufgabe: {value}</translation>
    </message>
    <message>
        <source>Affected area: {value}</source>
        <translation>Betroffener Bereich: {value}</translation>
    </message>
    <message>
        <source>State: {value}</source>
        <translation>Zustand: {value}</translation>
    </message>
    <message>
        <source>Trigger: {value}</source>
        <translation>Auslöser: {value}</translation>
    </message>
    <message>
        <source>Elapsed: {value}</source>
        <translation>Dauer: {value}</translation>
    </message>
    <message>
        <source>Created: {value}</source>
        <translation>Erstellt: {value}</translation>
    </message>
    <message>
        <source>Started: {value}</source>
        <translation>Gestartet: {value}</translation>
    </message>
    <message>
        <source>Finished: {value}</source>
        <translation>Beendet: {value}</translation>
    </message>
    <message>
        <source>Task ID: {value}</source>
        <translation>Aufgaben-ID: {value}</translation>
    </message>
    <message>
        <source>Owner: {value}</source>
        <translation>Eigentümer: {value}</translation>
    </message>
    <message>
        <source>Externally owned; closing this window does not stop it.</source>
        <translation>Extern verwaltet; das Schließen dieses Fensters hält sie nicht an.</translation>
    </message>
    <message>
        <source>Start a new request in the affected area after reviewing it.</source>
        <translation>Prüfen Sie den betroffenen Bereich und starten Sie dort eine neue Anfrage.</translation>
    </message>
</context>
</TS>
