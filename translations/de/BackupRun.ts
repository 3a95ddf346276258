<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>BackupRun</name>
    <message>
        <source>the backup plan cannot be executed</source>
        <translation>der Sicherungsplan kann nicht ausgeführt werden</translation>
    </message>
    <message>
        <source>the preview found problems: {problems}</source>
        <translation>die Vorschau hat Probleme gefunden: {problems}</translation>
    </message>
    <message>
        <source>there is nothing to back up</source>
        <translation>es gibt nichts zu sichern</translation>
    </message>
    <message>
        <source>the destination has {free} free, but the backup needs {needed}</source>
        <translation>am Ziel sind {free} frei, die Sicherung braucht aber {needed}</translation>
    </message>
    <message>
        <source>unreadable files would be left out, which was not accepted</source>
        <translation>nicht lesbare Dateien würden ausgelassen, was nicht bestätigt wurde</translation>
    </message>
</context>
</TS>
