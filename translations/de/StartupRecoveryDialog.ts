<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>StartupRecoveryDialog</name>
    <message>
        <source>Recover the CORVANE catalogue</source>
        <translation>CORVANE-Katalog wiederherstellen</translation>
    </message>
    <message>
        <source>Your catalogue could not be opened</source>
        <translation>Ihr Katalog konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Choose a database copy to recover. Your current database will be kept and your image files remain unchanged.</source>
        <translation>Wählen Sie eine Datenbankkopie zur Wiederherstellung. Ihre aktuelle Datenbank wird aufbewahrt, und Ihre Bilddateien bleiben unverändert.</translation>
    </message>
    <message>
        <source>Catalogue copies</source>
        <translation>Katalogkopien</translation>
    </message>
    <message>
        <source>Choose catalogue copy…</source>
        <translation>Katalogkopie auswählen …</translation>
    </message>
    <message>
        <source>Open data folder</source>
        <translation>Datenordner öffnen</translation>
    </message>
    <message>
        <source>Restore and open CORVANE</source>
        <translation>Wiederherstellen und CORVANE öffnen</translation>
    </message>
    <message>
        <source>Choose catalogue copy</source>
        <translation>Katalogkopie auswählen</translation>
    </message>
    <message>
        <source>SQLite databases (*.sqlite3)</source>
        <translation>SQLite-Datenbanken (*.sqlite3)</translation>
    </message>
    <message>
        <source>Could not recover catalogue</source>
        <translation>Katalog konnte nicht wiederhergestellt werden</translation>
    </message>
</context>
</TS>
