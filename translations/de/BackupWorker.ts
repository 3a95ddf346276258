<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>BackupWorker</name>
    <message>
        <source>A file access stopped responding after {seconds} seconds. Check the source drive and backup destination.</source>
        <translation>Ein Dateizugriff hat seit {seconds} Sekunden nicht mehr geantwortet. Prüfen Sie das Quelllaufwerk und das Sicherungsziel.</translation>
    </message>
    <message>
        <source>Another backup operation already uses this destination. Try again after it finishes.</source>
        <translation>Ein anderer Sicherungsvorgang verwendet dieses Ziel bereits. Versuchen Sie es erneut, sobald er beendet ist.</translation>
    </message>
</context>
</TS>
