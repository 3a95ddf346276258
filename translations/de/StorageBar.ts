<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>StorageBar</name>
    <message>
        <source>Backup storage: active versions, trash and retained files</source>
        <translation>Sicherungsspeicher: aktive Versionen, Papierkorb und übrige Dateien</translation>
    </message>
</context>
</TS>
