<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>DatabaseLock</name>
    <message>
        <source>The catalogue is busy: another task, such as a scan, is writing to it right now, so this change was not saved. Wait until that task has finished, then try again.</source>
        <translation>Der Katalog ist beschäftigt: Eine andere Aufgabe, etwa ein Scan, schreibt gerade hinein, daher wurde diese Änderung nicht gespeichert. Warten Sie, bis die Aufgabe beendet ist, und versuchen Sie es dann erneut.</translation>
    </message>
</context>
</TS>
